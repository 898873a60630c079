#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "display/autorange.h"

namespace {

using Frame = std::vector<uchar>;

// Band noise as a server's spectrum shows it: each bin a few dB around the
// floor (byte = -level), a carrier of a few bins, and the outer eighths
// falling off like the server's filters.
struct Band {
    double noiseDb = -100;
    double spreadDb = 3;
    double carrierDb = 0; // 0: none
    int bins = 1024;
};

Frame makeFrame(const Band& band, std::minstd_rand& random)
{
    std::normal_distribution<double> wobble(0.0, band.spreadDb);
    Frame frame(band.bins);
    const int edge = band.bins / 8;
    for (int i = 0; i < band.bins; ++i) {
        double level = band.noiseDb + wobble(random);
        // Roll-off: down to 40 dB below the noise at the outermost bin.
        const int fromEdge = std::min(i, band.bins - 1 - i);
        if (fromEdge < edge)
            level -= 40.0 * (edge - fromEdge) / edge;
        frame[i] = static_cast<uchar>(std::clamp(-std::lround(level), 0L, 255L));
    }
    if (band.carrierDb != 0)
        for (int i = band.bins / 3; i < band.bins / 3 + 3; ++i)
            frame[i] = static_cast<uchar>(-band.carrierDb);
    return frame;
}

double positionOf(double level, const AutoRange::Range& range)
{
    return (level - range.min) / double(range.max - range.min);
}

struct Run {
    AutoRange::Range last;
    int changes = 0;
    int largestStep = 0;
};

// Frames every 100 ms from startMs to endMs.
Run feed(AutoRange& range, const Band& band, qint64 startMs, qint64 endMs, std::minstd_rand& random)
{
    Run run;
    run.last = range.range();
    for (qint64 t = startMs; t < endMs; t += 100) {
        const Frame frame = makeFrame(band, random);
        if (range.addFrame(frame.data(), int(frame.size()), t)) {
            const AutoRange::Range now = range.range();
            ++run.changes;
            run.largestStep
                = std::max({ run.largestStep, std::abs(now.min - run.last.min), std::abs(now.max - run.last.max) });
            run.last = now;
        }
    }
    return run;
}

} // namespace

class TestAutoRange : public QObject {
    Q_OBJECT

private slots:
    void measureLeavesTheEdgesOut_data();
    void measureLeavesTheEdgesOut();
    void tooShortFrameSaysNothing();
    void targetPlacesNoiseLowAndCarrierHigh_data();
    void targetPlacesNoiseLowAndCarrierHigh();
    void settlesOnNoiseWithinSeconds_data();
    void settlesOnNoiseWithinSeconds();
    void steadyBandNeverFlickers();
    void followsAnAttenuatorInBoundedSteps();
    void restartFollowsAtOnce();
};

void TestAutoRange::measureLeavesTheEdgesOut_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<double>("floor");
    QTest::addColumn<double>("median");
    QTest::addColumn<double>("strongest");

    // 80 bins: 10 in each outer eighth, 60 in the middle.
    const auto build = [](uchar edge, uchar middle, uchar fill = 0, int fillBins = 0) {
        QByteArray frame(80, char(middle));
        for (int i = 0; i < 10; ++i) {
            frame[i] = char(edge);
            frame[79 - i] = char(edge);
        }
        for (int i = 0; i < fillBins; ++i)
            frame[79 - i] = char(fill);
        return frame;
    };
    QTest::newRow("flat") << build(100, 100) << -100.0 << -100.0 << -100.0;
    // The filter's edges count neither as floor nor as signal.
    QTest::newRow("weak edges") << build(200, 100) << -100.0 << -100.0 << -100.0;
    QTest::newRow("bright edges") << build(10, 100) << -100.0 << -100.0 << -100.0;
    // A server's unmeasured strip, one repeated level reaching into the
    // middle, is left out as well.
    QTest::newRow("unsent strip") << build(100, 100, 30, 25) << -100.0 << -100.0 << -100.0;

    // The middle as a ramp of levels -60 .. -119: the lowest tenth ends at
    // -114, half at -90, the strongest is -60.
    QByteArray ramp(80, char(150));
    for (int i = 0; i < 60; ++i)
        ramp[10 + i] = char(60 + i);
    QTest::newRow("ramp") << ramp << -114.0 << -90.0 << -60.0;

    QByteArray carrier = build(120, 100);
    carrier[40] = char(20);
    QTest::newRow("one carrier") << carrier << -100.0 << -100.0 << -20.0;
}

void TestAutoRange::measureLeavesTheEdgesOut()
{
    QFETCH(QByteArray, frame);
    QFETCH(double, floor);
    QFETCH(double, median);
    QFETCH(double, strongest);
    const AutoRange::FrameLevels levels
        = AutoRange::measure(reinterpret_cast<const uchar*>(frame.constData()), frame.size());
    QVERIFY(levels.valid);
    QCOMPARE(levels.floor, floor);
    QCOMPARE(levels.median, median);
    QCOMPARE(levels.strongest, strongest);
}

void TestAutoRange::tooShortFrameSaysNothing()
{
    const uchar bytes[7] = { 100, 100, 100, 100, 100, 100, 100 };
    QVERIFY(!AutoRange::measure(bytes, 7).valid);
    QVERIFY(!AutoRange::measure(nullptr, 0).valid);
    AutoRange range;
    range.restart({ -120, -50 });
    QVERIFY(!range.addFrame(bytes, 7, 0));
    QCOMPARE(range.range().min, -120);
    QCOMPARE(range.range().max, -50);
}

void TestAutoRange::targetPlacesNoiseLowAndCarrierHigh_data()
{
    QTest::addColumn<double>("floor");
    QTest::addColumn<double>("median");
    QTest::addColumn<double>("strongest");
    QTest::addColumn<bool>("strongCarrier");
    // The field recording of a real QtRadio server: noise near -83 dB, a
    // carrier at -15 dB.
    QTest::newRow("field recording") << -87.0 << -83.0 << -15.0 << true;
    QTest::newRow("quiet band, strong station") << -126.0 << -124.0 << -50.0 << true;
    QTest::newRow("noisy band, strong station") << -76.0 << -74.0 << -30.0 << true;
    QTest::newRow("noise only") << -104.0 << -102.0 << -98.0 << false;
    QTest::newRow("wide noise") << -110.0 << -95.0 << -90.0 << false;
    QTest::newRow("top of the scale") << -20.0 << -15.0 << 0.0 << true;
    QTest::newRow("near the bottom of the scale") << -240.0 << -236.0 << -200.0 << true;
}

void TestAutoRange::targetPlacesNoiseLowAndCarrierHigh()
{
    QFETCH(double, floor);
    QFETCH(double, median);
    QFETCH(double, strongest);
    QFETCH(bool, strongCarrier);
    const AutoRange::Range range = AutoRange::targetFor(floor, median, strongest);
    QVERIFY(range.min < range.max);
    QVERIFY2(range.min <= floor - AutoRange::MarginDb + 0.5, "Min lies below the floor");
    QVERIFY2(positionOf(median, range) < 1.0 / 3, "the noise lies in the lower third");
    QVERIFY(range.max - range.min >= AutoRange::MinimumSpanDb - 1);
    if (strongCarrier)
        QVERIFY2(positionOf(strongest, range) > 0.75, "a strong carrier lies in the top quarter");
    QVERIFY(positionOf(strongest, range) < 1.0);
}

void TestAutoRange::settlesOnNoiseWithinSeconds_data()
{
    QTest::addColumn<double>("noiseDb");
    QTest::addColumn<double>("carrierDb");
    QTest::newRow("quiet band") << -124.0 << -50.0;
    QTest::newRow("busier band") << -104.0 << -50.0;
    QTest::newRow("noisy band") << -74.0 << -40.0;
    QTest::newRow("field levels") << -83.0 << -15.0;
}

// From the range a new user starts with, five seconds of frames put the
// noise into the lower third and the carrier into the top quarter.
void TestAutoRange::settlesOnNoiseWithinSeconds()
{
    QFETCH(double, noiseDb);
    QFETCH(double, carrierDb);
    std::minstd_rand random(7);
    AutoRange range;
    range.restart({ -120, -50 });
    Band band;
    band.noiseDb = noiseDb;
    band.carrierDb = carrierDb;
    feed(range, band, 0, 5000, random);
    const AutoRange::Range r = range.range();
    QVERIFY2(positionOf(noiseDb, r) < 1.0 / 3, qPrintable(QString("%1 .. %2").arg(r.min).arg(r.max)));
    QVERIFY2(positionOf(carrierDb, r) > 0.75, qPrintable(QString("%1 .. %2").arg(r.min).arg(r.max)));
}

void TestAutoRange::steadyBandNeverFlickers()
{
    std::minstd_rand random(11);
    AutoRange range;
    Band band;
    band.noiseDb = -110;
    band.spreadDb = 6;
    band.carrierDb = -60;
    feed(range, band, 0, 5000, random);
    // A minute of the same band with noise that wobbles from frame to frame,
    // and a carrier that comes and goes every few seconds like a voice.
    int changes = 0;
    for (int second = 5; second < 65; second += 3) {
        Band now = band;
        now.carrierDb = (second / 3) % 2 ? -60 : 0;
        changes += feed(range, now, second * 1000, (second + 3) * 1000, random).changes;
    }
    QVERIFY2(changes <= 10, qPrintable(QString::number(changes)));
}

void TestAutoRange::followsAnAttenuatorInBoundedSteps()
{
    std::minstd_rand random(3);
    AutoRange range;
    Band band;
    band.noiseDb = -90;
    band.carrierDb = -40;
    feed(range, band, 0, 10000, random);
    // 30 dB of attenuation, not announced: the range follows within a few
    // seconds, at most a couple of dB per frame.
    band.noiseDb -= 30;
    band.carrierDb -= 30;
    const Run run = feed(range, band, 10000, 16000, random);
    QVERIFY2(run.largestStep <= 2, qPrintable(QString::number(run.largestStep)));
    const AutoRange::Range goal = range.target();
    QVERIFY(std::abs(range.range().min - goal.min) <= 2);
    QVERIFY(std::abs(range.range().max - goal.max) <= 2);
    QVERIFY(positionOf(band.noiseDb, range.range()) < 1.0 / 3);
}

void TestAutoRange::restartFollowsAtOnce()
{
    std::minstd_rand random(5);
    AutoRange range;
    Band band;
    band.noiseDb = -120;
    band.carrierDb = -50;
    feed(range, band, 0, 10000, random);
    // A band change the display knows of: half a second later the range is
    // the new band's.
    band.noiseDb = -80;
    band.carrierDb = -20;
    range.restart();
    feed(range, band, 10000, 10500, random);
    QVERIFY(positionOf(band.noiseDb, range.range()) < 1.0 / 3);
    QVERIFY(positionOf(band.carrierDb, range.range()) > 0.75);
}

QTEST_GUILESS_MAIN(TestAutoRange)
#include "tst_autorange.moc"
