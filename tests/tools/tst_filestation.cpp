// The simulator's stations that play a WAV file: the file reader, the
// option, the single-sideband signal a receiver hears, the loop on UTC's
// 15 s slots, and the program's answer to bad arguments.

#include "audiostationoption.h"
#include "band.h"
#include "demodulator.h"
#include "filestation.h"
#include "simreceiver.h"
#include "simserver.h"
#include "wavfile.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <chrono>
#include <cmath>

namespace {
// Two pi to double precision, for the tone generator and the Goertzel coefficient.
constexpr double twoPi = 6.283185307179586;
// The dial every receiving test tunes to and every file station is placed on.
constexpr double dialHz = 14074000;

// Runs the Goertzel recurrence at hz over samples [from, to) and returns the squared magnitude
// divided by n squared; a sine of amplitude A comes out near A²/4, half its mean square of A²/2.
// The range must not be empty.
double tonePower(const std::vector<float>& x, size_t from, size_t to, double hz, double fs)
{
    const double k = 2.0 * std::cos(twoPi * hz / fs);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double n = static_cast<double>(to - from);
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

// The average of x² over [from, to); an empty range would divide by zero.
double meanSquare(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return sum / double(to - from);
}

// The strongest frequency between 200 and 3000 Hz, to 1 Hz.
double peakHz(const std::vector<float>& x, size_t from, size_t to)
{
    // A starting best power of -1 is below any squared magnitude, so the first frequency tried
    // always becomes the best.
    double best = 0, bestPower = -1;
    // 2801 frequencies at 1 Hz steps; on an exact tie the lower frequency is kept, since only a
    // strictly greater power replaces it.
    for (double hz = 200; hz <= 3000; hz += 1) {
        // The analysed audio is the receiver's output, so its rate is Demodulator::outputRate, not
        // the file's rate.
        const double p = tonePower(x, from, to, hz, Demodulator::outputRate);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

std::vector<float> tone(double hz, int rate, double seconds, float amplitude = 0.5f)
{
    // The length is rate times seconds rounded, for example 12000 × 0.1 = 1200 samples.
    std::vector<float> x(static_cast<size_t>(std::lround(rate * seconds)));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(twoPi * hz * double(i) / rate));
    return x;
}

QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    // Negative values wrap through quint16 into their two's-complement bytes: -32768 is written as
    // 0x8000.
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// Writes id, length and body, then one pad byte after an odd body as RIFF lays chunks out; the
// stated length never counts the pad. A nonzero statedLength overrides the real length, to build
// headers that disagree with their bodies. For example "abc" states 3 and takes 12 bytes.
QByteArray chunk(const QByteArray& id, const QByteArray& body, quint32 statedLength = 0)
{
    QByteArray c = id + le32(statedLength ? statedLength : quint32(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

QByteArray formatBody(int format, int channels, int rate, int bits)
{
    // The 16-byte format body: tag, channels, rate, byte rate, block align and bits; for 12000 Hz
    // mono 16-bit the byte rate is 24000 and the block align is 2.
    return le16(format) + le16(channels) + le32(quint32(rate)) + le32(quint32(rate * channels * bits / 8))
        + le16(channels * bits / 8) + le16(bits);
}

QByteArray riff(const QByteArray& chunks)
{
    // The RIFF size counts the four bytes of "WAVE" and the chunks after it.
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

QByteArray samples16(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += le16(v);
    return b;
}

QByteArray wavOf(const std::vector<float>& x, int rate)
{
    QByteArray data;
    for (float v : x)
        data += le16(qBound(-32768, int(std::lround(v * 32767)), 32767));
    return riff(chunk("fmt ", formatBody(1, 1, rate, 16)) + chunk("data", data));
}

// A receiver tuned to the dial in USB or LSB, on a quiet band with the station.
std::vector<float> receive(
    std::unique_ptr<Station> station, bool upper, double t0, double seconds, double clockFactor = 1.0)
{
    Band band(-200);
    band.addStation(std::move(station));
    SimReceiver rx(band, 7);
    rx.setFrequency(quint64(dialHz));
    rx.setMode(upper ? Demodulator::Usb : Demodulator::Lsb);
    // USB listens 100 to 3000 Hz above the dial and LSB the mirror image below it, so a station on
    // the other sideband falls outside the passband.
    rx.setFilter(upper ? 100 : -3000, upper ? 3000 : -100);
    rx.setAgc(0);
    rx.setClockFactor(clockFactor);
    // Audio starts at band time t0 in seconds, which places the window against the station's 15 s
    // loop.
    rx.startAudio(t0);
    std::vector<float> audio;
    // seconds × outputRate samples are produced in one call.
    rx.produceAudio(int(seconds * Demodulator::outputRate), audio);
    return audio;
}

using Sideband = FileStation::Sideband;
} // namespace

// Every test builds its own band, stations and receiver, or its own server process, so no state
// passes between them.
class TestFileStation : public QObject {
    Q_OBJECT

private slots:
    void wavFile_data();
    void wavFile();
    void option_data();
    void option();
    void playsTheFileAsSingleSideband_data();
    void playsTheFileAsSingleSideband();
    void powerIsTheFilesMeanPower();
    void noiseDensityEverywhere();
    void stallKeepsTheBandOnTime();
    void loopOver_data();
    void loopOver();
    void fileStartsWithEverySlot();
    void utcClockPutsBandTimeZeroOnASlotBoundary();
    void programRejectsBadArguments_data();
    void programRejectsBadArguments();
    void programPrintsTheTimeOrigin();
};

void TestFileStation::wavFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error");

    // Three samples, 0, 16384 and -32768, which read back as 0, 0.5 and -1 when divided by 32768.
    const QByteArray fmt = chunk("fmt ", formatBody(1, 1, 12000, 16));
    const QByteArray data = chunk("data", samples16({ 0, 16384, -32768 }));
    QTest::newRow("12 kHz mono") << riff(fmt + data) << 12000 << 3 << "";
    // The odd-length LIST and fact chunks each carry a pad byte, and the parser must step over
    // both to reach fmt and data.
    QTest::newRow("other chunks, odd length, padded")
        << riff(chunk("LIST", "abc") + fmt + chunk("fact", "x") + data) << 12000 << 3 << "";
    // An extensible format body: the size of the extension, 22, then valid bits, a channel mask
    // and a 16-byte subformat whose first two bytes are 1.
    QByteArray extensible
        = formatBody(0xFFFE, 1, 48000, 16) + le16(22) + le16(16) + le32(4) + le16(1) + QByteArray(14, '\0');
    QTest::newRow("extensible PCM") << riff(chunk("fmt ", extensible) + data) << 48000 << 3 << "";
    // A stated data length of 0xFFFFFFFF is taken as "to the end": the four samples that are
    // actually there are read.
    QTest::newRow("streamed: data longer than stated")
        << riff(fmt + "data" + le32(0xFFFFFFFF) + samples16({ 1, 2, 3, 4 })) << 12000 << 4 << "";
    // Five bytes are stated but only two whole samples fit, so the trailing "x" is dropped, not
    // read as half a sample.
    QTest::newRow("odd byte at the end") << riff(fmt + "data" + le32(5) + samples16({ 1, 2 }) + "x") << 12000 << 2
                                         << "";
    QTest::newRow("stereo") << riff(chunk("fmt ", formatBody(1, 2, 12000, 16)) + data) << 0 << 0
                            << "not 16-bit PCM mono (format 1, 16 bits, 2 channels)";
    QTest::newRow("8-bit") << riff(chunk("fmt ", formatBody(1, 1, 8000, 8)) + data) << 0 << 0
                           << "not 16-bit PCM mono (format 1, 8 bits, 1 channels)";
    QTest::newRow("float") << riff(chunk("fmt ", formatBody(3, 1, 8000, 16)) + data) << 0 << 0
                           << "not 16-bit PCM mono (format 3, 16 bits, 1 channels)";
    QTest::newRow("rate 0") << riff(chunk("fmt ", formatBody(1, 1, 0, 16)) + data) << 0 << 0
                            << "sample rate 0 Hz out of range (1000 to 384000)";
    QTest::newRow("no data") << riff(fmt) << 0 << 0 << "no data chunk";
    QTest::newRow("empty data") << riff(fmt + chunk("data", "")) << 0 << 0 << "no samples";
    QTest::newRow("data first") << riff(data + fmt) << 0 << 0 << "data before the format chunk";
    QTest::newRow("short format") << riff(chunk("fmt ", "abcd") + data) << 0 << 0 << "format chunk too short";
    // A chunk length far past the end stops the walk over the chunks, so no format chunk is found.
    QTest::newRow("chunk length past the end") << riff("LIST" + le32(0x7FFFFFFF) + "ab") << 0 << 0 << "no format chunk";
    // The length is given explicitly because the bytes hold embedded zeros.
    QTest::newRow("not RIFF") << QByteArray("RIFX\0\0\0\0WAVE", 12) << 0 << 0 << "not a RIFF/WAVE file";
    QTest::newRow("empty") << QByteArray() << 0 << 0 << "not a RIFF/WAVE file";
}

void TestFileStation::wavFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rate);
    QFETCH(int, count);
    QFETCH(QString, error);
    WavFile file;
    QString reason;
    // parse() succeeds exactly when no error is expected, and on success the reason stays empty.
    QCOMPARE(WavFile::parse(bytes, file, reason), error.isEmpty());
    QCOMPARE(reason, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(file.sampleRate, rate);
    QCOMPARE(int(file.samples.size()), count);
    // Exact sample values are checked only for the rows with the three samples above.
    if (count == 3)
        QCOMPARE(file.samples, (std::vector<float> { 0.0f, 0.5f, -1.0f }));
}

void TestFileStation::option_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("dial");
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("power");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<QString>("error");

    // Power and sideband default to -73 dBm and the upper sideband when left out.
    QTest::newRow("dial and file") << "14074000,ft8.wav" << 14074000.0 << "ft8.wav" << -73.0 << true << "";
    // Only commas separate fields, so a path with slashes and a space passes whole.
    QTest::newRow("power") << "7074000,/tmp/a b.wav,-50.5" << 7074000.0 << "/tmp/a b.wav" << -50.5 << true << "";
    QTest::newRow("lsb") << "3573000,x.wav,-90,LSB" << 3573000.0 << "x.wav" << -90.0 << false << "";
    // The sideband word is matched without regard to case.
    QTest::newRow("usb") << "3573000,x.wav,-90,usb" << 3573000.0 << "x.wav" << -90.0 << true << "";
    const QString usage = "needs <dial Hz>,<file.wav>[,<power dBm>[,usb|lsb]]";
    const QString dialError = "the dial frequency needs a number of Hz above 0 and up to 1000000000";
    QTest::newRow("no file") << "14074000" << 0.0 << "" << 0.0 << true << usage;
    QTest::newRow("too many fields") << "1,a.wav,-50,usb,x" << 0.0 << "" << 0.0 << true << usage;
    QTest::newRow("empty file") << "14074000," << 0.0 << "" << 0.0 << true
                                << "a WAV file is needed after the dial frequency";
    QTest::newRow("dial not a number") << "14.074MHz,a.wav" << 0.0 << "" << 0.0 << true << dialError;
    QTest::newRow("dial 0") << "0,a.wav" << 0.0 << "" << 0.0 << true << dialError;
    QTest::newRow("dial negative") << "-7000000,a.wav" << 0.0 << "" << 0.0 << true << dialError;
    // "2e9" reads as a number but lies above the 1 GHz bound; "nan" in the next row fails the
    // range check too.
    QTest::newRow("dial above 1 GHz") << "2e9,a.wav" << 0.0 << "" << 0.0 << true << dialError;
    QTest::newRow("dial nan") << "nan,a.wav" << 0.0 << "" << 0.0 << true << dialError;
    QTest::newRow("power not a number") << "1,a.wav,loud" << 0.0 << "" << 0.0 << true
                                        << "the power needs a number of dBm from -200 to 30";
    QTest::newRow("power too high") << "1,a.wav,40" << 0.0 << "" << 0.0 << true
                                    << "the power needs a number of dBm from -200 to 30";
    QTest::newRow("sideband") << "1,a.wav,-50,am" << 0.0 << "" << 0.0 << true << "the sideband needs usb or lsb";
}

void TestFileStation::option()
{
    QFETCH(QString, text);
    QFETCH(double, dial);
    QFETCH(QString, path);
    QFETCH(double, power);
    QFETCH(bool, upper);
    QFETCH(QString, error);
    AudioStationOption option;
    QString reason;
    QCOMPARE(AudioStationOption::parse(text, option, reason), error.isEmpty());
    QCOMPARE(reason, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(option.dialHz, dial);
    QCOMPARE(option.path, path);
    QCOMPARE(option.powerDbm, power);
    QCOMPARE(option.upperSideband, upper);
}

void TestFileStation::playsTheFileAsSingleSideband_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("upperStation");
    QTest::addColumn<bool>("upperReceiver");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<double>("clockFactor");

    // Each row gives the file's rate, the station's and receiver's sidebands, whether the tone
    // must be heard, and the server clock factor.
    QTest::newRow("USB heard in USB") << 12000 << true << true << true << 1.0;
    QTest::newRow("LSB heard in LSB") << 12000 << false << false << true << 1.0;
    QTest::newRow("USB not heard in LSB") << 12000 << true << false << false << 1.0;
    QTest::newRow("LSB not heard in USB") << 12000 << false << true << false << 1.0;
    QTest::newRow("8 kHz file") << 8000 << true << true << true << 1.0;
    QTest::newRow("44.1 kHz file") << 44100 << true << true << true << 1.0;
    // on a server clock 2.5 % fast, 8000 samples hold less than a second of the tone
    QTest::newRow("server clock 2.5 % fast") << 12000 << true << true << true << 1.025;
}

void TestFileStation::playsTheFileAsSingleSideband()
{
    QFETCH(int, rate);
    QFETCH(bool, upperStation);
    QFETCH(bool, upperReceiver);
    QFETCH(bool, heard);
    QFETCH(double, clockFactor);
    // A 2 s, 2500 Hz tone at -73 dBm, heard for 1.5 s from band time 100 s.
    const auto audio = receive(std::make_unique<FileStation>("f", dialHz, -73,
                                   upperStation ? Sideband::Upper : Sideband::Lower, tone(2500, rate, 2), rate),
        upperReceiver, 100.0, 1.5, clockFactor);
    // The first 2000 output samples are left out, so the filter's rise does not count.
    const size_t from = 2000, to = audio.size();
    const double level = meanSquare(audio, from, to);
    if (!heard) {
        // The reference is the same station on the receiver's own sideband; the wrong sideband
        // must come out at least 30 dB below it.
        const double opposite
            = meanSquare(receive(std::make_unique<FileStation>("f", dialHz, -73,
                                     upperReceiver ? Sideband::Upper : Sideband::Lower, tone(2500, rate, 2), rate),
                             upperReceiver, 100.0, 1.5),
                from, to);
        QVERIFY2(level < 1e-3 * opposite, qPrintable(QString("%1 against %2").arg(level).arg(opposite)));
        return;
    }
    // With the clock 2.5 % fast the tone shows up at 2500 / 1.025 ≈ 2439.02 Hz, so the peak is
    // expected at 2439 Hz.
    const double inSamples = 2500 / clockFactor;
    QCOMPARE(peakHz(audio, from, to), std::round(inSamples));
    // a pure tone: nearly all the power at 2500 Hz (a sine's power is twice its Goertzel power here)
    const double wanted = 2 * tonePower(audio, from, to, inSamples, Demodulator::outputRate);
    // At least 90 % of the audio's power must lie in that one frequency.
    QVERIFY2(wanted > 0.9 * level, qPrintable(QString("%1 of %2").arg(wanted).arg(level)));
}

void TestFileStation::powerIsTheFilesMeanPower()
{
    // The same file quiet or loud: the power given is its mean power.
    for (float amplitude : { 0.01f, 0.9f }) {
        // Both amplitudes, 0.01 and 0.9, must read as -60 dBm within 1 dB, so the station scales
        // the file to the power given instead of passing its level through.
        Band band(-200);
        band.addStation(
            std::make_unique<FileStation>("f", dialHz, -60, Sideband::Upper, tone(1200, 12000, 1, amplitude), 12000));
        SimReceiver rx(band, 3);
        rx.setFrequency(quint64(dialHz));
        rx.setMode(Demodulator::Usb);
        rx.setFilter(100, 3000);
        std::vector<float> audio;
        rx.produceAudio(4000, audio);
        // The signal strength is read only after 8000 samples of audio.
        rx.produceAudio(4000, audio);
        QVERIFY2(std::abs(rx.rssi() + 60) < 1.0, qPrintable(QString::number(rx.rssi())));
    }
}

void TestFileStation::noiseDensityEverywhere()
{
    // The built-in band with --noise-dbm-hz -120: that density on both bands and between them.
    Band band;
    // One density set on the band holds on 7.1, 10.1 and 14.2 MHz alike.
    band.setNoiseDensity(-120);
    for (double hz : { 7.1e6, 10.1e6, 14.2e6 })
        QCOMPARE(band.noiseDensity(hz), -120.0);
    SimReceiver rx(band, 5);
    rx.setFrequency(7140000); // no station within a passband of it
    rx.setMode(Demodulator::Usb);
    rx.setFilter(300, 3000);
    std::vector<float> audio;
    rx.produceAudio(4000, audio);
    rx.produceAudio(4000, audio);
    // Noise over the 300 to 3000 Hz passband: -120 + 10·log10(2700) ≈ -85.7 dBm, checked within
    // 1.5 dB.
    const double expected = -120 + 10 * std::log10(2700.0);
    QVERIFY2(std::abs(rx.rssi() - expected) < 1.5, qPrintable(QString("%1 against %2").arg(rx.rssi()).arg(expected)));
}

// A slot whose first half is 1200 Hz and second half 2400 Hz: one second
// heard, seven skipped (a stalled server), and the next second heard is the
// one the band is at, 2400 Hz, not where the audio stopped.
void TestFileStation::stallKeepsTheBandOnTime()
{
    // A 15 s file on a 15 s loop: 7.5 s of 1200 Hz, then 7.5 s of 2400 Hz.
    std::vector<float> file = tone(1200, 12000, 7.5);
    const std::vector<float> second = tone(2400, 12000, 7.5);
    file.insert(file.end(), second.begin(), second.end());
    Band band(-200);
    band.addStation(std::make_unique<FileStation>("f", dialHz, -60, Sideband::Upper, file, 12000, 15));
    SimReceiver rx(band, 7);
    rx.setFrequency(quint64(dialHz));
    rx.setMode(Demodulator::Usb);
    rx.setFilter(100, 3000);
    rx.setAgc(0);
    rx.startAudio(0);
    std::vector<float> audio;
    // Band time 0 to 1 s lies in the first half, so 1200 Hz is heard.
    rx.produceAudio(Demodulator::outputRate, audio);
    QCOMPARE(peakHz(audio, 2000, audio.size()), 1200.0);
    // Skipping seven seconds moves band time on to 8 s, so the next second lies in the 2400 Hz
    // half.
    rx.skipAudio(7 * Demodulator::outputRate);
    audio.clear();
    rx.produceAudio(Demodulator::outputRate, audio);
    QCOMPARE(peakHz(audio, 2000, audio.size()), 2400.0);
}

void TestFileStation::loopOver_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("loop");
    // The loop is the file's length rounded up to whole 15 s slots, at least one: 15.01 s needs 30
    // s, and an empty file still gets 15 s.
    QTest::newRow("one slot exactly") << 15.0 << 15.0;
    QTest::newRow("short file") << 1.0 << 15.0;
    QTest::newRow("just over a slot") << 15.01 << 30.0;
    QTest::newRow("two slots") << 30.0 << 30.0;
    QTest::newRow("empty") << 0.0 << 15.0;
}

void TestFileStation::loopOver()
{
    QFETCH(double, seconds);
    QFETCH(double, loop);
    QCOMPARE(FileStation::loopOver(seconds, 15.0), loop);
}

void TestFileStation::fileStartsWithEverySlot()
{
    // A 1 s tone on a 15 s loop: heard from each multiple of 15 s of band
    // time for one second, silent in between.
    auto owned = std::make_unique<FileStation>("f", dialHz, -60, Sideband::Upper, tone(1500, 12000, 1.0), 12000, 15.0);
    QCOMPARE(owned->loopSeconds(), 15.0);
    QCOMPARE(owned->fileSeconds(), 1.0);
    // From 0.5 s before the slot at 45 s to 2 s after it, in 0.25 s windows.
    const auto audio = receive(std::move(owned), true, 44.5, 2.5);
    // Quarter-second windows; a last partial window is left out, giving ten windows over 2.5 s.
    const size_t window = Demodulator::outputRate / 4;
    QVector<double> levels;
    for (size_t from = 0; from + window <= audio.size(); from += window)
        levels << meanSquare(audio, from, from + window);
    // The loudest window is the reference the others are measured against.
    const double loud = *std::max_element(levels.begin(), levels.end());
    QVERIFY(loud > 0);
    // windows 0-1: before the slot; 3-5: inside the burst; 8-9: after it
    // (window 2 starts with the filter's rise, 6-7 hold its decay)
    for (int i : { 0, 1, 8, 9 })
        QVERIFY2(levels[i] < 1e-4 * loud, qPrintable(QString("window %1: %2 of %3").arg(i).arg(levels[i]).arg(loud)));
    for (int i : { 3, 4, 5 })
        QVERIFY2(levels[i] > 0.5 * loud, qPrintable(QString("window %1: %2 of %3").arg(i).arg(levels[i]).arg(loud)));
}

void TestFileStation::utcClockPutsBandTimeZeroOnASlotBoundary()
{
    SimServer::Options options;
    options.utcClock = true;
    SimServer server(options);
    const double utcSeconds = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // The position inside the current 15 s UTC slot, for example 7.3 at seven and three tenths of
    // a second past a slot.
    const double intoSlot = std::fmod(utcSeconds, 15.0);
    double difference = std::abs(server.band().timeAtClockStart() - intoSlot);
    // A value just below 15 and one just above 0 sit on either side of one boundary, so the
    // distance wraps: 14.98 against 0.01 counts as 0.03.
    difference = std::min(difference, 15.0 - difference); // across a boundary
    QVERIFY2(difference < 0.05, qPrintable(QString::number(difference)));
    const QRegularExpressionMatch origin
        = QRegularExpression("^utc-clock origin=(\\S+)$").match(server.timeOriginLine());
    QVERIFY2(origin.hasMatch(), qPrintable(server.timeOriginLine()));
    const QDateTime at = QDateTime::fromString(origin.captured(1), Qt::ISODateWithMs);
    QVERIFY(at.isValid());
    // The printed origin is itself a slot boundary, a whole multiple of 15 s since the epoch.
    QCOMPARE(at.toMSecsSinceEpoch() % 15000, 0);
    // Origin plus the band time at clock start gives the UTC time now, within 50 ms.
    QVERIFY(std::abs(at.toMSecsSinceEpoch() / 1000.0 + server.band().timeAtClockStart() - utcSeconds) < 0.05);

    // Without the UTC clock, band time starts at 0 and no origin line is printed.
    SimServer local { SimServer::Options() };
    QCOMPARE(local.band().timeAtClockStart(), 0.0);
    QCOMPARE(local.timeOriginLine(), QString());
}

void TestFileStation::programRejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Each row holds the extra arguments and a piece of text that standard error must contain.
    QTest::newRow("missing file") << QStringList { "--audio-station", "14074000,/nonexistent/ft8.wav" }
                                  << "--audio-station 14074000,/nonexistent/ft8.wav: /nonexistent/ft8.wav: No such "
                                     "file or directory";
    // "@self" is replaced by the simulator's own binary, a file that exists but is not a WAV file.
    QTest::newRow("not a WAV") << QStringList { "--audio-station", "14074000,@self" } << "not a RIFF/WAVE file";
    QTest::newRow("bad sideband") << QStringList { "--audio-station", "14074000,a.wav,-50,fm" }
                                  << "the sideband needs usb or lsb";
    // "@tone" is replaced by a valid WAV file, so only the second station's error is left to
    // report.
    QTest::newRow("second station bad") << QStringList { "--audio-station", "14074000,@tone", "--audio-station",
        "7074000" } << "--audio-station 7074000: needs <dial Hz>";
    QTest::newRow("noise") << QStringList { "--noise-dbm-hz", "-20" }
                           << "--noise-dbm-hz needs a number of dBm/Hz from -200 to -60";
}

void TestFileStation::programRejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QFile tone(dir.filePath("tone.wav"));
    QVERIFY(tone.open(QIODevice::WriteOnly));
    // A 0.1 s, 1000 Hz tone at 12 kHz, written into the temporary directory.
    tone.write(wavOf(::tone(1000, 12000, 0.1), 12000));
    tone.close();
    // The binary is found under the directory named by ORVO_BINARY_DIR.
    const QString program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/tools/orvo-simserver";
    arguments.replaceInStrings("@self", program);
    arguments.replaceInStrings("@tone", tone.fileName());
    QProcess process;
    // The bad arguments come after a fixed set of port and address options, so only they can cause
    // the failure.
    process.start(program,
        QStringList { "--native-port", "0", "--qtradio-port", "0", "--http-port", "0", "--address", "127.0.0.1" }
            + arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Bad arguments end the program normally with exit code 2, and nothing is written to standard
    // output.
    QCOMPARE(process.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestFileStation::programPrintsTheTimeOrigin()
{
    QTemporaryDir dir;
    QFile tone(dir.filePath("tone.wav"));
    QVERIFY(tone.open(QIODevice::WriteOnly));
    // A 15 s tone, exactly one slot long.
    tone.write(wavOf(::tone(1000, 12000, 15), 12000));
    tone.close();
    QProcess process;
    process.start(qEnvironmentVariable("ORVO_BINARY_DIR") + "/tools/orvo-simserver",
        { "--native-port", "0", "--qtradio-port", "0", "--http-port", "0", "--address", "127.0.0.1", "--utc-clock",
            "--noise-dbm-hz", "-150", "--audio-station", "14074000," + tone.fileName() + ",-50,lsb" });
    QByteArray out;
    // Output is gathered until the origin line, which ends in "Z\n", has arrived, or until the
    // process has exited.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += process.readAllStandardOutput()).contains("Z\n") || process.state() == QProcess::NotRunning, 10000);
    // the ports first, then the origin
    const QRegularExpressionMatch origin
        = QRegularExpression("^listening [^\n]*\nutc-clock origin=(\\S+)\n$").match(QString::fromLocal8Bit(out));
    QVERIFY2(origin.hasMatch(), out.constData());
    const qint64 ms = QDateTime::fromString(origin.captured(1), Qt::ISODateWithMs).toMSecsSinceEpoch();
    QCOMPARE(ms % 15000, 0);
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - ms;
    // The origin lies at most one slot before start-up, plus up to 10 s for the program to start.
    QVERIFY2(age >= 0 && age < 15000 + 10000, qPrintable(QString::number(age)));
    // The server keeps running until it is stopped, so it is terminated and waited for.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestFileStation)
#include "tst_filestation.moc"
