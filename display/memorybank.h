#pragma once

#include <QString>

#include "display/memoryslot.h"

class QSettings;

// Twelve stored radio states persisted as one settings array. The display
// keeps two banks: the user memories and the per-band memory, whose slot b
// belongs to band b of the band plan.
class MemoryBank {
public:
    static constexpr int SlotCount = 12;

    // namePattern is "mem %1" or "memBand %1"; %1 becomes the slot number + 1.
    explicit MemoryBank(const QString& namePattern);

    // Every slot on 7 000 000 Hz, LSB, filter 100 to 2700.
    void setMemoryDefaults();
    // Slot b on the lower edge of band b; USB above 80 m.
    void setBandDefaults();

    static bool isSlot(int n) { return n >= 0 && n < SlotCount; }
    const MemorySlot& slot(int n) const { return entries[n]; }

    // Takes state into slot n under the slot's own name; false (and nothing
    // stored) when n is not a slot.
    bool store(int n, const MemorySlot& state);

    // Reads or writes the array inside whatever group is open. Reading
    // writes nothing back and leaves a missing key at its current value.
    void read(QSettings* settings, const QString& arrayName);
    void write(QSettings* settings, const QString& arrayName) const;

private:
    QString slotName(int n) const;

    QString namePattern;
    MemorySlot entries[SlotCount];
};
