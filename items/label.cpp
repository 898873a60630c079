/*
 * Shows a descriptor's name and value over a gradient background rendered once, at construction.
 * The value appears as its command's table text, as a number when outside the table, or as free
 * text from setText until the next setValue.
 */
#include "items/label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include "core/commands.h"
#include "items/itemstyle.h"
#include "items/labeldescriptor.h"

Label::Label(QSettings* settings, LabelDescriptor* descriptor)
    : QObject(nullptr)
    , QGraphicsItem(nullptr)
    , descriptor(descriptor)
    , settings(settings)
{
    const int w = descriptor->width;
    const int h = descriptor->height;
    background = std::make_unique<QPixmap>(w, h);
    paintGradientRect(background.get(), QPointF(w / 2, h / 4), QPointF(w, 3 * h / 4),
        readColorSetting(settings, "display/colorLabelBackground1", "#282828"),
        readColorSetting(settings, "display/colorLabelBackground2", "#4b4b4b"));
    textColor = readColorSetting(settings, "display/colorLabelText", "#e0e0ff");
    nameColor = readColorSetting(settings, "display/colorLabelName", "#ffffff");
    takeTableText();
}

Label::~Label() = default;

void Label::setValue(int v)
{
    descriptor->value = v;
    takeTableText();
    update();
}

void Label::setText(const QString& text)
{
    showsNumber = false;
    valueText = text;
    update();
}

void Label::takeTableText()
{
    const int value = descriptor->value;
    const LabelEntry* row = labelRow(descriptor->command);
    // Values below 0 or from LabelRowSize up show as numbers; an in-range value whose command has
    // no row shows nothing.
    showsNumber = value < 0 || value >= LabelRowSize;
    if (showsNumber)
        valueText = QString::number(value);
    else if (row)
        valueText = QString::fromUtf8(row[value].text, qstrnlen(row[value].text, sizeof row[value].text));
    else
        valueText.clear();
}

QRectF Label::boundingRect() const
{
    return QRectF(0, 0, descriptor->width, descriptor->height);
}

void Label::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int w = descriptor->width;
    const int h = descriptor->height;

    painter->setFont(itemFont(3 * h / 4));
    const QFontMetrics metrics = painter->fontMetrics();
    painter->drawPixmap(0, 0, *background);

    painter->setPen(nameColor);
    painter->drawText(2, h - 4, descriptor->name + ":");

    painter->setPen(textColor);
    // Numbers start just left of the middle; table text starts after the name, colon and two
    // spaces as the current font measures them.
    if (showsNumber)
        painter->drawText(w / 2 - 4, h - 4, valueText);
    else
        painter->drawText(metrics.horizontalAdvance(descriptor->name + ":  "), h - 4, valueText);
}
