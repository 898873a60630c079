#include "items/statictextline.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

StaticTextLine::StaticTextLine(const QString& text, const QFont& font)
    : staticText(text)
    , ascent(QFontMetricsF(font).ascent())
{
    staticText.setTextFormat(Qt::PlainText);
    staticText.prepare(QTransform(), font);
}

void StaticTextLine::draw(QPainter* painter, int x, int baseline) const
{
    // A static text is placed by its top left corner, drawText by the
    // baseline of its first line.
    painter->drawStaticText(QPointF(x, baseline - ascent), staticText);
}
