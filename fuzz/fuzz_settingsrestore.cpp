// An arbitrary settings file read at start-up: the command state store's
// version check and restore, and the band plan. Every value must end up in
// its command's range whatever the file holds.

#include "core/bandplan.h"
#include "core/commands.h"
#include "core/commandstatestore.h"
#include "streamchunks.h"

#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>

namespace {
// The band plan is process-wide; every input starts from the built-in one.
struct BandPlan {
    int min[BandCount];
    int max[BandCount];
    int txLevel[BandCount];
};

BandPlan currentBandPlan()
{
    BandPlan plan;
    std::copy(bandMin, bandMin + BandCount, plan.min);
    std::copy(bandMax, bandMax + BandCount, plan.max);
    std::copy(bandTxLevel, bandTxLevel + BandCount, plan.txLevel);
    return plan;
}

// Damaged files are reported line by line; thousands of inputs a second
// would only slow the run down with them.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) { }

void setBandPlan(const BandPlan& plan)
{
    std::copy(plan.min, plan.min + BandCount, bandMin);
    std::copy(plan.max, plan.max + BandCount, bandMax);
    std::copy(plan.txLevel, plan.txLevel + BandCount, bandTxLevel);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh name per input: the settings store caches files by name.
    static int serial = 0;
    static QTemporaryDir directory;
    static const BandPlan builtInBandPlan = currentBandPlan();
    static const QtMessageHandler previousHandler = qInstallMessageHandler(dropMessages);
    Q_UNUSED(previousHandler);
    const QString path = QStringLiteral("%1/orvo-%2.conf").arg(directory.path()).arg(serial++);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        CommandStateStore store(&settings, INIT_END);
        CommandStateStore defaults(&settings, INIT_END);
        store.readSettings();
        for (int id = 0; id < store.count(); ++id) {
            fuzzCheck(store.minimum(id) == defaults.minimum(id) && store.maximum(id) == defaults.maximum(id));
            fuzzCheck(store.get(id) >= store.minimum(id) && store.get(id) <= store.maximum(id));
        }
        setBandPlan(builtInBandPlan);
        readBandPlan(&settings);
        for (int band = 0; band < BandCount; ++band)
            bandOfFrequency(bandMin[band]);
        // An emptied file is not kept in the settings store's process-wide
        // cache of parsed files. Kept, every input would leave a differently
        // sized entry behind, and the fuzzer would run a leak scan after
        // almost every input to find out that nothing leaked.
        settings.clear();
        settings.sync();
    }
    QFile::remove(path);
    return 0;
}
