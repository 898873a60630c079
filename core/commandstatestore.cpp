#include "core/commandstatestore.h"

#include "core/commands.h"
#include "core/radiolimits.h"
#include "core/settingsutil.h"
#include "core/version.h"

#include <QDebug>
#include <QSettings>
#include <QString>
#include <algorithm>

CommandStateStore::CommandStateStore(QSettings* settings, int count)
    : settings(settings)
    , idCount(std::clamp(count, 0, MaxIds))
{
    for (int id = 0; id < idCount; ++id) {
        currentValues[id] = 0;
        minValues[id] = 0;
        maxValues[id] = 1;
    }

    // The order matters: TX_FREQ takes RX_FREQ's value at the moment it is set.
    setEntry(AGC, 2, 0, 4);
    setEntry(ANT, 0, 0, 1);
    setEntry(AUDIO_COMP, 0, 0, 4);
    setEntry(DISP_COLOR, 1, 0, 4);
    setEntry(DISP_MODE, 2, 0, 4);
    setEntry(FFT_SAMPLE_RATE, 192000, 8000, 192000);
    setEntry(FFT_SIZE, 1024, 256, MaxFFTSize);
    setEntry(FFT_TIME, 100, 20, 9999);
    setEntry(FILTER_RX_HI, 3000, 1500, 3900);
    setEntry(FILTER_RX_LO, 300, 50, 1000);
    setEntry(FILTER_TX_HI, 3000, 1500, 3900);
    setEntry(FILTER_TX_LO, 300, 50, 1000);
    setEntry(GAIN, 0, 0, 255);
    // Unity gain: the level the sending program chose reaches the server as
    // it is. Transmit/enabled, not the level, keeps the microphone off the air.
    setEntry(MIC, 255, 0, 255);
    setEntry(MODE, 0, 0, 6);
    setEntry(NB_LEVEL, 255, 0, 255);
    setEntry(PREAMP, 0, -30, 30);
    setEntry(PRESEL, 0, 0, 10);
    setEntry(QTRADIO_RX, 0, 0, 7);
    setEntry(RX_FREQ, 7100000, 0, MaxFrequency);
    setEntry(SAMPLE_RATE, 8000, 8000, 16000);
    setEntry(STEP, 100, 1, 1000000);
    setEntry(TX, 0, minimum(TX), maximum(TX));
    setEntry(TX_DELAY, 0, 0, 1000);
    setEntry(TX_FREQ, get(RX_FREQ), 0, MaxFrequency);
    setEntry(TX_POWER, 100, 0, 100);
    setEntry(TX_RX, 1, 0, 1);
    setEntry(VOLUME, 30, 0, 255);
    setEntry(WATERFALL_MAX, -20, -256, 256);
    setEntry(WATERFALL_MIN, -140, -256, 256);
    setEntry(TWO_TONE_TEST, 0, 0, 6);
}

int CommandStateStore::get(int id) const
{
    return (id >= 0 && id < idCount) ? currentValues[id] : 0;
}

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
    bool found[MaxIds] = {};
    for (int r = 0; r < idCount; ++r) {
        settings->setArrayIndex(r);
        const QString name = settings->value("name").toString();
        if (name.isEmpty())
            continue;
        for (int i = 0; i < idCount; ++i) {
            if (name == QLatin1String(commandName(i))) {
                currentValues[i] = restoredValue(i, settingToInt(settings, "val", currentValues[i]));
                found[i] = true;
            }
        }
    }
    settings->endArray();
    settings->endGroup();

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
    const int version = settingToInt(settings, "verint", 0);
    settings->endGroup();

    if (version > SettingsVersion) {
        qWarning().noquote() << QStringLiteral("settings: version %1 is newer than this program's %2; known values "
                                               "are read and checked, the rest is ignored")
                                    .arg(version)
                                    .arg(SettingsVersion);
    }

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
    settings->setValue("ver", QString::fromLatin1(OrvoVersion));
    settings->setValue("verint", SettingsVersion);
    settings->endGroup();
    save();
}
