/*
 * Keeps fixed arrays of button, analog and label descriptors plus the fixed items, fills them from
 * one of two touch layouts, and places their scene items for the window's size. The calls go in
 * order: fill swaps the layout and resets the descriptors, createItems makes and adds an item for
 * each slot with a command, and layOut runs on each resize. A command of 0 marks a vacant slot
 * throughout, and the value lookups stop at the first vacant slot. showValue, showText and relabel
 * route a command's value or text to the items whose slot carries that command.
 */
#include "display/scenelayout.h"

#include <QGraphicsScene>
#include <QTransform>

#include "core/commands.h"
#include "items/analog.h"
#include "items/label.h"
#include "items/sdrgraphicsitem.h"
#include "items/textbutton.h"

namespace {
// Items whose y lies below this keep their size in the bottom-panel layout
// and move with the window's bottom edge.
constexpr int BottomPanelTop = 239;

// Every descriptor kind carries its rectangle as four fields.
template <typename Descriptor> void place(Descriptor& descriptor, const LayoutRect& rect)
{
    descriptor.x = rect.x;
    descriptor.y = rect.y;
    descriptor.width = rect.width;
    descriptor.height = rect.height;
}

// A layout row's slot starts afresh with the row's name, command and place.
template <typename Descriptor, typename Row> Descriptor& fillSlot(Descriptor& descriptor, const Row& row)
{
    // The slot is reset so nothing of its previous occupant carries over, including the item
    // pointer.
    descriptor = Descriptor();
    descriptor.name = QString::fromUtf8(row.name);
    descriptor.command = row.command;
    place(descriptor, row.rect);
    return descriptor;
}

// Creates the item of every slot with a command, in slot order.
template <typename Item, typename Descriptor, int Count>
void createSlotItems(Descriptor (&records)[Count], QGraphicsScene* scene, QSettings* settings)
{
    for (Descriptor& d : records) {
        if (d.command == 0)
            continue;
        d.item = new Item(settings, &d);
        scene->addItem(d.item);
        d.item->setPos(d.x, d.y);
    }
}

// The first slot of command id shows the value; a vacant slot ends the scan.
template <typename Descriptor, int Count> void showOnFirst(Descriptor (&records)[Count], int id, int value)
{
    for (Descriptor& d : records) {
        // A command placed after a vacant slot is therefore never reached.
        if (d.command == 0)
            return;
        if (d.command == id) {
            if (d.item)
                d.item->setValue(value);
            return;
        }
    }
}

} // namespace

SceneLayout::SceneLayout(QGraphicsScene* scene, QSettings* settings)
    : scene(scene)
    , settings(settings)
{
}

bool SceneLayout::fill(int n)
{
    // Only two layouts exist: every number but 0 is the bottom panel, so
    // building and resizing always agree on the one shown.
    const int layout = n == 0 ? 0 : 1;
    // Asking for the layout already shown returns false and leaves every item in place.
    if (layout == currentLayout)
        return false;
    currentLayout = layout;
    // Items are removed before filling, because fillSlot resets the descriptors and would drop the
    // pointers to items still in the scene.
    clearItems();
    fillSlots(touchLayout(layout));
    return true;
}

void SceneLayout::clearItems()
{
    auto remove = [this](auto& slot) {
        if (slot.command == 0)
            return;
        if (slot.item) {
            scene->removeItem(slot.item);
            delete slot.item;
            slot.item = nullptr;
        }
        // Vacating the slot keeps it out of item creation and lookups unless the new layout fills
        // it.
        slot.command = 0;
    };
    for (int i = 0; i < SlotCount; ++i) {
        remove(buttons[i]);
        remove(analogs[i]);
        remove(labels[i]);
    }
}

void SceneLayout::fillSlots(const TouchLayout& table)
{
    // Fixed items keep their items; only their rectangles change.
    for (int i = 0; i < FixedItemCount; ++i)
        place(fixedItems[i], table.fixedItems[i]);
    for (int i = 0; i < table.labelCount; ++i) {
        const LayoutLabel& row = table.labels[i];
        // row.slot chooses the slot, so a row can land anywhere in the array.
        fillSlot(labels[row.slot], row).value = row.value;
    }
    for (int i = 0; i < table.analogCount; ++i) {
        const LayoutAnalog& row = table.analogs[i];
        AnalogDescriptor& d = fillSlot(analogs[row.slot], row);
        d.min = row.min;
        d.max = row.max;
        d.value = row.value;
    }
    for (int i = 0; i < table.buttonCount; ++i) {
        const LayoutButton& row = table.buttons[i];
        fillSlot(buttons[row.slot], row).index = row.index;
    }
    menuBase = table.menuButtonBase;
    // The twelve menu buttons take slots menuBase to menuBase + 11 and replace whatever a button
    // row put there.
    for (int p = 0; p < MenuButtonCount; ++p) {
        ButtonDescriptor& d = buttons[menuBase + p];
        d = ButtonDescriptor();
        d.command = MENU;
        place(d, { table.menuButtons[p].x, table.menuButtons[p].y, table.menuButtonWidth, table.menuButtonHeight });
    }
}

void SceneLayout::createItems()
{
    createSlotItems<TextButton>(buttons, scene, settings);
    createSlotItems<Analog>(analogs, scene, settings);
    createSlotItems<Label>(labels, scene, settings);
}

void SceneLayout::layOut(int width, int height)
{
    if (currentLayout == 0)
        layOutScaled(width, height);
    else
        layOutBottom(width, height);
}

void SceneLayout::layOutScaled(int w, int h)
{
    // Positions scale in integer arithmetic. In a window twice DesignWidth wide, an x of 101 lands
    // at 202; in a window 1.5 times as wide, it lands at 151, truncated.
    const QTransform scale = QTransform::fromScale(w / double(DesignWidth), h / double(DesignHeight));
    auto place = [&](auto& slot) {
        if (slot.command == 0 || !slot.item)
            return;
        slot.item->setPos(w * slot.x / DesignWidth, h * slot.y / DesignHeight);
        slot.item->setTransform(scale);
    };
    for (int i = 0; i < SlotCount; ++i) {
        place(buttons[i]);
        place(analogs[i]);
        place(labels[i]);
    }
    for (int i = 0; i < FixedItemCount; ++i) {
        FixedItemSlot& f = fixedItems[i];
        if (!f.item)
            continue;
        f.item->setPos(w * f.x / DesignWidth, h * f.y / DesignHeight);
        if (i == FixedFilterGraph || i == FixedFFTGraph) {
            // The graphs draw at full resolution instead of being stretched.
            f.item->setSize(w * f.width / DesignWidth, h * f.height / DesignHeight);
            f.item->setTransform(QTransform());
        } else {
            f.item->setSize(f.width, f.height);
            f.item->setTransform(scale);
        }
    }
}

void SceneLayout::layOutBottom(int w, int h)
{
    // Items keep their design size and x and move down by the window's extra height: a window 100
    // px taller than DesignHeight moves each item down by 100.
    const int drop = h - DesignHeight;
    auto place = [&](auto& slot) {
        if (slot.command != 0 && slot.item)
            slot.item->setPos(slot.x, slot.y + drop);
    };
    for (int i = 0; i < SlotCount; ++i) {
        place(buttons[i]);
        place(analogs[i]);
        place(labels[i]);
    }
    for (FixedItemSlot& f : fixedItems) {
        if (!f.item)
            continue;
        // Fixed items in the bottom panel keep their size and follow the bottom edge; those above
        // it are stretched to the window.
        if (f.y > BottomPanelTop) {
            f.item->setPos(f.x, f.y + drop);
            f.item->setSize(f.width, f.height);
        } else {
            f.item->setPos(w * f.x / DesignWidth, h * f.y / DesignHeight);
            f.item->setSize(w * f.width / DesignWidth, h * f.height / DesignHeight);
        }
    }
}

void SceneLayout::showValue(int id, int value)
{
    showOnFirst(labels, id, value);
    // Unlike labels and analogs, every button slot with the command shows the value, up to the
    // first vacant slot.
    for (ButtonDescriptor& d : buttons) {
        if (d.command == 0)
            break;
        if (d.command == id && d.item)
            d.item->setValue(value);
    }
    showOnFirst(analogs, id, value);
}

void SceneLayout::showText(int id, const QString& text)
{
    for (LabelDescriptor& d : labels) {
        if (d.command == 0)
            return;
        if (d.command == id) {
            if (d.item)
                d.item->setText(text);
            return;
        }
    }
}

void SceneLayout::relabel(int id, int entry, const QString& text)
{
    for (ButtonDescriptor& d : buttons) {
        if (d.command == 0)
            break;
        // An entry index beyond the button's texts, or an unchanged text, is skipped, so the item
        // refreshes only on a real change.
        if (d.command != id || entry >= d.texts.size() || d.texts[entry] == text)
            continue;
        d.texts[entry] = text;
        if (d.item)
            d.item->refresh();
    }
}
