#include "audio/audio.h"
#include "common/pulseserver.h"
#include "wire/alaw.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtMath>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <sys/types.h>

namespace {

constexpr int Rate = 8000;
constexpr int ToneHz = 1000;
constexpr int BlockSamples = 160; // 20 ms, a whole number of tone periods

// Warning lines the engine writes while a test watches it.
QStringList capturedWarnings;
QtMessageHandler previousHandler = nullptr;

void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Queue lines are collected; anything else still reaches the log.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("# ")))
        capturedWarnings << message;
    else
        previousHandler(type, context, message);
}

class WarningCapture {
public:
    WarningCapture()
    {
        capturedWarnings.clear();
        previousHandler = qInstallMessageHandler(captureWarnings);
    }
    ~WarningCapture() { qInstallMessageHandler(previousHandler); }
    QStringList queueLines() const { return capturedWarnings.filter(QRegularExpression("^# (skip|insert)")); }
};

// The server sends A-law; find the code whose expansion is closest.
uint8_t alawNearest(int sample)
{
    uint8_t best = 0;
    for (int code = 0; code < 256; ++code) {
        if (std::abs(alawDecode(uint8_t(code)) - sample) < std::abs(alawDecode(best) - sample))
            best = uint8_t(code);
    }
    return best;
}

// One audioRX payload of the tone as a back-end delivers it.
QByteArray toneBlock(double amplitude)
{
    QByteArray alaw(BlockSamples, '\0');
    for (int i = 0; i < BlockSamples; ++i)
        alaw[i] = char(alawNearest(qRound(amplitude * 32767 * std::sin(2 * M_PI * ToneHz * i / Rate))));
    return alawDecodeToPcm(alaw.constData(), alaw.size());
}

QVector<double> samplesOf(const QByteArray& pcm, int from = 0, int count = -1)
{
    const int total = pcm.size() / 2;
    if (count < 0 || from + count > total)
        count = total - from;
    QVector<double> samples(qMax(count, 0));
    const auto* bytes = reinterpret_cast<const uchar*>(pcm.constData());
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = qint16(bytes[2 * (from + i)] | (bytes[2 * (from + i) + 1] << 8));
    return samples;
}

double rms(const QVector<double>& samples)
{
    double sum = 0;
    for (double s : samples)
        sum += s * s;
    return samples.isEmpty() ? 0 : std::sqrt(sum / samples.size());
}

// Power of one frequency (Goertzel), normalised so a sine of RMS r gives r^2.
double powerAt(const QVector<double>& samples, double hz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / Rate);
    double s1 = 0, s2 = 0;
    for (double x : samples) {
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * power / (double(samples.size()) * samples.size());
}

double peakFrequency(const QVector<double>& samples)
{
    double best = 0, bestPower = -1;
    for (double hz = 100; hz <= 3900; hz += 2) {
        const double p = powerAt(samples, hz);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

// The lengths (in samples) of the stretches where the recording carries
// sound, by 10 ms windows above threshold RMS; gaps shorter than 50 ms do
// not split a stretch (they are faults the tone tests judge).
QVector<int> soundStretches(const QByteArray& pcm, double threshold)
{
    constexpr int Window = Rate / 100;
    const QVector<double> all = samplesOf(pcm);
    QVector<int> stretches;
    int start = -1;
    int lastLoud = -1;
    for (int at = 0; at + Window <= all.size(); at += Window) {
        if (rms(all.mid(at, Window)) < threshold)
            continue;
        if (start < 0 || at - lastLoud > 5 * Window) {
            if (start >= 0)
                stretches << lastLoud + Window - start;
            start = at;
        }
        lastLoud = at;
    }
    if (start >= 0)
        stretches << lastLoud + Window - start;
    return stretches;
}

QString describeStretches(const QVector<int>& stretches)
{
    QStringList parts;
    for (int length : stretches)
        parts << QStringLiteral("%1 ms").arg(length * 1000 / Rate);
    return parts.join(QStringLiteral(", "));
}

QByteArray filledBlock(int bytes)
{
    return QByteArray(bytes, '\x01');
}

// Stops the sound server's daemon (SIGSTOP) and lets it go on again at the
// end of the scope, whatever the test found.
class StoppedDaemon {
public:
    explicit StoppedDaemon(qint64 pid)
        : pid(pid)
    {
        ::kill(pid_t(pid), SIGSTOP);
    }
    ~StoppedDaemon() { resume(); }
    void resume()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGCONT);
        pid = 0;
    }

private:
    qint64 pid;
};

// Sends blocks as a server does: one per 20 ms of real time, late timer
// ticks made up at the next, so the blocks come at exactly 8000 samples/s.
class Pacer {
public:
    Pacer(Audio& audio, const QByteArray& block)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, &audio, block] {
            while (sent < limit && clock.elapsed() >= (sent - first + 1) * 20LL) {
                lateMs = qMax(lateMs, clock.elapsed() - (sent - first + 1) * 20LL);
                audio.audioRX(block);
                ++sent;
            }
        });
        timer.setTimerType(Qt::PreciseTimer);
    }
    void send(int count)
    {
        first = sent;
        limit = sent + count;
        clock.start();
        timer.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(sent >= limit, count * 20 + 5000);
        timer.stop();
    }
    int sent = 0;
    // The most a block was handed over after its time.
    qint64 lateMs = 0;

private:
    QTimer timer;
    QElapsedTimer clock;
    int first = 0;
    int limit = 0;
};

} // namespace

class TestAudio : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensFirstOutputWithPlaybackFormat();
    void leavesTheGuiThreadAsleep();
    void volume_data();
    void volume();
    void playsToneAtVolume_data();
    void playsToneAtVolume();
    void terminateEndsLoopAndDropsLaterBlocks();
    void startsOnlyAtStartLevelAndNoInsert();
    void gapConcealedOnceAndKeptRunning();
    void burstAfterStallSkipsOnce_data();
    void burstAfterStallSkipsOnce();
    void stalledSoundServerLeavesTheGuiThreadFree_data();
    void stalledSoundServerLeavesTheGuiThreadFree();
    void playsEveryStreamAfterLongGaps();
    void playsAgainWhenTheSinkComesBack();
    void muteIsHeardAtOnce();

private:
    std::unique_ptr<QProcess> recordMonitor(const QString& monitor = QString(PulseServer::MonitorName));
    // A recorder is attached to the sink's monitor.
    bool monitorRecorded(const QString& sink);

    PulseServer server;
};

void TestAudio::initTestCase()
{
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    server.exportToThisProcess();
}

void TestAudio::cleanupTestCase()
{
    server.stop();
}

void TestAudio::opensFirstOutputWithPlaybackFormat()
{
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio.hasOutput());
    QCOMPARE(audio.sampleRate(), Rate);
    QCOMPARE(audio.sinkName(), QString(PulseServer::SinkName));
    QVERIFY(audio.periodSize() > 0);
    qInfo("period %d bytes", audio.periodSize());
}

namespace {

// Counts the timer events delivered in the thread it lives in.
class TimerEventCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

} // namespace

// A playing output's own period timer does nothing for a pushed stream; it
// must not wake the GUI thread fifty times a second.
void TestAudio::leavesTheGuiThreadAsleep()
{
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio.hasOutput());
    audio.start(QThread::TimeCriticalPriority);
    TimerEventCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QTest::qWait(500);
    QCoreApplication::instance()->removeEventFilter(&counter);
    QVERIFY2(counter.count == 0, qPrintable(QStringLiteral("%1 timer events in 500 ms").arg(counter.count)));
    audio.terminate();
    QVERIFY(audio.wait(1000));
}

void TestAudio::volume_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<double>("expected");
    QTest::newRow("off") << 0 << 0.0;
    QTest::newRow("half") << 128 << 0.5;
    QTest::newRow("largest") << 255 << 255 / 256.0;
}

void TestAudio::volume()
{
    QFETCH(int, level);
    QFETCH(double, expected);
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    audio.setVolume(level);
    QVERIFY(qAbs(audio.outputVolume() - expected) < 1e-3);
}

void TestAudio::playsToneAtVolume_data()
{
    QTest::addColumn<int>("volume");
    QTest::newRow("full") << 255;
    QTest::newRow("half") << 128;
    QTest::newRow("quarter") << 64;
    QTest::newRow("muted") << 0;
}

void TestAudio::playsToneAtVolume()
{
    QFETCH(int, volume);
    constexpr double Amplitude = 0.5;
    constexpr int Blocks = 75; // 1.5 s
    const QByteArray block = toneBlock(Amplitude);

    const std::unique_ptr<QProcess> recorderProcess = PulseServer::makeChildProcess();
    QProcess& recorder = *recorderProcess;
    recorder.setProcessEnvironment(server.environment());
    recorder.start(QStringLiteral("parec"), PulseServer::recorderArguments(Rate));
    QVERIFY(recorder.waitForStarted());

    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio.hasOutput());
    audio.setVolume(volume);
    audio.start(QThread::TimeCriticalPriority);

    Pacer pacer(audio, block);
    pacer.send(Blocks);
    QTest::qWait(800); // the queue, the output's own buffer and the server's latency
    audio.terminate();
    QVERIFY(audio.wait(2000));

    recorder.terminate();
    QVERIFY(recorder.waitForFinished(5000));
    const QByteArray recorded = recorder.readAllStandardOutput();
    const QVector<double> all = samplesOf(recorded);
    QVERIFY2(all.size() > Rate, "recording too short");

    const double inputRms = rms(samplesOf(block));
    const double expectedRms = inputRms * volume / 256.0;
    if (volume == 0) {
        QVERIFY2(rms(all) < 0.001 * inputRms, qPrintable(QString::number(rms(all))));
        return;
    }

    // The tone is where the recording is loud; analyse its middle.
    const double threshold = expectedRms / 4;
    int first = 0, last = all.size() - 1;
    while (first < all.size() && std::abs(all[first]) < threshold)
        ++first;
    while (last > first && std::abs(all[last]) < threshold)
        --last;
    const int length = last - first;
    QVERIFY2(length > Rate, qPrintable(QStringLiteral("tone lasted %1 samples").arg(length)));
    const QVector<double> middle = samplesOf(recorded, first + length / 4, length / 2);

    const double peak = peakFrequency(middle);
    QVERIFY2(qAbs(peak - ToneHz) <= 4, qPrintable(QStringLiteral("peak at %1 Hz").arg(peak)));

    const double measured = rms(middle);
    const double errorDb = 20 * std::log10(measured / expectedRms);
    QVERIFY2(qAbs(errorDb) < 1.0,
        qPrintable(QStringLiteral("level %1, expected %2 (%3 dB)").arg(measured).arg(expectedRms).arg(errorDb)));
    // Nearly all of the power is the tone: no gaps, clicks or doubled pieces out of phase.
    QVERIFY2(powerAt(middle, ToneHz) > 0.95 * measured * measured,
        qPrintable(QStringLiteral("tone power %1 of %2; blocks handed over up to %3 ms late")
                       .arg(powerAt(middle, ToneHz))
                       .arg(measured * measured)
                       .arg(pacer.lateMs)));
}

void TestAudio::terminateEndsLoopAndDropsLaterBlocks()
{
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    audio.start(QThread::TimeCriticalPriority);
    QTest::qWait(50);
    QElapsedTimer elapsed;
    elapsed.start();
    audio.terminate();
    QVERIFY(audio.wait(1000));
    QVERIFY(elapsed.elapsed() <= audio.pollSleep() + 200);

    WarningCapture capture;
    audio.audioRX(filledBlock(320));
    QCOMPARE(audio.queuedBytes(), 0);
    QVERIFY(capture.queueLines().isEmpty());
}

void TestAudio::startsOnlyAtStartLevelAndNoInsert()
{
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio.compensates());
    audio.start(QThread::TimeCriticalPriority);
    WarningCapture capture;
    Pacer pacer(audio, toneBlock(0.5));
    pacer.send(3); // 60 ms, less than the start level
    QTest::qWait(100);
    QVERIFY(!audio.isPlaying());
    pacer.send(100);
    QVERIFY(audio.isPlaying());
    QVERIFY2(capture.queueLines().isEmpty(), qPrintable(capture.queueLines().join('|')));
    // The output started with what there was: it plays, not waiting for
    // its whole buffer, so nothing piles up in the play queue.
    QVERIFY2(audio.queuedBytes() <= 2 * audio.periodSize(), qPrintable(QString::number(audio.queuedBytes())));
    audio.terminate();
    QVERIFY(audio.wait(2000));
}

void TestAudio::gapConcealedOnceAndKeptRunning()
{
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    audio.start(QThread::TimeCriticalPriority);
    Pacer pacer(audio, toneBlock(0.5));
    pacer.send(50);
    WarningCapture capture;
    QTest::qWait(1500); // the link stalls
    const QStringList lines = capture.queueLines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch insert = QRegularExpression("^# insert (\\d+) \\d+$").match(lines.first());
    QVERIFY2(insert.hasMatch(), qPrintable(lines.first()));
    QVERIFY(insert.captured(1).toInt() <= audio.periodSize());
    // Silence keeps the output running, so audio coming back plays at once.
    QVERIFY(audio.isPlaying());
    pacer.send(50);
    QVERIFY(audio.isPlaying());
    QCOMPARE(capture.queueLines().size(), 1);
    // A longer silence ends playback; the next audio waits for the start level.
    QTRY_VERIFY_WITH_TIMEOUT(!audio.isPlaying(), int(PlayQueue::KeepAliveSeconds * 1000) + 3000);
    audio.terminate();
    QVERIFY(audio.wait(2000));
}

void TestAudio::burstAfterStallSkipsOnce_data()
{
    QTest::addColumn<int>("pauseEvery");

    QTest::newRow("released at once") << 0;
    // The GUI thread preempted while it hands the burst over: pauses longer
    // than the burst's own pace, shorter than half a block.
    QTest::newRow("handed over with pauses") << 4;
}

void TestAudio::burstAfterStallSkipsOnce()
{
    QFETCH(int, pauseEvery);
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    audio.start(QThread::TimeCriticalPriority);
    Pacer pacer(audio, toneBlock(0.5));
    pacer.send(50);
    QTest::qWait(300);
    WarningCapture capture;
    // Two seconds held by the link, released at once, in 100 ms blocks.
    const QByteArray block = toneBlock(0.5).repeated(5);
    for (int i = 1; i <= 20; ++i) {
        audio.audioRX(block);
        if (pauseEvery > 0 && i % pauseEvery == 0)
            QThread::msleep(10);
    }
    const QStringList skips = capture.queueLines().filter(QRegularExpression("^# skip"));
    QCOMPARE(skips.size(), 1);
    // What stays is the start level and the last block, not seconds of lag.
    QVERIFY2(audio.latencyBytes() <= audio.startLevelBytes() + block.size(),
        qPrintable(QStringLiteral("%1 of %2").arg(audio.latencyBytes()).arg(audio.startLevelBytes())));
    audio.terminate();
    QVERIFY(audio.wait(2000));
}

// A sound server that stops answering (its daemon stopped for 2 s while the
// stream comes) stalls the devices' thread alone: blocks are handed over and
// the volume set without waiting, and a timer of the GUI thread (the
// transmit time-out, the window's drawing) keeps its time. The stream begins
// while the server is stopped (the output has to be started), or it was
// playing and the link paused just before (the output holds little more than
// the silence that keeps it running).
void TestAudio::stalledSoundServerLeavesTheGuiThreadFree_data()
{
    QTest::addColumn<int>("blocksBefore");
    QTest::newRow("stream begins") << 0;
    QTest::newRow("stream paused") << 50;
}

void TestAudio::stalledSoundServerLeavesTheGuiThreadFree()
{
    QFETCH(int, blocksBefore);
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio.hasOutput());
    audio.start(QThread::TimeCriticalPriority);
    Pacer pacer(audio, toneBlock(0.5));
    if (blocksBefore > 0) {
        pacer.send(blocksBefore);
        QVERIFY(audio.isPlaying());
        QTest::qWait(400);
    }

    const QByteArray block = toneBlock(0.5);
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    qint64 longestCall = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            longestGap = qMax(longestGap, now - lastTick);
        lastTick = now;
        QElapsedTimer call;
        call.start();
        audio.audioRX(block);
        audio.setVolume(200 + int(now % 50));
        longestCall = qMax(longestCall, call.nsecsElapsed());
    });
    QVERIFY(server.daemonPid() > 0);
    {
        StoppedDaemon stopped(server.daemonPid());
        clock.start();
        tick.start(20);
        QTest::qWait(2000);
        stopped.resume();
        QTest::qWait(500);
        tick.stop();
    }
    // A machine busy on both cores preempts the GUI thread for tens of
    // milliseconds now and then; a wait on the stopped server lasts the stop.
    QVERIFY2(longestCall < 300'000'000, qPrintable(QStringLiteral("a call took %1 ms").arg(longestCall / 1e6)));
    QVERIFY2(longestGap < 300'000'000, qPrintable(QStringLiteral("the timer paused %1 ms").arg(longestGap / 1e6)));
    // And the engine plays again once the server answers.
    pacer.send(50);
    QVERIFY(audio.isPlaying());
    audio.terminate();
    QVERIFY(audio.wait(2000));
}

bool TestAudio::monitorRecorded(const QString& sink)
{
    QByteArray outputs, sources;
    if (!server.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") }, &outputs)
        || !server.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") }, &sources))
        return false;
    QString index;
    for (const QString& line : QString::fromUtf8(sources).split('\n', Qt::SkipEmptyParts)) {
        if (line.section('\t', 1, 1) == sink + QStringLiteral(".monitor"))
            index = line.section('\t', 0, 0);
    }
    for (const QString& line : QString::fromUtf8(outputs).split('\n', Qt::SkipEmptyParts)) {
        if (!index.isEmpty() && line.section('\t', 1, 1) == index)
            return true;
    }
    return false;
}

std::unique_ptr<QProcess> TestAudio::recordMonitor(const QString& monitor)
{
    auto recorder = PulseServer::makeChildProcess();
    recorder->setProcessEnvironment(server.environment());
    QStringList arguments = PulseServer::recorderArguments(Rate);
    arguments.replaceInStrings(QRegularExpression("^--device=.*"), QStringLiteral("--device=%1").arg(monitor));
    recorder->start(QStringLiteral("parec"), arguments);
    return recorder;
}

// A link that goes quiet for longer than the keep-alive and comes back, over
// and over (a server between two transmissions): every burst plays whole,
// none is lost to a stream left waiting.
void TestAudio::playsEveryStreamAfterLongGaps()
{
    constexpr int Bursts = 3;
    auto recorder = recordMonitor();
    QVERIFY(recorder->waitForStarted(5000));
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio.hasOutput());
    audio.start(QThread::TimeCriticalPriority);
    Pacer pacer(audio, toneBlock(0.5));
    for (int i = 0; i < Bursts; ++i) {
        pacer.send(50);
        QTest::qWait(int(PlayQueue::KeepAliveSeconds * 1000) + 700);
    }
    audio.terminate();
    QVERIFY(audio.wait(2000));
    recorder->terminate();
    QVERIFY(recorder->waitForFinished(5000));
    const QVector<int> stretches = soundStretches(recorder->readAllStandardOutput(), 2000);
    QVERIFY2(stretches.size() == Bursts, qPrintable(describeStretches(stretches)));
    for (int length : stretches)
        QVERIFY2(length >= Rate * 9 / 10 && length <= Rate * 12 / 10, qPrintable(describeStretches(stretches)));
}

// The sink the user named goes away (a USB sound card pulled, a null sink
// unloaded) and comes back, twice: the sound plays on the default sink
// meanwhile and comes back to the named one with it.
void TestAudio::playsAgainWhenTheSinkComesBack()
{
    const QString sink = QStringLiteral("orvo-unplugged");
    const QStringList load { QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=") + sink };
    QByteArray module;
    QVERIFY(server.pactl(load, &module));
    const QByteArray name = sink.toLocal8Bit();
    Audio audio(name.constData(), nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio.hasOutput());
    QCOMPARE(audio.sinkName(), sink);
    audio.start(QThread::TimeCriticalPriority);
    Pacer pacer(audio, toneBlock(0.5));
    for (int round = 0; round < 2; ++round) {
        pacer.send(25);
        QVERIFY(server.pactl({ QStringLiteral("unload-module"), QString::fromLatin1(module.trimmed()) }));
        // The server moves the stream to its default sink meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(audio.sinkName(), QString(PulseServer::SinkName), 2000);
        pacer.send(25);
        module.clear();
        QVERIFY(server.pactl(load, &module));
        // A new null sink runs in long bursts unless a recorder is attached
        // while it is suspended (see PulseServer).
        QVERIFY(server.pactl({ QStringLiteral("suspend-sink"), sink, QStringLiteral("1") }));
        auto recorder = recordMonitor(sink + QStringLiteral(".monitor"));
        QVERIFY(recorder->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(monitorRecorded(sink), 5000);
        QVERIFY(server.pactl({ QStringLiteral("suspend-sink"), sink, QStringLiteral("0") }));
        QTRY_COMPARE_WITH_TIMEOUT(audio.sinkName(), sink, Audio::ReopenMs + 3000);
        pacer.send(75);
        QTest::qWait(500);
        recorder->terminate();
        QVERIFY(recorder->waitForFinished(5000));
        const QVector<int> stretches = soundStretches(recorder->readAllStandardOutput(), 2000);
        // Of the 1.5 s sent, the part after the move back to the named sink.
        QVERIFY2(!stretches.isEmpty() && stretches.last() >= Rate / 2,
            qPrintable(QStringLiteral("round %1: %2").arg(round).arg(describeStretches(stretches))));
    }
    audio.terminate();
    QVERIFY(audio.wait(2000));
    QVERIFY(server.pactl({ QStringLiteral("unload-module"), QString::fromLatin1(module.trimmed()) }));
}

// A mute (key-down) silences the speaker at once: not after the queue and
// the stream's buffer have played out. The tone heard is the tone sent
// before the mute, less the latency it was delayed by, plus at most 20 ms.
void TestAudio::muteIsHeardAtOnce()
{
    auto recorder = recordMonitor();
    QVERIFY(recorder->waitForStarted(5000));
    Audio audio(nullptr, nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio.hasOutput());
    audio.start(QThread::TimeCriticalPriority);
    Pacer pacer(audio, toneBlock(0.5));
    QElapsedTimer clock;
    clock.start();
    pacer.send(75);
    // The latency of the tone now at the sink, as the engine accounts it.
    const int latencyMs = (audio.latencyBytes() + audio.sinkLatencyBytes()) * 1000 / (2 * Rate);
    audio.setVolume(0);
    const qint64 mutedAfterMs = clock.elapsed();
    pacer.send(50);
    QTest::qWait(500);
    audio.terminate();
    QVERIFY(audio.wait(2000));
    recorder->terminate();
    QVERIFY(recorder->waitForFinished(5000));
    const QVector<int> stretches = soundStretches(recorder->readAllStandardOutput(), 500);
    QVERIFY2(stretches.size() == 1, qPrintable(describeStretches(stretches)));
    const int heardMs = stretches.first() * 1000 / Rate;
    // The first block waited for the start level, the engine's latency then.
    const int expectedMs = int(mutedAfterMs) - latencyMs;
    qInfo("tone heard %d ms; sent for %lld ms before the mute with %d ms latency", heardMs, mutedAfterMs, latencyMs);
    QVERIFY2(heardMs <= expectedMs + 20 + 10,
        qPrintable(QStringLiteral("heard %1 ms, expected %2 ms").arg(heardMs).arg(expectedMs)));
}

QTEST_GUILESS_MAIN(TestAudio)
#include "tst_audio.moc"
