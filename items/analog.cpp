/*
 * A vertical slider whose range, value, size, name and command all live in the descriptor and are
 * read again on each use. A press or a move turns the pointer's height into a value, writes it
 * into the descriptor and emits changed with the descriptor's command. setValue stores a value
 * without emitting. paint shades a cached pixmap, then draws the knob from knobTop and the centred
 * name. The four colours are read once from the settings, each with a default.
 */
#include "items/analog.h"

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "core/settingsutil.h"
#include "items/analogdescriptor.h"
#include "items/itemstyle.h"

Analog::Analog(QSettings* settings, AnalogDescriptor* descriptor)
    : QObject(nullptr)
    , QGraphicsItem(nullptr)
    , settings(settings)
    , descriptor(descriptor)
{
    background1Color = readColorSetting(settings, "display/colorAnalogBackground1", "#1e1e1e");
    background2Color = readColorSetting(settings, "display/colorAnalogBackground2", "#414141");
    sliderColor = readColorSetting(settings, "display/colorAnalogSlider", "#00a0a0");
    nameColor = readColorSetting(settings, "display/colorAnalogName", "#0080e0");
    setFlag(QGraphicsItem::ItemClipsToShape);
    // The pixmap gets the descriptor's size at construction and keeps it; a later change to width
    // or height does not resize it.
    background = std::make_unique<QPixmap>(descriptor->width, descriptor->height);
}

Analog::~Analog() = default;

void Analog::setValue(int v)
{
    // An unchanged value costs no repaint, and setValue never emits changed.
    if (descriptor->value == v)
        return;
    descriptor->value = v;
    update();
}

QRectF Analog::boundingRect() const
{
    return QRectF(0, 0, descriptor->width, descriptor->height);
}

void Analog::setFromPointer(qreal y)
{
    const int h = descriptor->height;
    // A zero height would divide by zero below.
    if (h <= 0)
        return;
    const int min = descriptor->min;
    const int max = descriptor->max;
    // Top of the item maps to max and the bottom to min; with h 100, min 0, max 50 and y 20, exact
    // is 80 · 50 / 100 = 40, while y −100 gives 100, which the clamp brings to 50.
    const double exact = (h - y) * (double(max) - min) / h + min;
    // Clamping before truncating gives the same result as the other way
    // round for an integer range, and keeps a drag far off the slider
    // within int.
    const int value = clampInt(int(clampDouble(exact, min, max)), min, max);
    descriptor->value = value;
    emit changed(descriptor->command, value);
    update();
}

void Analog::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    setFromPointer(event->pos().y());
}

void Analog::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    setFromPointer(event->pos().y());
}

// Release changes no value; it only repaints.
void Analog::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    update();
}

int Analog::knobTop() const
{
    const int h = descriptor->height;
    const int span = descriptor->max - descriptor->min;
    // An empty range has no scale; the knob then rests at the bottom.
    const int offset = span != 0 ? (descriptor->value - descriptor->min) * h / span : 0;
    // With h 100, min 0, max 50 and value 40, offset is 80 and the five-pixel knob starts at row
    // 17.
    return h - (offset + 3);
}

void Analog::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int w = descriptor->width;
    const int h = descriptor->height;
    const int value = descriptor->value;
    const int min = descriptor->min;

    painter->setPen(Qt::black);

    // The gradient axis moves with the value, so the shading follows the knob.
    paintGradientRect(background.get(), QPointF(w / 4, h - (value - min) - 60), QPointF(3 * w / 4, h - value + 60),
        background1Color, background2Color);
    painter->drawPixmap(0, 0, *background);

    const int k = knobTop();
    painter->setPen(Qt::black);
    painter->setBrush(QBrush(sliderColor));
    painter->drawRect(1, k, w - 3, 5);

    // Name font a sixth of the height, text centred across the width, baseline eight pixels above
    // the bottom.
    painter->setFont(itemFont(h / 6));
    const QFontMetrics metrics = painter->fontMetrics();
    painter->setPen(nameColor);
    painter->drawText((w - metrics.horizontalAdvance(descriptor->name)) / 2, h - 8, descriptor->name);
}
