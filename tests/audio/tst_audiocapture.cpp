// The transmit capture's conversion: the MIC gain, the resampling by the
// measured capture clock, and a long read where no resampler can be used
// (its output is then the input's size, never more than was made room for).

#include "audio/audiocapture.h"
#include "common/pulseserver.h"

#include <QtEndian>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <csignal>
#include <samplerate.h>
#include <sys/types.h>

namespace {

QByteArray tone(int count, double amplitude)
{
    QByteArray pcm(count * 2, Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(pcm.data());
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(qint16(std::lround(amplitude * std::sin(2 * M_PI * 1000 * i / 8000.0))), p + 2 * i);
    return pcm;
}

int peak(const QByteArray& pcm)
{
    int most = 0;
    for (int i = 0; i + 1 < pcm.size(); i += 2)
        most = std::max(most, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    return most;
}

} // namespace

class TestAudioCapture : public QObject {
    Q_OBJECT

private slots:
    void gain_data();
    void gain();
    void longReadWithoutResampler_data();
    void longReadWithoutResampler();
    void resamplesByTheRatio();
    void refusesKeyingUntilItDelivers_data();
    void refusesKeyingUntilItDelivers();
    void stalledServerFailsThenReopens();
    void cleanupTestCase();

private:
    PulseServer server;
};

void TestAudioCapture::gain_data()
{
    QTest::addColumn<int>("mic");
    QTest::addColumn<int>("expectedPeak");
    QTest::newRow("MIC 0: silence") << 0 << 0;
    QTest::newRow("MIC 128: half") << 128 << 8000;
    QTest::newRow("MIC 255: nearly all") << 255 << 15937;
}

void TestAudioCapture::gain()
{
    QFETCH(int, mic);
    QFETCH(int, expectedPeak);
    AudioCapture capture;
    capture.setMic(mic);
    const QByteArray out = AudioCapture::process(tone(800, 16000), capture.gainFactor(), 1.0, nullptr);
    QCOMPARE(out.size(), 1600);
    QVERIFY2(std::abs(peak(out) - expectedPeak) <= 2, qPrintable(QString::number(peak(out))));
}

void TestAudioCapture::longReadWithoutResampler_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("ratio");
    QTest::newRow("4000 samples, slow clock") << 4000 << 0.99;
    QTest::newRow("1601 samples, slow clock") << 1601 << 0.99;
    QTest::newRow("16000 samples, the slowest clock") << 16000 << 0.98;
    QTest::newRow("fast clock") << 4000 << 1.01;
}

// A read longer than the room the ratio leaves wrote past its buffer when
// there was no resampler (the sanitizer build shows it).
void TestAudioCapture::longReadWithoutResampler()
{
    QFETCH(int, samples);
    QFETCH(double, ratio);
    const QByteArray in = tone(samples, 20000);
    const QByteArray out = AudioCapture::process(in, 1.0f, ratio, nullptr);
    QCOMPARE(out.size(), in.size());
    QCOMPARE(out, in);
}

void TestAudioCapture::resamplesByTheRatio()
{
    int error = 0;
    SRC_STATE* resampler = src_new(SRC_SINC_FASTEST, 1, &error);
    QVERIFY(resampler);
    qint64 produced = 0;
    for (int k = 0; k < 50; ++k)
        produced += AudioCapture::process(tone(160, 10000), 1.0f, 1.001, resampler).size() / 2;
    src_delete(resampler);
    // 8000 samples in, 8008 out, less what the filter holds back.
    QVERIFY2(produced > 8008 - 64 && produced <= 8008, qPrintable(QString::number(produced)));
}

void TestAudioCapture::refusesKeyingUntilItDelivers_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("the default source") << QString();
    QTest::newRow("a monitor by its sink's name") << QStringLiteral("testsink");
}

// Keying is allowed only once samples flow: never before the source is
// open (nor when nobody asked for it), and the keyed blocks come at the
// stream's rate, none while unkeyed.
void TestAudioCapture::refusesKeyingUntilItDelivers()
{
    QFETCH(QString, source);
    if (!server.isRunning()) {
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        server.exportToThisProcess();
    }
    AudioCapture capture;
    QVERIFY(!capture.keyRefusal().isEmpty());
    // Counted in the sound server's thread.
    std::atomic<int> blocks { 0 };
    std::atomic<qint64> bytes { 0 };
    connect(
        &capture, &AudioCapture::captured, &capture,
        [&](const QByteArray& samples) {
            ++blocks;
            bytes += samples.size();
        },
        Qt::DirectConnection);
    capture.setInputDevice(source);
    capture.setCaptureOpen(true);
    QTRY_VERIFY_WITH_TIMEOUT(capture.isOpen(), 5000);
    QCOMPARE(capture.keyRefusal(), QString());
    QTest::qWait(200);
    QCOMPARE(blocks.load(), 0);
    capture.setTX(true);
    QTest::qWait(1000);
    capture.setTX(false);
    // About a second of samples, in blocks of about one period.
    QVERIFY2(bytes > 12000 && bytes < 20000, qPrintable(QString::number(bytes.load())));
    QVERIFY2(blocks >= 25 && blocks <= 100, qPrintable(QString::number(blocks.load())));
    capture.setCaptureOpen(false);
    QTRY_VERIFY_WITH_TIMEOUT(!capture.isOpen(), 2000);
    QVERIFY(!capture.keyRefusal().isEmpty());
}

// A sound server that stops answering: the capture says so (failed(), a
// reason to refuse keying with) instead of keying on dead audio, and opens
// the stream again by itself once the server answers.
void TestAudioCapture::stalledServerFailsThenReopens()
{
    if (!server.isRunning()) {
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        server.exportToThisProcess();
    }
    AudioCapture capture;
    QStringList failures;
    connect(&capture, &AudioCapture::failed, &capture, [&](const QString& reason) { failures << reason; });
    capture.setCaptureOpen(true);
    QTRY_VERIFY_WITH_TIMEOUT(capture.isOpen(), 5000);
    capture.setTX(true);
    const pid_t daemon = pid_t(server.daemonPid());
    QVERIFY(daemon > 0);
    ::kill(daemon, SIGSTOP);
    QTest::qWait(AudioCapture::StallMs + 3 * AudioCapture::WatchMs);
    const QString refusal = capture.keyRefusal();
    const bool open = capture.isOpen();
    ::kill(daemon, SIGCONT);
    QVERIFY2(!open, "still open on a stopped server");
    QVERIFY2(refusal.startsWith(QLatin1String("no audio to transmit: ")), qPrintable(refusal));
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(capture.isOpen(), 5000 + AudioCapture::RetryMs);
    QCOMPARE(capture.keyRefusal(), QString());
}

void TestAudioCapture::cleanupTestCase()
{
    server.stop();
}

QTEST_GUILESS_MAIN(TestAudioCapture)
#include "tst_audiocapture.moc"
