/*
 * Checks how the audio engine chooses a device by name. DeviceMatcher's matching and warning text
 * are tested on made-up device lists. Then a private sound server with a second null sink is used:
 * an Audio built with a wanted name is fed two seconds of paced tone, and a recorder on each
 * sink's monitor shows which sink got it. WarningCapture installs a message handler for its
 * lifetime that collects the engine's device warnings, so their count and text can be checked.
 */
#include "audio/audio.h"
#include "audio/devicematcher.h"
#include "common/pulseserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtMath>
#include <QtTest>
#include <cmath>

namespace {

// Samples per second for both the tone and the monitor recordings, so that the RMS of the recorded
// bytes matches the tone's own.
constexpr int Rate = 8000;
constexpr const char* SecondSink = "orvo-digital";

using Devices = QVector<DeviceMatcher::Device>;

// Warnings that name devices, collected while a test watches the engine.
QStringList deviceWarnings;
// Filled by qInstallMessageHandler inside WarningCapture and put back by its destructor.
QtMessageHandler previousHandler = nullptr;

// Matching warnings are kept and not passed on, so an expected one does not clutter the test log;
// every other message goes to the previous handler.
void captureDeviceWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Audio: no ")))
        deviceWarnings << message;
    else
        previousHandler(type, context, message);
}

// Scoped capture: the list is cleared on construction, so each test row counts only its own
// warnings.
class WarningCapture {
public:
    WarningCapture()
    {
        deviceWarnings.clear();
        previousHandler = qInstallMessageHandler(captureDeviceWarnings);
    }
    ~WarningCapture() { qInstallMessageHandler(previousHandler); }
};

// 20 ms of a 1 kHz tone at half scale.
QByteArray toneBlock()
{
    // 2 * 8000 / 50 = 320 bytes, that is 160 little-endian 16-bit samples, or 20 ms at Rate.
    QByteArray pcm(2 * Rate / 50, '\0');
    for (int i = 0; i < pcm.size() / 2; ++i) {
        const auto sample = qint16(qRound(16383 * std::sin(2 * M_PI * 1000 * i / Rate)));
        pcm[2 * i] = char(sample & 0xff);
        pcm[2 * i + 1] = char((sample >> 8) & 0xff);
    }
    return pcm;
}

// Root mean square of little-endian signed 16-bit samples; a trailing odd byte is ignored. A
// half-scale sine gives 16383 / √2, about 11 585.
double rmsOf(const QByteArray& pcm)
{
    const auto* bytes = reinterpret_cast<const uchar*>(pcm.constData());
    const int count = pcm.size() / 2;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const double s = qint16(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        sum += s * s;
    }
    // An empty recording gives 0 instead of dividing by zero.
    return count ? std::sqrt(sum / count) : 0;
}

} // namespace

Q_DECLARE_METATYPE(Devices)

class TestDeviceMatcher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void match_data();
    void match();
    void warningListsTheDevices();
    void playsToTheNamedSink_data();
    void playsToTheNamedSink();

private:
    std::unique_ptr<QProcess> recordMonitor(const QString& sink);
    QString sinkOfOnlyStream();

    PulseServer server;
};

void TestDeviceMatcher::initTestCase()
{
    // Every later row of the test case depends on this server, so a failure to start it aborts
    // them all.
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // A second null sink beside the default one, made before Qt first lists
    // the devices.
    QVERIFY(server.pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=%1").arg(QLatin1String(SecondSink)), QStringLiteral("rate=48000") }));
    // The server is exported only after the second sink exists, so the first device listing
    // already includes it.
    server.exportToThisProcess();
}

void TestDeviceMatcher::cleanupTestCase()
{
    server.stop();
}

void TestDeviceMatcher::match_data()
{
    QTest::addColumn<Devices>("devices");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("expected");

    // As Qt lists them beside a sound server: ALSA names first, then sinks.
    const Devices listed { { "default", "" }, { "pulse", "" }, { "sysdefault:CARD=PCH", "HDA Intel PCH" },
        { "testsink", "" }, { "orvo-digital", "Null Output" }, { "orvo-digital-2", "" } };
    // The index is into the given list; -1 stands for no match, and for an empty wish, which means
    // the default device.
    QTest::newRow("empty means the default") << listed << "" << -1;
    QTest::newRow("exact name") << listed << "orvo-digital" << 4;
    QTest::newRow("exact name before an earlier one containing it")
        << Devices { { "orvo-digital-2", "" }, { "orvo-digital", "" } } << "orvo-digital" << 1;
    QTest::newRow("part of a name") << listed << "digital" << 4;
    QTest::newRow("part of a name, any case") << listed << "TESTSINK" << 3;
    QTest::newRow("description") << listed << "intel" << 2;
    QTest::newRow("name before description") << Devices { { "a", "Null Output" }, { "null-sink", "" } } << "null" << 1;
    QTest::newRow("a monitor by its sink's name")
        << Devices { { "testsink.monitor", "" }, { "orvo-digital.monitor", "" } } << "orvo-digital" << 1;
    QTest::newRow("nothing matches") << listed << "speakers" << -1;
    QTest::newRow("no devices") << Devices {} << "testsink" << -1;
}

void TestDeviceMatcher::match()
{
    QFETCH(Devices, devices);
    QFETCH(QString, wanted);
    QFETCH(int, expected);
    QCOMPARE(DeviceMatcher::match(devices, wanted), expected);
}

void TestDeviceMatcher::warningListsTheDevices()
{
    // The unnamed entry and the repeated "testsink" both vanish from the expected text, and a
    // description follows its name in parentheses.
    const Devices listed { { "default", "" }, { "", "" }, { "testsink", "" }, { "testsink", "" },
        { "orvo-digital", "Null Output" } };
    QCOMPARE(DeviceMatcher::unknownDeviceWarning(DeviceMatcher::Mode::Output, listed, "speakers"),
        QStringLiteral("Audio: no output device matches \"speakers\", using the default; output devices: default, "
                       "testsink, orvo-digital (Null Output)"));
    QCOMPARE(DeviceMatcher::unknownDeviceWarning(DeviceMatcher::Mode::Input, {}, "mic"),
        QStringLiteral("Audio: no input device matches \"mic\", using the default; input devices: none"));
}

std::unique_ptr<QProcess> TestDeviceMatcher::recordMonitor(const QString& sink)
{
    auto recorder = PulseServer::makeChildProcess();
    recorder->setProcessEnvironment(server.environment());
    QStringList arguments = PulseServer::recorderArguments(Rate);
    // The recorder's --device= argument is pointed at the sink's monitor source, so it records
    // whatever is played to that sink.
    arguments.replaceInStrings(QRegularExpression("^--device=.*"), QStringLiteral("--device=%1.monitor").arg(sink));
    recorder->start(QStringLiteral("parec"), arguments);
    return recorder;
}

// The sink that the one playing stream is attached to, by name.
QString TestDeviceMatcher::sinkOfOnlyStream()
{
    QByteArray inputs, sinks;
    // Any failure returns a text in parentheses that can never equal a sink name, so the
    // comparison that uses it fails and shows why.
    if (!server.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") }, &inputs)
        || !server.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks") }, &sinks))
        return QStringLiteral("(pactl failed)");
    const QStringList streams = QString::fromUtf8(inputs).split('\n', Qt::SkipEmptyParts);
    // Exactly one stream is expected: the one the Audio under test opened.
    if (streams.size() != 1)
        return QStringLiteral("(%1 streams)").arg(streams.size());
    // The sink-inputs short listing is tab separated, with the sink's index in its second field;
    // the sinks listing gives the index first and the name second.
    const QString sinkIndex = streams.first().split('\t').value(1);
    for (const QString& line : QString::fromUtf8(sinks).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.value(0) == sinkIndex)
            return fields.value(1);
    }
    return QStringLiteral("(sink %1 not listed)").arg(sinkIndex);
}

void TestDeviceMatcher::playsToTheNamedSink_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("expectedSink");
    QTest::addColumn<int>("warnings");
    QTest::newRow("named sink") << QString(SecondSink) << QString(SecondSink) << 0;
    QTest::newRow("part of its name") << QStringLiteral("digital") << QString(SecondSink) << 0;
    QTest::newRow("no name: the default") << QString() << QString(PulseServer::SinkName) << 0;
    QTest::newRow("unknown name: the default, one warning")
        << QStringLiteral("no-such-sink") << QString(PulseServer::SinkName) << 1;
}

void TestDeviceMatcher::playsToTheNamedSink()
{
    QFETCH(QString, wanted);
    QFETCH(QString, expectedSink);
    QFETCH(int, warnings);

    // Both recorders start before the engine opens its stream, so the whole tone is caught on
    // whichever sink it reaches.
    auto onDefault = recordMonitor(QLatin1String(PulseServer::SinkName));
    auto onSecond = recordMonitor(QLatin1String(SecondSink));
    QVERIFY(onDefault->waitForStarted(5000) && onSecond->waitForStarted(5000));

    WarningCapture capture;
    // The bytes must outlive the Audio constructor call that reads their pointer; a null wish is
    // passed as nullptr, meaning the default device.
    const QByteArray name = wanted.toLocal8Bit();
    auto audio = std::make_unique<Audio>(wanted.isNull() ? nullptr : name.constData(), nullptr, nullptr, nullptr, Rate);
    QVERIFY(audio->hasOutput());
    // Only an unknown name should warn, and exactly once. Its text must name the second sink,
    // which shows that the warning lists the available devices.
    QCOMPARE(deviceWarnings.size(), warnings);
    if (warnings)
        QVERIFY2(deviceWarnings.first().contains(QLatin1String(SecondSink)), qPrintable(deviceWarnings.first()));
    QCOMPARE(sinkOfOnlyStream(), expectedSink);

    // Two seconds of tone, paced as a server sends it.
    audio->start(QThread::TimeCriticalPriority);
    const QByteArray block = toneBlock();
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    QTimer pacer;
    pacer.setTimerType(Qt::PreciseTimer);
    connect(&pacer, &QTimer::timeout, [&] {
        // Block n is due at n × 20 ms; a late timer tick catches up by sending every block already
        // due, so 100 blocks span about two seconds of real time.
        while (sent < 100 && clock.elapsed() >= sent * 20LL) {
            audio->audioRX(block);
            ++sent;
        }
    });
    // Polling every 5 ms keeps each block within a few milliseconds of its due time.
    pacer.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 100, 10000);
    pacer.stop();
    // Gives the engine time to play out what it has queued before it is stopped.
    QTest::qWait(500);
    audio->terminate();
    QVERIFY(audio->wait(2000));
    // Destroying the engine closes its stream before the recorders are stopped.
    audio.reset();

    onDefault->terminate();
    onSecond->terminate();
    QVERIFY(onDefault->waitForFinished(5000) && onSecond->waitForFinished(5000));
    const bool toSecond = expectedSink == QLatin1String(SecondSink);
    // Output is read only after both recorders have finished, so each recording is complete.
    const double played = rmsOf((toSecond ? onSecond : onDefault)->readAllStandardOutput());
    const double other = rmsOf((toSecond ? onDefault : onSecond)->readAllStandardOutput());
    qInfo("RMS on %s %.0f, on the other sink %.0f", qPrintable(expectedSink), played, other);
    // The tone is about 11 600 RMS over its 2 s; it fills at least half of
    // the recording, which ran longer.
    QVERIFY2(played > 4000, qPrintable(QString::number(played)));
    // Near-silence on the other sink shows the tone went to only one of them.
    QVERIFY2(other < 10, qPrintable(QString::number(other)));
}

QTEST_GUILESS_MAIN(TestDeviceMatcher)
#include "tst_devicematcher.moc"
