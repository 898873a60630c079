#pragma once

#include "core/commands.h"

class ServerMenuModel;
struct ButtonDescriptor;

// The twelve menu buttons of the touch display and the menu page they show.
// It writes the page's texts into the buttons' descriptors (a server slot's
// from the window's server menu, every other from the label table), marks
// the entries whose command holds the entry's value, and relabels the page
// when a new server list arrives. Choosing an entry is the window's
// business: the panel only says which entry sits where.
class MenuPanel {
public:
    // values: the last value seen per command id, LabelTableRows of them,
    // owned by the window and read whenever the marks are set; servers: the
    // window's server menu, read whenever a server page is labelled.
    MenuPanel(const int* values, const ServerMenuModel* servers);

    // A new layout put its twelve menu buttons at buttons[0] to buttons[11],
    // not yet with items: they take the Root page, button p sending value p.
    void startOnRoot(ButtonDescriptor* buttons);

    const Menu* shown() const { return currentMenu; }
    // The entry at position, or null when no page is shown or the position
    // lies outside 0 to 11.
    const MenuEntry* entryAt(int position) const;
    // An entry is marked when it sets a command that holds its value.
    bool entryActive(int position) const;

    // Shows menu on the buttons: texts and marks of all twelve positions.
    void show(const Menu* menu);
    // A command value changed: the marks of the labelled positions follow.
    void updateMarks();
    // The server menu changed: the texts follow, the marks stay as they are.
    void relabel();

private:
    void writeText(int position);
    void mark(int position);

    const int* values;
    const ServerMenuModel* servers;
    ButtonDescriptor* buttons = nullptr;
    const Menu* currentMenu = nullptr;
};
