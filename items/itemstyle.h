#pragma once

// Look shared by all items: colours come from the settings store with a
// built-in default that is written back, text is drawn in one monospace
// family, and static backgrounds are linear gradients rendered once.

#include <QColor>
#include <QFont>

class QPixmap;
class QPointF;
class QSettings;
class QString;

// Reads a "display/color..." key (default such as "#282828"), writes the
// effective text back and converts it. Text QColor cannot parse gives an
// invalid colour, which the painter treats as it always does.
QColor readColorSetting(QSettings* settings, const QString& key, const QString& defaultColor);

// The items' font: family "Monospace" at the given pixel size (at least 1,
// so that an item that has not been sized yet does not upset QFont).
QFont itemFont(int pixelSize);

// Fills the whole pixmap with a linear gradient from start (colour0) to
// stop (colour1), outlined with the painter's default pen.
void paintGradientRect(
    QPixmap* pixmap, const QPointF& start, const QPointF& stop, const QColor& colour0, const QColor& colour1);
