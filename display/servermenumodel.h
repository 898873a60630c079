#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/commands.h"

// The window's server menu: what server slot k shows in the menu (a name of
// at most 8 bytes, "-" while the slot is free) and on the "Server" line (an
// information line of at most 127 bytes). A new server list replaces the
// names; information lines beyond the new list keep their earlier text.
// The slot number itself is the value a menu entry sends (the constant
// CONNECT_SERVER row of the label table), so only the texts live here.
class ServerMenuModel {
public:
    static constexpr int SlotCount = LabelRowSize;
    static constexpr int NameBytes = 8;
    static constexpr int InfoBytes = static_cast<int>(sizeof(LabelEntry::text)) - 1;

    ServerMenuModel();

    static bool isSlot(int slot) { return slot >= 0 && slot < SlotCount; }

    // At most 32 names and 32 lines are taken; later ones are ignored.
    void setServers(const QStringList& names, const QStringList& infos);

    // Empty outside the slots.
    QString name(int slot) const;
    QString info(int slot) const;

private:
    QString names[SlotCount];
    QString infos[SlotCount];
};

// The UTF-8 bytes of text, cut at the last whole character that fits into
// maxBytes, so that a cut never leaves half a character behind.
QByteArray utf8Prefix(const QString& text, int maxBytes);
