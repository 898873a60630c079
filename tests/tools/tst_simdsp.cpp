/*
 * Tests the simulator's signal-processing parts directly, with no server process. Most tests build
 * a Band with a noise floor and one station, tune a SimReceiver to it, and measure what comes out.
 * The A-law and Morse tests call their classes directly instead. Audio is judged by rms and by a
 * Goertzel tone power, and both start at a settle index so the filters' start-up transient is left
 * out. Spectrum frames hold one byte per bin, and a smaller byte means a stronger bin: a -60 dBm
 * carrier reads 60.
 */
#include "alawencoder.h"
#include "band.h"
#include "carrierstation.h"
#include "demodulator.h"
#include "morsecode.h"
#include "simreceiver.h"
#include "voicestation.h"
#include "wire/alaw.h"

#include <QtTest>
#include <cmath>

namespace {
constexpr double twoPi = 6.283185307179586;

// Power of one frequency in a block (Goertzel), per sample.
double tonePower(const std::vector<float>& x, size_t from, double hz, double fs)
{
    // Goertzel recurrence s = x + k·s1 − s2 with k = 2cos(2πf/fs). The frequency need not fall on
    // a DFT bin.
    const double k = 2.0 * std::cos(twoPi * hz / fs);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < x.size(); ++i) {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double n = static_cast<double>(x.size() - from);
    // The squared DFT magnitude at hz, divided by n². A sine of amplitude A at exactly hz gives
    // about (A·n/2)²/n² = A²/4. That is half its rms², so a pure tone scores about 0.5·level²
    // against the thresholds below.
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

double rms(const std::vector<float>& x, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    // Root mean square of the samples from index from to the end.
    return std::sqrt(sum / (x.size() - from));
}
} // namespace

// Each private slot is one test. A slot ending in _data adds named rows of columns, and the slot
// of the same name reads each row with QFETCH.
class TestSimDsp : public QObject {
    Q_OBJECT

private slots:
    void alawEncoderInvertsDecoder();
    void morseTiming_data();
    void morseTiming();
    void spectrumCalibration_data();
    void spectrumCalibration();
    void demodulatorSelectsPassband_data();
    void demodulatorSelectsPassband();
    void rssiFollowsPassbandAndGain();
    void agcLevelsWithoutClipping_data();
    void agcLevelsWithoutClipping();
    void clockErrorKeepsRealPitch_data();
    void clockErrorKeepsRealPitch();
};

void TestSimDsp::alawEncoderInvertsDecoder()
{
    // Every one of the 256 codes must survive decode then encode unchanged.
    for (int code = 0; code < 256; ++code)
        QCOMPARE(int(AlawEncoder::encode(alawDecode(uint8_t(code)))), code);
    // any sample comes back within half a quantisation step of its segment
    for (int s = -32768; s <= 32767; s += 7) {
        const int back = alawDecode(AlawEncoder::encode(int16_t(s)));
        const int magnitude = std::abs(s);
        // The allowed error grows with the segment. For s = 1000, log2 is 9.97, which truncates to
        // 9, so step = 1 << 5 = 32. Anything below 512 allows 16.
        const int step = magnitude < 512 ? 16 : (1 << (int(std::log2(magnitude)) - 4));
        QVERIFY2(std::abs(back - s) <= step, qPrintable(QString("%1 -> %2").arg(s).arg(back)));
    }
    QByteArray block;
    const float samples[] = { 2.0f, -2.0f, 0.0f };
    AlawEncoder::encodeBlock(samples, 3, block);
    QCOMPARE(block.size(), 3);
    // Floats beyond ±1 decode to A-law's largest magnitude, 32256, with their sign. Zero decodes
    // to its smallest magnitude, 8, whichever sign bit it gets.
    QCOMPARE(int(alawDecode(uint8_t(block[0]))), 32256);
    QCOMPARE(int(alawDecode(uint8_t(block[1]))), -32256);
    QCOMPARE(std::abs(alawDecode(uint8_t(block[2]))), 8);
}

void TestSimDsp::morseTiming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("elements");
    // the standard word PARIS is 50 units with its word gap
    QTest::newRow("PARIS") << "PARIS" << 50 << 14;
    // Leading spaces add nothing and lower case is accepted. Each E is a one-unit dot followed by
    // a 7-unit word gap.
    QTest::newRow("lower case and spaces") << "  e e " << 1 + 7 + 1 + 7 << 2;
    // S is 5 units and O is 11, so 5+3+11+3+5 = 27 with letter gaps, plus the trailing word gap.
    QTest::newRow("SOS") << "SOS" << 27 + 7 << 9;
    // The unknown # adds no gap of its own: the two Es are still one 3-unit letter gap apart.
    QTest::newRow("unknown characters skipped") << "E#E" << 1 + 3 + 1 + 7 << 2;
    QTest::newRow("empty") << "" << 0 << 0;
}

void TestSimDsp::morseTiming()
{
    QFETCH(QString, text);
    QFETCH(int, units);
    QFETCH(int, elements);
    const MorseCode code(text);
    QCOMPARE(code.lengthUnits(), units);
    // The unit count includes the trailing word gap, as the rows above show.
    QCOMPARE(int(code.elements().size()), elements);
}

void TestSimDsp::spectrumCalibration_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("loOffset"); // the spectrum is centred on the tuned frequency minus this
    QTest::newRow("192k 256") << 192000 << 256 << -30000.0 << 0;
    // At 187.5 Hz a bin, 45050 Hz is 240.27 bins, so the carrier lies between bins and must round
    // to bin 240.
    QTest::newRow("192k 1024 between bins") << 192000 << 1024 << 45050.0 << 0;
    QTest::newRow("192k 4096") << 192000 << 4096 << -93750.0 << 0;
    QTest::newRow("16k 512") << 16000 << 512 << 2500.0 << 0;
    QTest::newRow("16k 2048") << 16000 << 2048 << -7000.0 << 0;
    // (3000 + 9000)·4096/192000 = 256, so the carrier is expected in bin 2048 + 256 = 2304.
    QTest::newRow("192k 4096, LO offset 9000") << 192000 << 4096 << 3000.0 << 9000;
    QTest::newRow("192k 1024, LO offset -9000") << 192000 << 1024 << -45000.0 << -9000;
    // (1000 + 1001)·2048/16000 = 256.13 rounds to 256, giving bin 1024 + 256 = 1280.
    QTest::newRow("16k 2048, odd LO offset") << 16000 << 2048 << 1000.0 << 1001;
}

void TestSimDsp::spectrumCalibration()
{
    QFETCH(int, rate);
    QFETCH(int, size);
    QFETCH(double, offset);
    QFETCH(int, loOffset);
    // The noise is a density in dB per Hz. The floor check below scales it by bandwidth.
    const double noise = -150;
    Band band(noise);
    band.addStation(std::make_unique<CarrierStation>("c", 10e6 + offset, -60));
    SimReceiver rx(band, 1);
    rx.setFrequency(10000000);
    rx.setSpectrumRate(rate);
    rx.setSpectrumSize(size);
    rx.setSpectrumOffset(loOffset);
    const QByteArray frame = rx.spectrumFrame(100.0);
    QCOMPARE(frame.size(), size);

    // The bin follows from the centre bin plus the offset, which includes the LO offset, in bin
    // widths. For "192k 256": −30000·256/192000 = −40, so the expected bin is 128 − 40 = 88.
    const int expected = size / 2 + int(std::lround((offset + loOffset) * size / rate));
    QCOMPARE(rx.binOf(10e6 + offset), expected);
    // Bytes are negated dB, so the smallest byte marks the strongest bin.
    int best = 0;
    for (int i = 1; i < size; ++i)
        if (uint8_t(frame[i]) < uint8_t(frame[best]))
            best = i;
    QCOMPARE(best, expected);
    // a sine of -60 dBm reads 60 whether or not it sits in the middle of a bin
    QVERIFY(std::abs(int(uint8_t(frame[best])) - 60) <= 1);
    // the noise floor is the density over the window's noise bandwidth (2 bins)
    std::vector<int> bytes;
    for (char c : frame)
        bytes.push_back(uint8_t(c));
    // The median leaves out the carrier's few bins and gives the floor.
    std::nth_element(bytes.begin(), bytes.begin() + size / 2, bytes.end());
    // For 192000/1024 the bins are 187.5 Hz. Two bins are 375 Hz, and 10·log10(375) is 25.7, so
    // the floor is −124.3 dB and the median byte should be near 124.
    const double floorDb = noise + 10 * std::log10(2.0 * rate / size);
    QVERIFY2(std::abs(-bytes[size / 2] - floorDb) <= 3.5,
        qPrintable(QString("median %1, expected %2").arg(-bytes[size / 2]).arg(floorDb)));
}

void TestSimDsp::demodulatorSelectsPassband_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<double>("carrierOffset");
    QTest::addColumn<double>("expectedTone"); // 0: nothing should come through

    QTest::newRow("USB hears above") << int(Demodulator::Usb) << 300 << 3000 << 1000.0 << 1000.0;
    QTest::newRow("USB rejects below") << int(Demodulator::Usb) << 300 << 3000 << -1000.0 << 0.0;
    QTest::newRow("LSB hears below") << int(Demodulator::Lsb) << -3000 << -300 << -1000.0 << 1000.0;
    QTest::newRow("LSB rejects above") << int(Demodulator::Lsb) << -3000 << -300 << 1000.0 << 0.0;
    QTest::newRow("DSB hears both") << int(Demodulator::Dsb) << -3000 << 3000 << -1500.0 << 1500.0;
    // With a Cwl filter of ±150 Hz, a carrier on the tuned frequency should play at cwPitchHz. A
    // carrier 600 Hz away lies outside that filter.
    QTest::newRow("CW pitch") << int(Demodulator::Cwl) << -150 << 150 << 0.0 << Demodulator::cwPitchHz;
    QTest::newRow("CW narrow filter") << int(Demodulator::Cwl) << -150 << 150 << 600.0 << 0.0;
}

void TestSimDsp::demodulatorSelectsPassband()
{
    QFETCH(int, mode);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(double, carrierOffset);
    QFETCH(double, expectedTone);
    // The noise floor is far below the carrier, so the rms measures the carrier alone.
    Band band(-170);
    band.addStation(std::make_unique<CarrierStation>("c", 10e6 + carrierOffset, -73));
    SimReceiver rx(band, 2);
    rx.setFrequency(10000000);
    rx.setMode(mode);
    rx.setFilter(low, high);
    rx.setAgc(0); // fixed gain: a rejected signal stays quiet
    std::vector<float> audio;
    rx.produceAudio(8000, audio);
    const size_t settle = 2000;
    const double level = rms(audio, settle);
    if (expectedTone == 0) {
        QVERIFY2(level < 0.01, qPrintable(QString("leak %1").arg(level)));
        return;
    }
    QVERIFY2(level > 0.1, qPrintable(QString("level %1").arg(level)));
    const double wanted = tonePower(audio, settle, expectedTone, Demodulator::outputRate);
    // a pure tone: nearly all power at that frequency (sine power is rms^2)
    QVERIFY2(wanted > 0.2 * level * level, qPrintable(QString("%1 of %2").arg(wanted).arg(level * level)));
}

void TestSimDsp::rssiFollowsPassbandAndGain()
{
    Band band(-140);
    band.addStation(std::make_unique<CarrierStation>("c", 10001000, -70));
    SimReceiver rx(band, 3);
    rx.setMode(Demodulator::Usb);
    rx.setFilter(300, 3000);
    std::vector<float> audio;

    rx.setFrequency(9990000);
    rx.produceAudio(4000, audio);
    // The carrier is 11 kHz above the tuned frequency, outside the 300–3000 Hz passband. Only
    // noise over 2700 Hz counts: −140 + 34.3 = −105.7 dB.
    const double noiseOnly = -140 + 10 * std::log10(2700.0);
    QVERIFY2(std::abs(rx.rssi() - noiseOnly) < 1.5, qPrintable(QString::number(rx.rssi())));

    rx.setFrequency(10000000);
    rx.produceAudio(4000, audio);
    // Tuned 1 kHz below, the carrier falls inside the USB passband and the reading is its own −70
    // dBm.
    QVERIFY2(std::abs(rx.rssi() + 70) < 1.0, qPrintable(QString::number(rx.rssi())));

    rx.setGain(-20);
    // the first block still holds the filter's memory of the stronger signal
    rx.produceAudio(4000, audio);
    rx.produceAudio(4000, audio);
    // Once the filter settles, the reported strength drops by the full 20 dB of gain.
    QVERIFY2(std::abs(rx.rssi() + 90) < 1.0, qPrintable(QString::number(rx.rssi())));
}

void TestSimDsp::clockErrorKeepsRealPitch_data()
{
    QTest::addColumn<double>("factor");
    QTest::newRow("true clock") << 1.0;
    QTest::newRow("3.3 % slow") << 1 / 1.033;
    QTest::newRow("3.3 % fast") << 1.033;
}

void TestSimDsp::clockErrorKeepsRealPitch()
{
    // A carrier 1 kHz inside the passband is a 1 kHz tone in real time: on a
    // clock that runs fast, 8000 samples hold less than a second of it.
    QFETCH(double, factor);
    Band band(-170);
    band.addStation(std::make_unique<CarrierStation>("c", 10001000, -73));
    SimReceiver rx(band, 4);
    rx.setFrequency(10000000);
    rx.setMode(Demodulator::Usb);
    rx.setFilter(300, 3000);
    rx.setClockFactor(factor);
    std::vector<float> audio;
    rx.produceAudio(16000, audio);
    const size_t settle = 2000;
    const double level = rms(audio, settle);
    // The tone's frequency in output samples. With factor 1.033 a 1000 Hz tone appears at 968.1
    // Hz, and with 1/1.033 it appears at 1033 Hz.
    const double inSamples = 1000.0 / factor;
    const double wanted = tonePower(audio, settle, inSamples, Demodulator::outputRate);
    QVERIFY2(wanted > 0.3 * level * level, qPrintable(QString("%1 of %2").arg(wanted).arg(level * level)));
    if (factor != 1.0) {
        const double nominal = tonePower(audio, settle, 1000.0, Demodulator::outputRate);
        // With a wrong clock, the nominal 1000 Hz must hold almost no power, so the shift is real
        // and not leakage.
        QVERIFY2(nominal < 0.03 * level * level, qPrintable(QString("%1 of %2").arg(nominal).arg(level * level)));
    }
}

void TestSimDsp::agcLevelsWithoutClipping_data()
{
    QTest::addColumn<bool>("voice");
    QTest::addColumn<double>("power");
    QTest::newRow("weak carrier") << false << -95.0;
    QTest::newRow("S9 carrier") << false << -73.0;
    QTest::newRow("very strong carrier") << false << -30.0;
    QTest::newRow("S9 voice") << true << -73.0;
    QTest::newRow("very strong voice") << true << -30.0;
}

void TestSimDsp::agcLevelsWithoutClipping()
{
    QFETCH(bool, voice);
    QFETCH(double, power);
    Band band(-150);
    if (voice)
        band.addStation(
            std::make_unique<VoiceStation>("v", 10000000, power, VoiceStation::Sideband::Upper, 120, 0, 10));
    else
        band.addStation(std::make_unique<CarrierStation>("c", 10001000, power));
    SimReceiver rx(band, 4);
    rx.setFrequency(10000000);
    rx.setMode(Demodulator::Usb);
    rx.setFilter(300, 3000);
    rx.setAgc(2);
    std::vector<float> audio;
    for (int block = 0; block < 60; ++block) // 3 s in the server's 50 ms blocks
        rx.produceAudio(400, audio);
    // At 400 samples a 50 ms block, this skips the first second, 20 blocks, while the AGC settles.
    const size_t settle = 8000;
    float peak = 0;
    for (size_t i = settle; i < audio.size(); ++i)
        peak = std::max(peak, std::abs(audio[i]));
    // syllable and key-down onsets are limited before they clip
    QVERIFY2(peak < 0.9f, qPrintable(QString("peak %1").arg(peak)));
    // signals 65 dB apart play at much the same level
    const double level = rms(audio, settle);
    // This one rms band has to hold for every row, from −95 dBm up to −30 dBm.
    QVERIFY2(level > 0.04 && level < 0.25, qPrintable(QString("rms %1").arg(level)));
}

// The macro expands to a main() that runs the slots without a GUI application. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSimDsp)
#include "tst_simdsp.moc"
