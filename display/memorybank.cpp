/*
 * Keeps twelve MemorySlot records, fills them with one of two default sets, takes stored states,
 * and moves the slots to and from a QSettings array. The slotKeys table lists each persisted field
 * once, as a key name and a pointer to member. Both read and write walk that table, so the two use
 * the same keys in the same order. Slot names come from namePattern and are rewritten on every
 * reset or store; they are never persisted. Defaults applied before read survive wherever a key is
 * missing, because read falls back to each slot's current value.
 */
#include "display/memorybank.h"

#include <QDebug>
#include <QSettings>

#include "core/bandplan.h"
#include "core/passband.h"
#include "core/settingsutil.h"

namespace {
constexpr int DefaultMemoryFrequency = 7000000;
constexpr int DefaultFilterLo = 100;
constexpr int DefaultFilterHi = 2700;

// Settings keys in the order they are read and written.
struct SlotKey {
    const char* key;
    // A pointer to an int member, so one loop can read or write any listed field of any slot.
    int MemorySlot::*field;
};
const SlotKey slotKeys[] = {
    { "mode", &MemorySlot::mode },
    { "rxFreq", &MemorySlot::rxFreq },
    { "txFreq", &MemorySlot::txFreq },
    { "filterLo", &MemorySlot::filterLo },
    { "filterHi", &MemorySlot::filterHi },
    { "preamp", &MemorySlot::preamp },
    { "ant", &MemorySlot::ant },
};
} // namespace

MemoryBank::MemoryBank(const QString& namePattern)
    : namePattern(namePattern)
{
    // Slots are named at once, so slot() returns a named slot even before any defaults are set.
    for (int n = 0; n < SlotCount; ++n)
        entries[n].name = slotName(n);
}

QString MemoryBank::slotName(int n) const
{
    return namePattern.arg(n + 1);
}

void MemoryBank::setMemoryDefaults()
{
    for (int n = 0; n < SlotCount; ++n) {
        MemorySlot& s = entries[n];
        // Resetting first zeroes preamp, ant and any field not set below.
        s = MemorySlot();
        s.name = slotName(n);
        s.mode = Mode::Lsb;
        s.rxFreq = DefaultMemoryFrequency;
        s.txFreq = DefaultMemoryFrequency;
        s.filterLo = DefaultFilterLo;
        s.filterHi = DefaultFilterHi;
    }
}

void MemoryBank::setBandDefaults()
{
    // bandMin[n] is indexed for every slot, so the band plan must have at least SlotCount bands.
    static_assert(SlotCount <= BandCount, "every band slot needs a band");
    for (int n = 0; n < SlotCount; ++n) {
        MemorySlot& s = entries[n];
        s = MemorySlot();
        s.name = slotName(n);
        // No band and 160 m start in lower sideband, every other band in upper.
        s.mode = n < 2 ? Mode::Lsb : Mode::Usb;
        // Slot 0 gets frequency 0 instead of a band edge.
        s.rxFreq = n == 0 ? 0 : bandMin[n];
        s.txFreq = s.rxFreq;
        s.filterLo = DefaultFilterLo;
        s.filterHi = DefaultFilterHi;
    }
}

bool MemoryBank::store(int n, const MemorySlot& state)
{
    if (!isSlot(n))
        return false;
    entries[n] = state;
    // The name is rewritten, so a state copied from another slot or bank does not keep that slot's
    // name.
    entries[n].name = slotName(n);
    return true;
}

void MemoryBank::read(QSettings* settings, const QString& arrayName)
{
    // The recorded size only tells whether slots went missing: all twelve
    // elements are read, and a missing key keeps the slot's value.
    const QString path = settingPath(settings, arrayName);
    const int recorded = settings->beginReadArray(arrayName);
    // A recorded size of zero means no array exists yet, which is a fresh start and gives no
    // warning.
    if (recorded != 0 && recorded != SlotCount) {
        qWarning().noquote() << QStringLiteral("settings: %1 records %2 slots instead of %3; missing slots keep their "
                                               "defaults")
                                    .arg(path)
                                    .arg(recorded)
                                    .arg(SlotCount);
    }
    for (int n = 0; n < SlotCount; ++n) {
        settings->setArrayIndex(n);
        // Each field's current value is the fallback, so a default set earlier survives a missing
        // key.
        for (const SlotKey& k : slotKeys)
            entries[n].*k.field = settingToInt(settings, QLatin1String(k.key), entries[n].*k.field);
    }
    settings->endArray();
}

void MemoryBank::write(QSettings* settings, const QString& arrayName) const
{
    // No size is passed, so QSettings records the array size from the highest index written, which
    // is twelve.
    settings->beginWriteArray(arrayName);
    for (int n = 0; n < SlotCount; ++n) {
        settings->setArrayIndex(n);
        for (const SlotKey& k : slotKeys)
            settings->setValue(k.key, entries[n].*k.field);
    }
    settings->endArray();
}
