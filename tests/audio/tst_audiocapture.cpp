// The transmit capture's conversion: the MIC gain, the resampling by the
// measured capture clock, and a long read where no resampler can be used
// (its output is then the input's size, never more than was made room for).

#include "audio/audiocapture.h"

#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <samplerate.h>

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
    void closedWhenNeverOpened();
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

void TestAudioCapture::closedWhenNeverOpened()
{
    // Closing and dropping the wish to hold the device never blocks nor fails.
    AudioCapture capture;
    capture.setCaptureOpen(false);
    capture.close();
    QVERIFY(!capture.isOpen());
}

QTEST_GUILESS_MAIN(TestAudioCapture)
#include "tst_audiocapture.moc"
