/*
 * Shows one command's current choice on a touch button and turns presses into new values for that
 * command. All state that outlives a repaint (texts, values, current index, size) is read from and
 * written to the display's ButtonDescriptor, and the item keeps only its pressed and active flags
 * and three pre-rendered backgrounds. kind() sorts the button by its texts, and that kind decides
 * how a press moves the index, what the centre shows and which indicators light. A press emits the
 * command with the new value, and setValue maps a value reported back onto an index.
 */
#include "items/textbutton.h"

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include "core/commands.h"
#include "items/buttondescriptor.h"
#include "items/itemstyle.h"

namespace {
const QString analogMarker = QStringLiteral("ANALOG");
}

TextButton::TextButton(QSettings* settings, ButtonDescriptor* descriptor)
    : TextButton(settings, descriptor, labelRow(descriptor->command))
{
}

TextButton::TextButton(QSettings* settings, ButtonDescriptor* descriptor, const LabelEntry* row)
    : QObject(nullptr)
    , QGraphicsItem(nullptr)
    , settings(settings)
    , descriptor(descriptor)
{
    // The three backgrounds are rendered once at the descriptor's size at construction time.
    normalPixmap = makeBackground(readColorSetting(settings, "display/colorButtonBackground1", "#282828"),
        readColorSetting(settings, "display/colorButtonBackground2", "#4b4b4b"));
    pressedPixmap = makeBackground(readColorSetting(settings, "display/colorButtonPressedBackground1", "#4b4baf"),
        readColorSetting(settings, "display/colorButtonPressedBackground2", "#282828"));
    activePixmap = makeBackground(readColorSetting(settings, "display/colorButtonActive1", "#2828af"),
        readColorSetting(settings, "display/colorButtonActive2", "#4b4b4b"));

    frameColor = readColorSetting(settings, "display/colorButtonFrame", "#000000");
    textColor = readColorSetting(settings, "display/colorButtonText", "#ffffff");
    nameColor = readColorSetting(settings, "display/colorButtonName", "#0080e0");
    ledOnColor = readColorSetting(settings, "display/colorButtonLedOn", "#00e000");
    ledOffColor = readColorSetting(settings, "display/colorButtonLedOff", "#000000");
    posOnColor = readColorSetting(settings, "display/colorButtonPosOn", "#00e000");
    posOffColor = readColorSetting(settings, "display/colorButtonPosOff", "#000000");

    // Menu buttons arrive with their titles already in texts; the command's
    // entries follow them, while the values always start at slot 0.
    if (row) {
        // Copying stops at the first entry with an empty text or after LabelRowSize entries.
        for (int i = 0; i < LabelRowSize && row[i].text[0] != '\0'; ++i) {
            // qstrnlen bounds the read to the text field, so an entry that fills its field without
            // a terminator is still read correctly.
            descriptor->texts.append(QString::fromUtf8(row[i].text, qstrnlen(row[i].text, sizeof row[i].text)));
            descriptor->values[i] = row[i].value;
        }
    }
}

TextButton::~TextButton() = default;

std::unique_ptr<QPixmap> TextButton::makeBackground(const QColor& colour0, const QColor& colour1) const
{
    const int w = descriptor->width;
    const int h = descriptor->height;
    auto pixmap = std::make_unique<QPixmap>(w, h);
    paintGradientRect(pixmap.get(), QPointF(w / 2, h / 4), QPointF(w, 3 * h / 4), colour0, colour1);
    return pixmap;
}

TextButton::Kind TextButton::kind() const
{
    const QStringList& texts = descriptor->texts;
    // The marker wins over the count: an analog button may have any number of texts.
    if (!texts.isEmpty() && texts.first() == analogMarker)
        return Kind::Analog;
    if (texts.size() > 2)
        return Kind::List;
    if (texts.size() == 2)
        return Kind::Toggle;
    return Kind::Single;
}

int TextButton::valueAt(int i) const
{
    // Titles placed ahead of the table entries can push texts beyond the value slots.
    return (i >= 0 && i < LabelRowSize) ? descriptor->values[i] : 0;
}

void TextButton::setValue(int value)
{
    const QStringList& texts = descriptor->texts;
    if (texts.isEmpty())
        return;
    // An analog button stores the value itself as its index.
    if (kind() == Kind::Analog) {
        if (descriptor->index == value)
            return;
        descriptor->index = value;
        update();
        return;
    }
    // The first slot carrying the value wins; the search stops at the shorter of the texts and the
    // value slots.
    for (int i = 0; i < texts.size() && i < LabelRowSize; ++i) {
        if (descriptor->values[i] == value) {
            if (descriptor->index != i) {
                descriptor->index = i;
                update();
            }
            return;
        }
    }
}

void TextButton::setActiveState(bool isActive)
{
    // The display sets the highlight again with every value it shows (the
    // signal strength arrives with every frame); only a change repaints.
    if (active == isActive)
        return;
    active = isActive;
    update();
}

void TextButton::refresh()
{
    update();
}

QRectF TextButton::boundingRect() const
{
    return QRectF(0, 0, descriptor->width, descriptor->height);
}

QString TextButton::centreText() const
{
    const int index = descriptor->index;
    // An analog index or an index outside the texts is shown as a number.
    if (kind() != Kind::Analog && index >= 0 && index < descriptor->texts.size())
        return descriptor->texts.at(index);
    return QString("%1").arg(index);
}

void TextButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int w = descriptor->width;
    const int h = descriptor->height;
    const QString text = centreText();

    painter->setFont(itemFont(2 * h / 5));
    const QFontMetrics metrics = painter->fontMetrics();
    const int textY = (h + metrics.height()) / 2 - 5;
    const int textX = (w - metrics.horizontalAdvance(text)) / 2;

    painter->setBrush(QBrush(frameColor));
    // The pressed look takes priority over the active one.
    const QPixmap* background = isPressed ? pressedPixmap.get() : active ? activePixmap.get() : normalPixmap.get();
    painter->drawPixmap(0, 0, *background);

    painter->setPen(textColor);
    painter->drawText(textX, textY, text);

    painter->setPen(nameColor);
    painter->drawText(w / 2 - metrics.horizontalAdvance(descriptor->name) / 2, h - 2, descriptor->name);

    paintIndicators(painter);
}

void TextButton::paintIndicators(QPainter* painter) const
{
    const int w = descriptor->width;
    const int h = descriptor->height;
    const int index = descriptor->index;
    const int leftX = w / 8;
    const int rightX = 7 * w / 8;

    switch (kind()) {
    case Kind::Analog:
        // On an analog button, values[0] is one above the highest index and values[1] is the
        // lowest; each dot is lit while a step that way is still possible.
        paintDot(painter, rightX, index < descriptor->values[0] - 1);
        paintDot(painter, leftX, index > descriptor->values[1]);
        break;
    case Kind::List:
        // A list lights the right dot while later entries remain and the left dot while earlier
        // ones do.
        paintDot(painter, rightX, index < descriptor->texts.size() - 1);
        paintDot(painter, leftX, index > 0);
        break;
    case Kind::Toggle:
        painter->setPen(ledOffColor);
        // The toggle's LED is lit only at index 1.
        painter->setBrush(QBrush(index == 1 ? ledOnColor : ledOffColor));
        painter->drawRect(3 * w / 8, h / 8, w / 4, h / 8);
        break;
    case Kind::Single:
        break;
    }
}

void TextButton::paintDot(QPainter* painter, int x, bool lit) const
{
    const QColor& colour = lit ? posOnColor : posOffColor;
    painter->setPen(colour);
    painter->setBrush(QBrush(colour));
    painter->drawRect(x, descriptor->height / 2, 2, 2);
}

void TextButton::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The left half steps down and the right half steps up.
    const bool left = descriptor->width / 2 > event->pos().x();
    int& index = descriptor->index;
    int value = 0;

    switch (kind()) {
    case Kind::Analog:
        if (left) {
            if (index > descriptor->values[1])
                --index;
        } else if (index + 1 < descriptor->values[0]) {
            ++index;
        }
        value = index;
        break;
    case Kind::List:
        if (left) {
            if (index > 0)
                --index;
        } else if (index + 1 < descriptor->texts.size()) {
            ++index;
        }
        value = valueAt(index);
        break;
    case Kind::Toggle:
        // Any index above 0 toggles back to 0.
        index = index > 0 ? 0 : 1;
        value = valueAt(index);
        break;
    case Kind::Single:
        // A single-entry button sends its current value again.
        value = valueAt(index);
        break;
    }

    // Set before the signal so the pressed look is in place when the repaint below runs.
    isPressed = true;
    // The display may rebuild its scene in answer (a layout change), which deletes this button.
    QPointer<TextButton> alive(this);
    emit pressed(descriptor->command, value);
    if (alive)
        update();
}

void TextButton::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    // Repaints with the background chosen from active or normal.
    isPressed = false;
    update();
}
