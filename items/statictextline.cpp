#include "items/statictextline.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

StaticTextLine::StaticTextLine(const QString& text, const QFont& font)
    : m_text(text)
    , m_ascent(QFontMetricsF(font).ascent())
{
    m_text.setTextFormat(Qt::PlainText);
    m_text.prepare(QTransform(), font);
}

void StaticTextLine::draw(QPainter* painter, int x, int baseline) const
{
    // A static text is placed by its top left corner, drawText by the
    // baseline of its first line.
    painter->drawStaticText(QPointF(x, baseline - m_ascent), m_text);
}
