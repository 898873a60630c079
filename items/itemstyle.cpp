#include "itemstyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QString>

#include "settingsutil.h"

QColor readColorSetting(QSettings* settings, const QString& key, const QString& defaultColor)
{
    QColor colour;
    colour.setNamedColor(readStringSetting(settings, key, defaultColor));
    return colour;
}

QFont itemFont(int pixelSize)
{
    QFont font(QStringLiteral("Monospace"));
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    return font;
}

void paintGradientRect(
    QPixmap* pixmap, const QPointF& start, const QPointF& stop, const QColor& colour0, const QColor& colour1)
{
    if (pixmap->isNull())
        return;
    QLinearGradient gradient(start, stop);
    gradient.setColorAt(0, colour0);
    gradient.setColorAt(1, colour1);
    QPainter painter(pixmap);
    painter.setBrush(gradient);
    painter.drawRect(pixmap->rect());
}
