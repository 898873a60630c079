/*
 * Decodes received audio with external decoders, one UTC slot at a time. audioRX, called from the
 * audio thread, feeds samples under the lock to one SlotCutter per enabled mode and queues
 * finished slots; a queued call to takeSlots moves them into the GUI thread's waiting list.
 * startNext writes the oldest waiting slot as a WAV file into a private temporary folder and
 * starts one decoder on it under a time limit; finished parses the output, then logs, sends
 * datagrams and emits decoded before starting the next. One decoder runs at a time; the lock
 * guards what the audio thread shares.
 */
#include "decode/decodeservice.h"

#include <cerrno>

#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QUdpSocket>

#include "core/audioformat.h"
#include "core/debug.h"
#include "decode/decodemessage.h"
#include "decode/decodeparser.h"
#include "decode/decoderprocess.h"
#include "decode/slotaudio.h"

namespace {
// Folders carry this prefix, the process id and a random suffix, so removeLeftovers can tell whose
// they are.
constexpr const char* FolderPrefix = "orvo-decode-";
constexpr const char* UdpId = "ORVO";

QString folderParent(const QString& tempParent)
{
    // An empty parent means the system's temporary folder.
    return tempParent.isEmpty() ? QDir::tempPath() : tempParent;
}

QString slotTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

DecodeService::DecodeService(QObject* parent, const QString& tempParentFolder)
    : QObject(parent)
    , clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , tempParent(folderParent(tempParentFolder))
{
    qRegisterMetaType<Decode>();
    qRegisterMetaType<DecodeMode>();
    // FT8 and FT4 use the same program, told apart by the options in arguments().
    programs = { QStringLiteral("jt9"), QStringLiteral("jt9"), QStringLiteral("wsprd") };
    for (const DecodeMode mode : { DecodeMode::Ft8, DecodeMode::Ft4, DecodeMode::Wspr })
        cutters[index(mode)] = std::make_unique<SlotCutter>(DecodeParser::periodMs(mode), AudioFormat::SampleRate);
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, &DecodeService::timedOut);
    // Clears folders of earlier runs whose program is gone.
    removeLeftovers(tempParent);
}

DecodeService::~DecodeService()
{
    if (process) {
        // Disconnected first, so the kill's finished signal cannot call back into a service being
        // destroyed; then waited on for up to a second.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
    // The private folder goes with its QTemporaryDir.
}

double DecodeService::childCpuSeconds()
{
    // Every waited-for child of the program; the decoder is the only one
    // that ends while it runs.
    rusage usage {};
    // RUSAGE_CHILDREN counts only children already waited for, so a reading taken after the
    // decoder ended, minus one taken before it started, is its CPU time.
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int DecodeService::removeLeftovers(const QString& parent)
{
    // A folder is "orvo-decode-<pid>-XXXXXX"; one whose program still runs
    // belongs to another copy of it.
    int removed = 0;
    const QDir dir(folderParent(parent));
    for (const QString& name : dir.entryList({ QString(FolderPrefix) + "*" }, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString rest = name.mid(int(qstrlen(FolderPrefix)));
        bool ok = false;
        // The text before the first '-' after the prefix is the owner's process id.
        const qint64 pid = rest.section('-', 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        // Signal 0 only probes: success or EPERM means a process with that id exists, and its
        // folder is kept.
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue;
        if (QDir(dir.filePath(name)).removeRecursively())
            ++removed;
    }
    return removed;
}

void DecodeService::setProgram(DecodeMode mode, const QString& program)
{
    programs[index(mode)] = program;
}

void DecodeService::setClock(std::function<qint64()> newClock)
{
    QMutexLocker locker(&lock);
    clock = std::move(newClock);
}

void DecodeService::setLogPath(const QString& path)
{
    // A new log re-arms the one-time write warning; an empty path turns logging off.
    log = path.isEmpty() ? nullptr : std::make_unique<DecodeLog>(path);
    logWarned = false;
}

void DecodeService::setUdpTarget(const QString& host, quint16 port)
{
    udpHost = host;
    udpPort = port;
    // The socket is made once, at the first non-empty host; publish checks the host before each
    // send.
    if (!udp && !host.isEmpty())
        udp = new QUdpSocket(this);
}

void DecodeService::setEnabled(DecodeMode mode, bool enable)
{
    // The program counts as present when it is found on the PATH or the given path is executable.
    if (enable && QStandardPaths::findExecutable(programs[index(mode)]).isEmpty()
        && !QFileInfo(programs[index(mode)]).isExecutable()) {
        // Said once: the band plan asks again at every retune.
        if (!missingSaid[index(mode)])
            emit status(QStringLiteral("%1 decoding is off: %2 is missing (install the package wsjtx)")
                            .arg(DecodeParser::name(mode), programs[index(mode)]));
        missingSaid[index(mode)] = true;
        enable = false;
    }
    QMutexLocker locker(&lock);
    if (on[index(mode)] == enable)
        return;
    on[index(mode)] = enable;
    // The cutter is reset whenever the flag changes, so cutting starts afresh from the next
    // samples.
    cutters[index(mode)]->reset();
}

bool DecodeService::enabled(DecodeMode mode) const
{
    QMutexLocker locker(&lock);
    return on[index(mode)];
}

void DecodeService::setTransmitting(bool keyed)
{
    QMutexLocker locker(&lock);
    if (keyed == transmitting)
        return;
    transmitting = keyed;
    // The slot under way holds the transmitter, or nothing: cut afresh.
    for (auto& cutter : cutters)
        cutter->reset();
}

void DecodeService::setTuning(qint64 hz, int mode)
{
    QMutexLocker locker(&lock);
    // A sideband change alone keeps the cutters; only a frequency change resets them.
    if (hz == dialHz && mode == sideband)
        return;
    // A slot heard partly on another frequency is no slot.
    if (hz != dialHz) {
        for (auto& cutter : cutters)
            cutter->reset();
    }
    dialHz = hz;
    sideband = mode;
}

void DecodeService::audioRX(const QByteArray& bytes)
{
    // A partial trailing sample is dropped.
    const int count = bytes.size() / AudioFormat::BytesPerSample;
    QMutexLocker locker(&lock);
    if (transmitting || count == 0)
        return;
    // One timestamp serves the whole block in every cutter.
    const qint64 now = clock();
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    bool post = false;
    for (int m = 0; m < ModeCount; ++m) {
        if (!on[m])
            continue;
        SlotCutter::Output out;
        cutters[m]->add(samples, count, now, out);
        for (SlotCutter::Slot& slot : out.complete) {
            // The slot keeps the tuning current when it completes, which finished uses for the RF
            // frequency.
            ready.push_back({ DecodeMode(m), std::move(slot), dialHz, sideband });
            post = true;
        }
        for (const SlotCutter::Skipped& skip : out.skipped) {
            skipped.push_back(QStringLiteral("%1 slot %2 skipped: %3")
                                  .arg(DecodeParser::name(DecodeMode(m)), slotTime(skip.startMs), skip.reason));
            post = true;
        }
    }
    // Bounded: the GUI thread takes them at its next turn.
    while (ready.size() > size_t(MaxWaitingSlots))
        ready.pop_front();
    while (skipped.size() > 16)
        skipped.pop_front();
    // takePosted keeps at most one queued takeSlots call; takeSlots clears it under the lock, so a
    // slot arriving after its swap posts a new call.
    if (post && !takePosted) {
        takePosted = true;
        QMetaObject::invokeMethod(
            this, [this] { takeSlots(); }, Qt::QueuedConnection);
    }
}

void DecodeService::takeSlots()
{
    std::deque<Waiting> taken;
    std::deque<QString> notes;
    {
        QMutexLocker locker(&lock);
        takePosted = false;
        // Swapping takes each queue whole while holding the lock briefly; the signals below are
        // emitted outside it.
        taken.swap(ready);
        notes.swap(skipped);
    }
    for (const QString& note : notes)
        emit warning(note);
    for (Waiting& slot : taken)
        waiting.push_back(std::move(slot));
    // The waiting list keeps the same bound as the ready queue; each slot dropped is named in a
    // warning.
    while (waiting.size() > size_t(MaxWaitingSlots)) {
        emit warning(QStringLiteral("%1 slot %2 skipped: the decoder is behind")
                         .arg(DecodeParser::name(waiting.front().mode), slotTime(waiting.front().slot.startMs)));
        waiting.pop_front();
    }
    startNext();
}

bool DecodeService::ensureFolder()
{
    // A folder deleted from outside is noticed and made anew.
    if (folder && folder->isValid() && QDir(folder->path()).exists())
        return true;
    folder = std::make_unique<QTemporaryDir>(
        QDir(tempParent)
            .filePath(QStringLiteral("%1%2-XXXXXX").arg(FolderPrefix).arg(QCoreApplication::applicationPid())));
    if (folder->isValid()) {
        folderWarned = false;
        return true;
    }
    folder.reset();
    return false;
}

QStringList DecodeService::arguments(DecodeMode mode, const QString& file) const
{
    switch (mode) {
    case DecodeMode::Ft8:
        return { QStringLiteral("-8"), file };
    case DecodeMode::Ft4:
        return { QStringLiteral("-5"), file };
    case DecodeMode::Wspr:
        // A dial of 0: the frequency column is the audio frequency.
        return { QStringLiteral("-f"), QStringLiteral("0"), file };
    }
    return {};
}

void DecodeService::startNext()
{
    // A slot that cannot be written is skipped and the loop tries the next, until a decoder starts
    // or nothing waits.
    while (!process && !waiting.empty()) {
        Waiting next = std::move(waiting.front());
        waiting.pop_front();
        const QString name = DecodeParser::name(next.mode);
        if (!ensureFolder()) {
            // folderWarned holds repeated failures to one warning until a slot is written again.
            if (!folderWarned)
                emit warning(QStringLiteral("%1 slot %2 skipped: no temporary folder in %3")
                                 .arg(name, slotTime(next.slot.startMs), tempParent));
            folderWarned = true;
            continue;
        }
        // jt9 reads the slot's time from the name: YYMMDD_HHMMSS.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(next.slot.startMs, Qt::UTC);
        const QString file
            = QDir(folder->path())
                  .filePath(start.toString(next.mode == DecodeMode::Wspr ? QStringLiteral("yyMMdd_HHmm")
                                                                         : QStringLiteral("yyMMdd_HHmmss"))
                      + ".wav");
        const QByteArray wav = SlotAudio::wav(next.slot.samples, AudioFormat::SampleRate);
        QFile out(file);
        if (wav.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(wav) != wav.size() || !out.flush()) {
            out.remove();
            if (!folderWarned)
                emit warning(QStringLiteral("%1 slot %2 skipped: cannot write %3: %4")
                                 .arg(name, slotTime(next.slot.startMs), file, out.errorString()));
            folderWarned = true;
            continue;
        }
        out.close();
        folderWarned = false;
        running = std::move(next);
        // The reading before the start, subtracted in finished.
        childCpuAtStart = childCpuSeconds();
        runningFile = file;
        process = new DecoderProcess(this);
        process->setWorkingDirectory(folder->path());
        process->setProcessChannelMode(QProcess::SeparateChannels);
        connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &DecodeService::finished);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Only FailedToStart is routed here, because no finished signal follows it; after a
            // crash finished comes by itself.
            if (error == QProcess::FailedToStart)
                finished();
        });
        // Without a set limit, the slot period capped at 60 s: 15 s for FT8, 7.5 s for FT4, 60 s
        // for WSPR.
        const int limitMs = timeLimitMs > 0 ? timeLimitMs : std::min(DecodeParser::periodMs(running.mode), 60000);
        limit.start(limitMs);
        process->start(programs[index(running.mode)], arguments(running.mode, file));
    }
}

void DecodeService::timedOut()
{
    if (!process)
        return;
    emit warning(QStringLiteral("%1 slot %2 skipped: the decoder took longer than %3 s and was stopped")
                     .arg(DecodeParser::name(running.mode), slotTime(running.slot.startMs))
                     .arg(limit.interval() / 1000.0));
    // Disconnected before the kill, so its finished signal cannot report this slot a second time.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(1000);
    process->deleteLater();
    process = nullptr;
    QFile::remove(runningFile);
    // A count of 0 reports the slot done without decodes, so listeners hear of every slot.
    emit slotDone(running.mode, 0);
    startNext();
}

void DecodeService::finished()
{
    if (!process)
        return;
    limit.stop();
    DecoderProcess* done = process;
    // Cleared first so startNext below may start the next decoder; the old object is deleted only
    // after this handler returns, so its output and status stay readable.
    process = nullptr;
    done->disconnect(this);
    done->deleteLater();
    QFile::remove(runningFile);
    const QString name = DecodeParser::name(running.mode);
    const QString when = slotTime(running.slot.startMs);
    // Checked first: a process that never started has no output or exit code to judge.
    if (done->error() == QProcess::FailedToStart) {
        emit warning(QStringLiteral("%1 slot %2 skipped: %3 did not start: %4")
                         .arg(name, when, programs[index(running.mode)], done->errorString()));
        emit slotDone(running.mode, 0);
        startNext();
        return;
    }
    std::vector<Decode> decodes;
    int junk = 0;
    bool ended = false;
    for (const QByteArray& line : done->readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (DecodeParser::isEndMark(line)) {
            ended = true;
            continue;
        }
        if (std::optional<Decode> d = DecodeParser::parse(running.mode, line)) {
            // The tuning recorded with the slot is used, not the current one.
            d->rfHz = DecodeParser::rfFrequency(running.dialHz, running.sideband, d->offsetHz);
            d->slotStartMs = running.slot.startMs;
            decodes.push_back(*d);
        } else {
            ++junk;
        }
    }
    // An abnormal exit, a non-zero code, or output with no end mark and no decode but some
    // unreadable lines is a failure; clean empty output is a slot without decodes.
    if (done->exitStatus() != QProcess::NormalExit || done->exitCode() != 0
        || (!ended && decodes.empty() && junk > 0)) {
        emit warning(
            QStringLiteral("%1 slot %2 skipped: the decoder failed (%3)")
                .arg(name, when,
                    done->exitStatus() != QProcess::NormalExit
                        ? QStringLiteral("crashed")
                        : QStringLiteral("exit code %1, %2 unreadable lines").arg(done->exitCode()).arg(junk)));
        emit slotDone(running.mode, 0);
        startNext();
        return;
    }
    const int count = int(decodes.size());
    // The decoder's own CPU time: what decoding costs the machine per slot.
    debugPrint(1, "Decode: %s slot %s: %d decodes, %d unreadable lines, decoder CPU %.2f s", qPrintable(name),
        qPrintable(when), count, junk, childCpuSeconds() - childCpuAtStart);
    publish(running, std::move(decodes));
    emit slotDone(running.mode, count);
    startNext();
}

void DecodeService::publish(const Waiting& slot, std::vector<Decode> decodes)
{
    const QDate date = QDateTime::fromMSecsSinceEpoch(slot.slot.startMs, Qt::UTC).date();
    // A failing log warns once until setLogPath gives a new one; the decodes are still sent and
    // emitted.
    if (log && !log->append(date, slot.dialHz, slot.sideband, decodes) && !logWarned) {
        emit warning(QStringLiteral("Decode log %1 not written: %2").arg(log->path(), log->error()));
        logWarned = true;
    }
    for (const Decode& d : decodes) {
        // One datagram per decode, sent only while a socket exists and a host is set.
        if (udp && !udpHost.isEmpty())
            udp->writeDatagram(DecodeMessage::encode(QString::fromLatin1(UdpId), d), QHostAddress(udpHost), udpPort);
        emit decoded(d);
    }
}
