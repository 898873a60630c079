/*
 * Keeps three parallel fixed arrays per id (current value, minimum, maximum), seeded from the
 * command table at construction. set and setEntry always store clamped values, and every public
 * accessor treats an id outside 0 to idCount-1 as empty. readSettings checks the stored layout
 * version and then either restores by name or keeps the defaults. writeSettings stamps the version
 * and then saves.
 */
#include "core/commandstatestore.h"

#include "core/commands.h"
#include "core/commandtable.h"
#include "core/settingsutil.h"
#include "core/version.h"

#include <QDebug>
#include <QSettings>
#include <QString>
#include <algorithm>

// Clamping the count to 0 to 256 keeps every loop inside the fixed arrays; a negative count gives
// an empty store.
CommandStateStore::CommandStateStore(QSettings* settings, int count)
    : settings(settings)
    , idCount(std::clamp(count, 0, MaxIds))
{
    // Ids without a row of their own (the store may be made larger than the
    // table's stored rows) hold 0 within 0 to 1.
    for (int id = 0; id < idCount; ++id) {
        const CommandSpec* spec = commandSpec(id);
        if (spec && spec->stored)
            setEntry(id, spec->defaultValue, spec->min, spec->max);
        else
            setEntry(id, 0, 0, 1);
    }
}

int CommandStateStore::get(int id) const
{
    return (id >= 0 && id < idCount) ? currentValues[id] : 0;
}

// This has no id check of its own, so callers must validate the id first. The minimum is applied
// before the maximum, so with min 5, max 3 and value 4 the result is 5 and then 3.
int CommandStateStore::clamped(int id, int value) const
{
    int v = value;
    if (v < minValues[id])
        v = minValues[id];
    if (v > maxValues[id])
        v = maxValues[id];
    return v;
}

int CommandStateStore::set(int id, int value)
{
    if (id < 0 || id >= idCount)
        return 0;
    currentValues[id] = clamped(id, value);
    return currentValues[id];
}

void CommandStateStore::setEntry(int id, int value, int min, int max)
{
    if (id < 0 || id >= idCount)
        return;
    // The range is written before the value, so the value is clamped to the new range.
    minValues[id] = min;
    maxValues[id] = max;
    set(id, value);
}

int CommandStateStore::minimum(int id) const
{
    return (id >= 0 && id < idCount) ? minValues[id] : 0;
}

int CommandStateStore::maximum(int id) const
{
    return (id >= 0 && id < idCount) ? maxValues[id] : 0;
}

void CommandStateStore::save()
{
    settings->beginGroup("Control");
    settings->beginWriteArray("Config");
    for (int i = 0; i < idCount; ++i) {
        settings->setArrayIndex(i);
        settings->setValue("name", QString::fromLatin1(commandName(i)));
        settings->setValue("val", currentValues[i]);
    }
    settings->endArray();
    settings->endGroup();
}

void CommandStateStore::restore()
{
    settings->beginGroup("Control");
    // The array's recorded size is not trusted: exactly idCount elements are
    // looked at, and a missing one simply matches no name.
    settings->beginReadArray("Config");
    // found marks the ids that received a stored value and feeds the missing-count warning below.
    bool found[MaxIds] = {};
    for (int r = 0; r < idCount; ++r) {
        settings->setArrayIndex(r);
        const QString name = settings->value("name").toString();
        // An absent element reads as an empty name and is skipped.
        if (name.isEmpty())
            continue;
        for (int i = 0; i < idCount; ++i) {
            // Every element is compared with every id's name. If two elements carry the same name,
            // both apply and the later index wins.
            if (name == QLatin1String(commandName(i))) {
                // The current value is the fallback for "val", and the result is clamped by
                // restoredValue.
                currentValues[i] = restoredValue(i, settingToInt(settings, "val", currentValues[i]));
                found[i] = true;
            }
        }
    }
    settings->endArray();
    settings->endGroup();

    // With 36 ids and 34 names found, the warning reads "lacks 2 of 36".
    const int missing = static_cast<int>(std::count(found, found + idCount, false));
    if (missing > 0) {
        qWarning().noquote() << QStringLiteral(
            "settings: Control/Config lacks %1 of %2 commands; they keep their defaults")
                                    .arg(missing)
                                    .arg(idCount);
    }
}

int CommandStateStore::restoredValue(int id, int stored) const
{
    const int value = clamped(id, stored);
    // The warning appears only when clamping changed the stored value.
    if (value != stored) {
        qWarning().noquote() << QStringLiteral("settings: Control/Config %1 = %2 is outside %3 to %4; using %5")
                                    .arg(QLatin1String(commandName(id)))
                                    .arg(stored)
                                    .arg(minValues[id])
                                    .arg(maxValues[id])
                                    .arg(value);
    }
    return value;
}

bool CommandStateStore::readSettings()
{
    settings->beginGroup("Version");
    // A missing "verint" reads as 0, which takes the older-version path below.
    const int version = settingToInt(settings, "verint", 0);
    settings->endGroup();

    if (version > SettingsVersion) {
        qWarning().noquote() << QStringLiteral("settings: version %1 is newer than this program's %2; known values "
                                               "are read and checked, the rest is ignored")
                                    .arg(version)
                                    .arg(SettingsVersion);
    }

    // Equal and newer versions both restore; only older ones keep the defaults.
    if (version >= SettingsVersion) {
        restore();
        return true;
    }
    // A first start is not an old version: there is simply nothing yet.
    if (!settings->contains("Version/verint") && !settings->childGroups().contains("Control")) {
        qDebug().noquote() << "no stored state yet, starting with the defaults";
        return false;
    }
    qDebug() << "old settings version is to old (" << version << "), skip";
    return false;
}

void CommandStateStore::writeSettings()
{
    settings->beginGroup("Version");
    // The version stamp is written before save(), in the same settings store.
    settings->setValue("ver", QString::fromLatin1(OrvoVersion));
    settings->setValue("verint", SettingsVersion);
    settings->endGroup();
    save();
}
