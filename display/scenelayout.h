#pragma once

#include <QString>

#include "display/touchlayout.h"
#include "items/analogdescriptor.h"
#include "items/buttondescriptor.h"
#include "items/labeldescriptor.h"

class QGraphicsScene;
class QSettings;
class SdrGraphicsItem;

// The touch display's scene layout: the button, slider and label slots a
// layout table fills, the geometry of the seven items that live as long as
// the window, and the two ways of mapping the 800 x 480 design grid onto the
// window. It creates and deletes the items of the slots; the window wires
// them up and owns everything else in the scene.
class SceneLayout {
public:
    static constexpr int SlotCount = 80;

    // One of the seven items that exist for the life of the window, with its
    // geometry in the design grid of the layout.
    struct FixedItemSlot {
        SdrGraphicsItem* item = nullptr;
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
    };

    SceneLayout(QGraphicsScene* scene, QSettings* settings);

    // The resizable item at index (a FixedItemIndex); the layout places it.
    void setFixedItem(int index, SdrGraphicsItem* item) { fixedItems[index].item = item; }

    // Deletes the items of the layout shown and fills the slots from layout
    // n (0 scaled, anything else bottom panel), without creating items yet:
    // the menu buttons take their texts in between. False, and nothing
    // changed, when layout n is the one already shown.
    bool fill(int n);
    // Creates, adds and places an item for every slot with a command:
    // buttons, then sliders, then labels, each in slot order.
    void createItems();

    // Maps the design grid onto a window of width x height.
    void layOut(int width, int height);

    // Shows a value on the items bound to command id: the first label and
    // the first slider of that command and every button of it. The scan of
    // each kind ends at its first vacant slot.
    void showValue(int id, int value);
    // Shows text on the first label of command id, in place of its value's
    // table entry.
    void showText(int id, const QString& text);
    // Gives entry `entry` of every button of command id a new text (a live
    // reading such as a recording's time) and repaints those buttons.
    void relabel(int id, int entry, const QString& text);

    int number() const { return currentLayout; }
    int menuButtonBase() const { return menuBase; }
    ButtonDescriptor* menuButtons() { return &buttons[menuBase]; }

    const ButtonDescriptor& button(int slot) const { return buttons[slot]; }
    const AnalogDescriptor& analog(int slot) const { return analogs[slot]; }
    const LabelDescriptor& label(int slot) const { return labels[slot]; }
    const FixedItemSlot& fixedItem(int index) const { return fixedItems[index]; }

private:
    void clearItems();
    void fillSlots(const TouchLayout& table);
    void layOutScaled(int width, int height);
    void layOutBottom(int width, int height);

    QGraphicsScene* scene;
    QSettings* settings;
    AnalogDescriptor analogs[SlotCount];
    LabelDescriptor labels[SlotCount];
    ButtonDescriptor buttons[SlotCount];
    FixedItemSlot fixedItems[FixedItemCount];
    int menuBase = 0;
    int currentLayout = -1;
};
