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
}

Label::~Label() = default;

// Repaints even when the value is the same: the text is read from the label
// table, and the display rewrites the server rows under an unchanged value.
void Label::setValue(int v)
{
    descriptor->value = v;
    update();
}

QRectF Label::boundingRect() const
{
    return QRectF(0, 0, descriptor->width, descriptor->height);
}

void Label::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int w = descriptor->width;
    const int h = descriptor->height;
    const int value = descriptor->value;

    painter->setFont(itemFont(3 * h / 4));
    const QFontMetrics metrics = painter->fontMetrics();
    painter->drawPixmap(0, 0, *background);

    painter->setPen(nameColor);
    painter->drawText(2, h - 4, descriptor->name + ":");

    painter->setPen(textColor);
    if (value >= 0 && value < LabelRowSize) {
        // The table is read at paint time: the display rewrites the server rows.
        if (const LabelEntry* row = labelRow(descriptor->command)) {
            const LabelEntry& entry = row[value];
            const QString text = QString::fromUtf8(entry.text, qstrnlen(entry.text, sizeof entry.text));
            painter->drawText(metrics.horizontalAdvance(descriptor->name + ":  "), h - 4, text);
        }
    } else {
        painter->drawText(w / 2 - 4, h - 4, QString::number(value));
    }
}
