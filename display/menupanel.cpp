/*
 * Writes the shown menu page into twelve button descriptors owned elsewhere and sets each button's
 * active mark from the window's per-command values. startOnRoot must come first: it hands over the
 * descriptor array that show, writeText and mark index without checks, and it shows the Root page.
 * After that, updateMarks redoes only the marks of the page already shown, and relabel redoes only
 * its texts.
 */
#include "display/menupanel.h"

#include <QString>

#include "display/servermenumodel.h"
#include "display/touchlayout.h"
#include "items/buttondescriptor.h"
#include "items/textbutton.h"

MenuPanel::MenuPanel(const int* values, const ServerMenuModel* servers)
    : values(values)
    , servers(servers)
{
}

void MenuPanel::startOnRoot(ButtonDescriptor* menuButtons)
{
    buttons = menuButtons;
    for (int p = 0; p < MenuButtonCount; ++p)
        buttons[p].values[0] = p;
    show(rootMenu());
}

const MenuEntry* MenuPanel::entryAt(int position) const
{
    if (position < 0 || position >= MenuButtonCount || !currentMenu)
        return nullptr;
    return &currentMenu->entries[position];
}

bool MenuPanel::entryActive(int position) const
{
    const MenuEntry* entry = entryAt(position);
    // entry->command indexes values, so it is bounded by the table's rows, and NONE is excluded
    // first.
    return entry && entry->label && entry->command != NONE && entry->command >= 0 && entry->command < LabelTableRows
        && values[entry->command] == entry->label->value;
}

void MenuPanel::show(const Menu* menu)
{
    currentMenu = menu;
    for (int p = 0; p < MenuButtonCount; ++p) {
        writeText(p);
        mark(p);
        if (buttons[p].item)
            buttons[p].item->refresh();
    }
}

void MenuPanel::updateMarks()
{
    if (!currentMenu)
        return;
    for (int p = 0; p < MenuButtonCount; ++p) {
        // Unlabelled positions keep the mark that show gave them.
        if (currentMenu->entries[p].label)
            mark(p);
    }
}

void MenuPanel::relabel()
{
    if (!currentMenu)
        return;
    for (int p = 0; p < MenuButtonCount; ++p) {
        writeText(p);
        if (buttons[p].item)
            buttons[p].item->refresh();
    }
}

// The menu buttons show one text, the entry's; an empty position shows none.
void MenuPanel::writeText(int position)
{
    const MenuEntry& entry = currentMenu->entries[position];
    const LabelEntry* label = entry.label;
    QString text;
    // For a server entry, the label's value picks the server whose name is shown.
    if (label && entry.command == CONNECT_SERVER && servers)
        text = servers->name(label->value);
    else if (label)
        text = QString::fromUtf8(label->text);
    QStringList& texts = buttons[position].texts;
    // A fresh descriptor has no texts yet, so the first text is appended instead of assigned.
    if (texts.isEmpty())
        texts.append(text);
    else
        texts[0] = text;
}

void MenuPanel::mark(int position)
{
    if (TextButton* button = buttons[position].item)
        button->setActiveState(entryActive(position));
}
