#pragma once

#include <QGraphicsItem>
#include <QObject>
#include <memory>

#include "core/commands.h"

class QPixmap;
class QSettings;
struct ButtonDescriptor;

// Touch button bound to one command. The left half steps to the previous
// entry, the right half to the next; a two-entry button toggles and a
// one-entry button just fires. Size, texts, values and the current entry
// live in the display's descriptor.
class TextButton : public QObject, public QGraphicsItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    // The choices are the label table row of the descriptor's command.
    TextButton(QSettings* settings, ButtonDescriptor* descriptor);
    // The choices are row (LabelRowSize entries, or null for none).
    TextButton(QSettings* settings, ButtonDescriptor* descriptor, const LabelEntry* row);
    ~TextButton() override;

    // Shows a new value of the button's command; a value that no entry
    // carries leaves the button as it is.
    void setValue(int value);
    // Marks the active menu entry, repainting when the mark changes.
    void setActiveState(bool active);
    // Repaints after the display changed the descriptor's text.
    void refresh();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void pressed(int command, int value);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    enum class Kind { Analog, List, Toggle, Single };

    Kind kind() const;
    // values[i], or 0 for an index beyond the value slots.
    int valueAt(int i) const;
    QString centreText() const;
    void paintIndicators(QPainter* painter) const;
    void paintDot(QPainter* painter, int x, bool lit) const;
    std::unique_ptr<QPixmap> makeBackground(const QColor& colour0, const QColor& colour1) const;

    QSettings* settings;
    std::unique_ptr<QPixmap> normalPixmap;
    std::unique_ptr<QPixmap> pressedPixmap;
    std::unique_ptr<QPixmap> activePixmap;
    ButtonDescriptor* descriptor;
    bool isPressed = false;
    bool active = false;
    QColor frameColor;
    QColor textColor;
    QColor nameColor;
    QColor ledOnColor;
    QColor ledOffColor;
    QColor posOnColor;
    QColor posOffColor;
};
