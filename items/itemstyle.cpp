/*
 * Reads colours from the settings store, builds the items' monospace font and paints gradient
 * backgrounds into pixmaps. Colour text comes through readStringSetting and is parsed as a named
 * colour; an unparsable value is still returned, after a warning that names the setting's path.
 */
#include "items/itemstyle.h"

#include <QDebug>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QVariant>

#include "core/settingsutil.h"

QColor readColorSetting(QSettings* settings, const QString& key, const QString& defaultColor)
{
    const QString text = readStringSetting(settings, key, defaultColor);
    QColor colour;
    colour.setNamedColor(text);
    // The invalid colour is kept (the toolkit paints it as it does), but a
    // hand-edited file that went wrong is reported.
    if (!colour.isValid()) {
        qWarning().noquote() << QStringLiteral("settings: %1 holds %2, which is not a colour")
                                    .arg(settingPath(settings, key), describeSetting(text));
    }
    return colour;
}

QFont itemFont(int pixelSize)
{
    QFont font(QStringLiteral("Monospace"));
    // A size of zero or less becomes 1.
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    return font;
}

void paintGradientRect(
    QPixmap* pixmap, const QPointF& start, const QPointF& stop, const QColor& colour0, const QColor& colour1)
{
    // A null pixmap has no device to paint on, so it is left as it is.
    if (pixmap->isNull())
        return;
    QLinearGradient gradient(start, stop);
    gradient.setColorAt(0, colour0);
    gradient.setColorAt(1, colour1);
    QPainter painter(pixmap);
    painter.setBrush(gradient);
    painter.drawRect(pixmap->rect());
}
