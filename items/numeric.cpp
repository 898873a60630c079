/*
 * Shows an int as a row of fixed-pitch digit cells under a caption and changes it one place value
 * at a time. The constructor derives the cell pitch and each cell's place value from the width and
 * digit count. Presses and wheel notches pick a cell through cellAt, and step adds or subtracts
 * that cell's place value, bounds the result and emits changed. setValue and setMarked only store
 * and repaint.
 */
#include "items/numeric.h"

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <limits>

#include "core/settingsutil.h"
#include "items/itemstyle.h"

Numeric::Numeric(
    QSettings* settings, const QString& name, int width, int height, int value, int digits, int min, int max)
    : QObject(nullptr)
    , settings(settings)
    , width(width)
    , height(height)
    , value(value)
    , digits(qBound(1, digits, MaxDigits))
    , min(min)
    , max(max)
    , name(name)
{
    pitch = width / this->digits;
    margin = pitch / 5;
    int place = 1;
    // The rightmost cell is the ones place: with three digits placeValue becomes {100, 10, 1}.
    // place is not multiplied after the first cell, so ten digits end at 1 000 000 000 without
    // leaving the int range.
    for (int k = this->digits - 1; k >= 0; --k) {
        placeValue[k] = place;
        if (k > 0)
            place *= 10;
    }
    nameColor = readColorSetting(settings, "display/colorNumericName", "#0080e0");
    valueColor = readColorSetting(settings, "display/colorNumericValue", "#00f000");
    frameColor = readColorSetting(settings, "display/colorNumericFrame", "#000000");
    backgroundColor = readColorSetting(settings, "display/colorNumericBackground", "#102010");
    markedColor = readColorSetting(settings, "display/colorNumericMarked", "#c00000");
}

void Numeric::setMarked(bool on)
{
    if (marked == on)
        return;
    marked = on;
    update();
}

void Numeric::setValue(int v)
{
    if (value == v)
        return;
    value = v;
    update();
}

void Numeric::setSize(int w, int h)
{
    if (w == width && h == height)
        return;
    prepareGeometryChange();
    width = w;
    height = h;
    pitch = w / digits;
    margin = pitch / 5 - 5;
}

QRectF Numeric::boundingRect() const
{
    return QRectF(0, 0, width, height);
}

int Numeric::cellAt(qreal x) const
{
    if (pitch <= 0)
        return 0;
    // Cells are counted from a third of a pitch in: with pitch 30, x = 45 gives 1.17, which is
    // cell 1, and anything left of x = 10 is cell 0.
    const double cell = (x - pitch / 3) / pitch;
    // Compare before converting: a far-off position must not overflow the int.
    if (cell < 0)
        return 0;
    if (cell >= digits - 1)
        return digits - 1;
    return int(cell);
}

void Numeric::step(int cell, bool up)
{
    // The sum is taken in 64 bits and bounded to the int range before clampInt applies min and
    // max, so a step near the int limits cannot overflow.
    const qint64 sum = qint64(value) + (up ? placeValue[cell] : -qint64(placeValue[cell]));
    const qint64 bounded = qBound<qint64>(std::numeric_limits<int>::min(), sum, std::numeric_limits<int>::max());
    value = clampInt(int(bounded), min, max);
    emit changed(value);
    update();
}

void Numeric::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // A press above the middle row steps up; at or below it, the press steps down.
    step(cellAt(event->pos().x()), height / 2 > event->pos().y());
}

void Numeric::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    update();
}

// One step per event that completes a notch, however fast the spin: a
// touchpad's parts of a notch, and its events without rotation at the start
// and end of a scroll, wait until they make up a whole one.
void Numeric::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    const int notches = wheel.add(event->delta());
    if (notches != 0)
        step(cellAt(event->pos().x()), notches > 0);
}

void Numeric::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Padded with spaces to digits characters, so the number is right-aligned and character i
    // lands in cell i.
    const QString text = QString("%1").arg(value, digits, 10, QChar(' '));
    painter->setFont(itemFont(3 * height / 4));
    const QFontMetrics metrics = painter->fontMetrics();

    painter->setPen(frameColor);
    painter->setBrush(QBrush(marked ? markedColor : backgroundColor));
    painter->drawRect(0, 0, width - 1, height - 1);

    painter->setPen(valueColor);
    const int y = height / 2 + metrics.height() / 3;
    for (int i = 0; i < text.length(); ++i) {
        painter->drawText(i * pitch + margin, y, text.at(i));
        // Group dots between thousands, only where there are enough digits to group.
        if (i > 0 && digits > 6 && (text.length() - i) % 3 == 0) {
            painter->setBrush(QBrush(Qt::white));
            // The dot sits at the left edge of cell i, just before its digit: with seven digits,
            // dots go before cells 1 and 4.
            painter->drawRect(i * pitch + 2, y, 2, 2);
        }
    }

    painter->setPen(nameColor);
    painter->drawText(0, height / 2, name);
}
