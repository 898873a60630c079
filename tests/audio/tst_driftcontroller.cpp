#include "audio/driftcontroller.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double Rate = 8000; // output samples per second of real time
constexpr double Target = 0.1; // seconds of low-water reserve
constexpr double SkipBoundSeconds = 8192 / 2 / Rate;
constexpr double BurstGapSeconds = 0.005;

// How the server's blocks reach the client.
struct Pattern {
    double clock = 1.0; // server samples per real second, over Rate
    int block = 400; // samples per block
    double burstMs = 0; // held and released together every burstMs (0: each block as it is made)
    bool randomHolds = false; // each release after a random share of burstMs instead
    double stallAt = -1; // seconds; a stall of stallMs, released as one burst
    double stallMs = 0;
};

struct Arrival {
    double time;
    int samples;
};

std::vector<Arrival> arrivals(const Pattern& p, double seconds)
{
    std::vector<Arrival> out;
    std::minstd_rand rng(7);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    const double interval = p.block / (Rate * p.clock);
    double nextRelease = p.burstMs > 0 ? p.burstMs / 1000 : 0;
    for (double made = interval; made < seconds; made += interval) {
        double at = made;
        if (p.burstMs > 0) {
            while (nextRelease < made)
                nextRelease += (p.randomHolds ? share(rng) : 1.0) * p.burstMs / 1000;
            at = nextRelease;
        }
        if (p.stallAt >= 0 && made >= p.stallAt && made < p.stallAt + p.stallMs / 1000)
            at = p.stallAt + p.stallMs / 1000;
        out.push_back({ std::max(at, out.empty() ? 0.0 : out.back().time), p.block });
    }
    return out;
}

// The play queue drained by the sound card at Rate and filled by resampled
// blocks, with the controller choosing each block's ratio from the level
// the block finds.
struct Outcome {
    int underrunsAfterSettling = 0;
    int skips = 0;
    double maxLevel = 0;
    double meanLevel = 0;
    double finalRatio = 1;
    double worstSlew = 0; // ratio change per second between arrivals that are apart
    double worstPitchError = 0; // over 10 s windows after settling, relative
    int worstWindow = 0;
    bool withinBounds = true;
};

Outcome play(const Pattern& p, double seconds, double settleSeconds)
{
    DriftController loop(Target);
    Outcome o;
    // Playback starts once a block beyond the reserve is queued.
    double level = Target + p.block / Rate;
    double last = 0;
    double lastRatio = 1;
    double levelTime = 0;
    // Played time per window of real time, to measure the pitch heard.
    const int windows = int(seconds);
    std::vector<double> serverSeconds(windows + 1, 0.0);
    std::vector<double> playedSeconds(windows + 1, 0.0);
    bool trimming = false;
    for (const Arrival& a : arrivals(p, seconds)) {
        const double elapsed = a.time - last;
        level -= elapsed;
        levelTime += elapsed * std::max(level, 0.0);
        if (level < 0) {
            if (a.time > settleSeconds)
                ++o.underrunsAfterSettling;
            level = 0;
        }
        const double ratio = loop.update(level, elapsed);
        if (ratio < 1 - DriftController::MaxDeviation - 1e-12 || ratio > 1 + DriftController::MaxDeviation + 1e-12)
            o.withinBounds = false;
        if (elapsed > 0.001)
            o.worstSlew = std::max(o.worstSlew, std::abs(ratio - lastRatio) / elapsed);
        lastRatio = ratio;
        // The engine's last resort: a queue over its skip bound is cut back to
        // the reserve, and so is every later block of the same burst.
        if (elapsed > BurstGapSeconds)
            trimming = false;
        if (level > SkipBoundSeconds || trimming) {
            o.skips += trimming ? 0 : 1;
            trimming = true;
            level = std::min(level, Target);
        }
        const double played = a.samples * ratio / Rate;
        level += played;
        o.maxLevel = std::max(o.maxLevel, a.time > settleSeconds ? level : 0.0);
        // A tone on the server's clock is heard at 1 / (clock * ratio) of its pitch.
        const int second = std::min(int(a.time), windows);
        serverSeconds[second] += a.samples / (Rate * p.clock);
        playedSeconds[second] += played;
        last = a.time;
    }
    o.meanLevel = levelTime / last;
    o.finalRatio = loop.ratio();
    // Per 10 s window: the time the server's samples took on its clock
    // against the time they play for; equal when the pitch is right.
    for (int start = int(std::ceil(settleSeconds)); start + 10 <= windows; ++start) {
        double server = 0, played = 0;
        for (int s = start; s < start + 10; ++s) {
            server += serverSeconds[s];
            played += playedSeconds[s];
        }
        if (std::abs(server / played - 1) > o.worstPitchError) {
            o.worstPitchError = std::abs(server / played - 1);
            o.worstWindow = start;
        }
    }
    return o;
}

} // namespace

Q_DECLARE_METATYPE(Pattern)

class TestDriftController : public QObject {
    Q_OBJECT

private slots:
    void holdsQueue_data();
    void holdsQueue();
    void stallDoesNotWindUp();
    void burstWithoutTimeLeavesRatio();
    void boundDoesNotWindUp();
};

void TestDriftController::holdsQueue_data()
{
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<double>("settleSeconds");

    Pattern slow;
    slow.clock = 1 / 1.033;
    QTest::newRow("steady slow, 3.3 %") << slow << 5.0;
    Pattern fast;
    fast.clock = 1.033;
    QTest::newRow("steady fast, 3.3 %") << fast << 5.0;
    Pattern slowBig = slow;
    slowBig.block = 2000;
    QTest::newRow("steady slow, 2000-sample blocks") << slowBig << 5.0;
    Pattern fastBig = fast;
    fastBig.block = 2000;
    QTest::newRow("steady fast, 2000-sample blocks") << fastBig << 5.0;
    Pattern jitter = slow;
    jitter.burstMs = 150;
    QTest::newRow("150 ms bursts, slow") << jitter << 5.0;
    Pattern randomJitter = fast;
    randomJitter.burstMs = 150;
    randomJitter.randomHolds = true;
    QTest::newRow("random holds up to 150 ms, fast") << randomJitter << 5.0;
    Pattern stall;
    stall.clock = 1 / 1.033;
    stall.stallAt = 60;
    stall.stallMs = 2000;
    QTest::newRow("2 s stall released as a burst") << stall << 5.0;
}

void TestDriftController::holdsQueue()
{
    QFETCH(Pattern, pattern);
    QFETCH(double, settleSeconds);
    const Outcome o = play(pattern, 300, settleSeconds);
    const QString figures = QStringLiteral(
        "ratio %1, mean level %2 s, max %3 s, slew %4/s, pitch error %5 (window at %8 s), underruns %6, skips %7")
                                .arg(o.finalRatio, 0, 'f', 5)
                                .arg(o.meanLevel, 0, 'f', 3)
                                .arg(o.maxLevel, 0, 'f', 3)
                                .arg(o.worstSlew, 0, 'f', 4)
                                .arg(o.worstPitchError, 0, 'f', 4)
                                .arg(o.underrunsAfterSettling)
                                .arg(o.skips)
                                .arg(o.worstWindow);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(o.withinBounds, qPrintable(figures));
    if (pattern.burstMs == 0)
        QVERIFY2(std::abs(o.finalRatio * pattern.clock - 1) < 0.002, qPrintable(figures));
    QVERIFY2(o.worstSlew <= DriftController::MaxSlewPerSecond + 1e-9, qPrintable(figures));
    QVERIFY2(o.worstPitchError < 0.005, qPrintable(figures));
    // A stall empties the queue once; the burst after it costs one cut.
    const int allowedEvents = pattern.stallAt >= 0 ? 1 : 0;
    QVERIFY2(o.underrunsAfterSettling <= allowedEvents, qPrintable(figures));
    QVERIFY2(o.skips <= allowedEvents, qPrintable(figures));
    // Below the engine's skip bound (8192 bytes, 0.512 s) apart from the stall's burst.
    if (pattern.stallAt < 0)
        QVERIFY2(o.maxLevel < 0.5, qPrintable(figures));
}

void TestDriftController::stallDoesNotWindUp()
{
    DriftController loop(Target);
    for (int i = 0; i < 500; ++i)
        loop.update(Target, 0.05);
    QVERIFY(std::abs(loop.ratio() - 1) < 1e-6);
    // Two seconds without data end in an empty queue; the ratio stays put.
    QCOMPARE(loop.update(0.0, 2.0), 1.0);
    QCOMPARE(loop.update(0.5, 0.0), 1.0);
}

void TestDriftController::burstWithoutTimeLeavesRatio()
{
    DriftController loop(Target);
    loop.update(Target, 0.05);
    const double before = loop.update(0.02, 0.05);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(loop.update(0.02 + i * 0.05, 0.0), before);
}

void TestDriftController::boundDoesNotWindUp()
{
    DriftController loop(Target);
    // A queue far too short: the ratio goes to its bound and stays there.
    for (int i = 0; i < 200; ++i)
        loop.update(Target - 0.3, 0.05);
    QCOMPARE(loop.ratio(), 1 + DriftController::MaxDeviation);
    // The queue is back at its target and the clocks agree: nothing learnt
    // while the ratio could not follow may keep it off.
    for (int i = 0; i < 80; ++i)
        loop.update(Target, 0.05);
    QVERIFY2(std::abs(loop.ratio() - 1) < 0.002, qPrintable(QString::number(loop.ratio(), 'f', 5)));
}

QTEST_GUILESS_MAIN(TestDriftController)
#include "tst_driftcontroller.moc"
