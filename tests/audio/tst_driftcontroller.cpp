#include "audio/clockestimator.h"
#include "audio/driftcontroller.h"

#include <QFile>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double Rate = 8000; // output samples per second of real time

// How the server's blocks reach the client.
struct Pattern {
    double clock = 1.0; // server samples per real second, over Rate
    int block = 400; // samples per block
    double burstMs = 0; // held and released together every burstMs (0: each block as it is made)
    bool randomHolds = false; // each release after a random share of burstMs instead
    double stallEvery = 0; // seconds between stalls of stallMs, each released as one burst
    double stallMs = 0;
    bool field = false; // the real server's recorded arrival times (2000-sample blocks)
    double gapAt = -1; // no blocks from here for gapSeconds (a reconnection)
    double gapSeconds = 0;
};

struct Arrival {
    double time;
    int samples;
};

// The audio packets' arrival times of a real server (2000 samples each),
// recorded on loopback.
std::vector<double> fieldTimes()
{
    const QString source = qEnvironmentVariable("ORVO_SOURCE_DIR");
    QFile file(source.isEmpty() ? QFINDTESTDATA("data/real-qtradio-audio-arrivals.txt")
                                : source + QStringLiteral("/tests/audio/data/real-qtradio-audio-arrivals.txt"));
    std::vector<double> times;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                times.push_back(line.toDouble());
    return times;
}

std::vector<Arrival> arrivals(const Pattern& p, double seconds)
{
    std::vector<Arrival> out;
    if (p.field) {
        // Played in a loop, each round joined on at the recording's mean gap.
        const std::vector<double> times = fieldTimes();
        if (times.size() < 2)
            return out;
        const double round = times.back() - times.front() + (times.back() - times.front()) / (times.size() - 1);
        for (double offset = 0; out.empty() || out.back().time < seconds; offset += round)
            for (double t : times)
                out.push_back({ t - times.front() + offset + 0.1, 2000 });
        return out;
    }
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
        if (p.stallEvery > 0) {
            const double since = std::fmod(made, p.stallEvery);
            if (made > p.stallEvery && since < p.stallMs / 1000)
                at = made - since + p.stallMs / 1000;
        }
        if (p.gapAt >= 0 && made >= p.gapAt && made < p.gapAt + p.gapSeconds)
            continue;
        out.push_back({ std::max(at, out.empty() ? 0.0 : out.back().time), p.block });
    }
    return out;
}

// The engine around the loop: the queue (the output's buffer included)
// drained by the sound card at Rate and filled by resampled blocks;
// playback starts at the loop's start level, a dry queue is concealed and
// kept running for 3 s, a burst over the trim level is cut back.
struct Outcome {
    int underruns = 0; // after the first 30 s
    int earlyUnderruns = 0; // within them
    int skips = 0;
    double maxLatency = 0; // queue after a block, after the first 30 s
    double clockError = 0; // the estimate at the end, relative
    double worstSlew = 0; // ratio change over any 1 s, after the first 30 s
    double worstPitch = 0; // 1 s windows after the first 30 s, relative
    double pitchStd = 0;
    QString figures;
};

Outcome play(const Pattern& p, double seconds, const std::vector<double>& exempt = {})
{
    constexpr double Settle = 30;
    DriftController loop(Rate);
    Outcome o;
    double level = 0;
    bool playing = false;
    double last = 0;
    double dryAt = -1;
    const int windows = int(seconds) + 1;
    std::vector<double> serverSeconds(windows, 0.0), playedSeconds(windows, 0.0), ratioAt(windows, 0.0),
        ratioTime(windows, 0.0);
    auto exempted = [&](double t) {
        return std::any_of(exempt.begin(), exempt.end(), [t](double e) { return t >= e && t < e + 30; });
    };
    const std::vector<Arrival> all = arrivals(p, seconds);
    if (all.empty()) {
        o.figures = QStringLiteral("no arrivals");
        o.underruns = -1;
        return o;
    }
    double serverSamples = 0;
    for (const Arrival& a : all) {
        if (a.time >= seconds)
            break;
        if (playing) {
            level -= a.time - last;
            if (level < 0 && dryAt < 0) {
                dryAt = a.time + level;
                (dryAt > Settle && !exempted(dryAt) ? o.underruns : o.earlyUnderruns)++;
                loop.concealed();
            }
            if (dryAt >= 0 && a.time - dryAt > 3.0)
                playing = false;
            level = std::max(level, 0.0);
        }
        const double ratio = loop.arrival(a.time, a.samples, level, playing);
        if (ratio != ratio) // NaN
            QTest::qFail("ratio is not a number", __FILE__, __LINE__);
        level += a.samples * ratio / Rate;
        if (!playing && level >= loop.startLevel()) {
            level = loop.startLevel();
            playing = true;
            dryAt = -1;
        } else if (playing && level > loop.trimLevel()) {
            level = loop.startLevel();
            if (a.time > Settle && !exempted(a.time))
                ++o.skips;
        }
        if (playing && level > 0)
            dryAt = -1;
        if (a.time > Settle && !exempted(a.time))
            o.maxLatency = std::max(o.maxLatency, level);
        const int second = int(a.time);
        serverSeconds[second] += a.samples / (Rate * p.clock);
        playedSeconds[second] += a.samples * ratio / Rate;
        ratioAt[second] = ratio;
        ratioTime[second] = a.time;
        last = a.time;
        serverSamples += a.samples;
    }
    const double trueClock = p.field ? serverSamples / (last - all.front().time) / Rate : p.clock;
    o.clockError = std::abs(loop.clockRatio() * trueClock - 1);
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int s = int(Settle); s + 1 < windows && s < int(seconds); ++s) {
        if (exempted(s) || playedSeconds[s] == 0 || ratioAt[s - 1] == 0)
            continue;
        // A tone on the server's clock is heard at server time over played time of its pitch.
        const double pitch = serverSeconds[s] / playedSeconds[s] * (p.field ? p.clock / trueClock : 1.0) - 1;
        o.worstPitch = std::max(o.worstPitch, std::abs(pitch));
        o.worstSlew = std::max(
            o.worstSlew, std::abs(ratioAt[s] - ratioAt[s - 1]) / std::max(ratioTime[s] - ratioTime[s - 1], 1.0));
        sum += pitch;
        sum2 += pitch * pitch;
        ++n;
    }
    o.pitchStd = n > 1 ? std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n))) : 0;
    o.figures = QStringLiteral("clock error %1 ppm, slew %2 ppm/s, worst pitch %3 %, std %4 %, underruns %5 "
                               "(early %6), skips %7, latency %8 ms, target %9 ms")
                    .arg(o.clockError * 1e6, 0, 'f', 0)
                    .arg(o.worstSlew * 1e6, 0, 'f', 0)
                    .arg(o.worstPitch * 100, 0, 'f', 3)
                    .arg(o.pitchStd * 100, 0, 'f', 3)
                    .arg(o.underruns)
                    .arg(o.earlyUnderruns)
                    .arg(o.skips)
                    .arg(o.maxLatency * 1000, 0, 'f', 0)
                    .arg(loop.target() * 1000, 0, 'f', 0);
    return o;
}

} // namespace

Q_DECLARE_METATYPE(Pattern)

class TestDriftController : public QObject {
    Q_OBJECT

private slots:
    void estimatesClock_data();
    void estimatesClock();
    void keepsPitch_data();
    void keepsPitch();
    void quietLinkKeepsLatencyLow();
    void latencyFollowsJitterAndShrinksSlowly();
    void reconnectionSettles();
    void burstWithoutTimeLeavesRatio();
};

void TestDriftController::estimatesClock_data()
{
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<double>("tolerance");

    Pattern slow;
    slow.clock = 1 / 1.033;
    QTest::newRow("slow 3.3 %, 400-sample blocks") << slow << 1e-4;
    Pattern fastBig;
    fastBig.clock = 1.033;
    fastBig.block = 2000;
    QTest::newRow("fast 3.3 %, 2000-sample blocks") << fastBig << 1e-4;
    Pattern holds = slow;
    holds.burstMs = 150;
    holds.randomHolds = true;
    QTest::newRow("random holds up to 150 ms") << holds << 5e-4;
    Pattern stalls = slow;
    stalls.stallEvery = 40;
    stalls.stallMs = 2000;
    QTest::newRow("2 s stall every 40 s") << stalls << 2e-4;
    Pattern field;
    field.field = true;
    QTest::newRow("real server's arrivals") << field << 2e-3;
}

// The estimate alone, on arrivals that tell the clock only through their
// early edge.
void TestDriftController::estimatesClock()
{
    QFETCH(Pattern, pattern);
    QFETCH(double, tolerance);
    const std::vector<Arrival> all = arrivals(pattern, 120);
    QVERIFY(!all.empty());
    ClockEstimator clock(Rate);
    double samples = 0;
    for (const Arrival& a : all) {
        clock.arrival(a.time, a.samples);
        samples += a.samples;
    }
    QVERIFY(clock.valid());
    // The real server's clock wanders: its truth is its rate over the estimate's window.
    double truth = Rate * pattern.clock;
    if (pattern.field) {
        std::vector<Arrival> recent;
        std::copy_if(all.begin(), all.end(), std::back_inserter(recent),
            [&all](const Arrival& a) { return a.time >= all.back().time - ClockEstimator::WindowSeconds; });
        truth = (recent.size() - 1) * 2000.0 / (recent.back().time - recent.front().time);
    }
    QVERIFY2(std::abs(clock.rate() / truth - 1) < tolerance,
        qPrintable(QStringLiteral("%1 against %2").arg(clock.rate(), 0, 'f', 2).arg(truth, 0, 'f', 2)));
}

void TestDriftController::keepsPitch_data()
{
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<double>("pitchStd");

    Pattern slow;
    slow.clock = 1 / 1.033;
    QTest::newRow("slow 3.3 %") << slow << 0.0005;
    Pattern fast;
    fast.clock = 1.033;
    QTest::newRow("fast 3.3 %") << fast << 0.0005;
    Pattern slowBig = slow;
    slowBig.block = 2000;
    QTest::newRow("slow, 2000-sample blocks") << slowBig << 0.0005;
    Pattern fastBig = fast;
    fastBig.block = 2000;
    QTest::newRow("fast, 2000-sample blocks") << fastBig << 0.0005;
    Pattern bursts = slow;
    bursts.burstMs = 150;
    // Regular bursts hold each block a different time: steady, but off the line.
    QTest::newRow("150 ms bursts, slow") << bursts << 0.001;
    Pattern holds = fast;
    holds.burstMs = 150;
    holds.randomHolds = true;
    QTest::newRow("random holds up to 150 ms, fast") << holds << 0.0005;
    Pattern small = slow;
    small.block = 80;
    QTest::newRow("80-sample blocks, slow") << small << 0.0005;
    Pattern field;
    field.field = true;
    QTest::newRow("real server's arrivals") << field << 0.0015;
}

void TestDriftController::keepsPitch()
{
    QFETCH(Pattern, pattern);
    QFETCH(double, pitchStd);
    const Outcome o = play(pattern, 300);
    qInfo("%s", qPrintable(o.figures));
    QVERIFY2(o.worstSlew <= 100e-6, qPrintable(o.figures));
    QVERIFY2(o.worstPitch < 0.005, qPrintable(o.figures));
    QVERIFY2(o.pitchStd <= pitchStd, qPrintable(o.figures));
    QVERIFY2(o.underruns == 0 && o.skips == 0, qPrintable(o.figures));
    if (pattern.block >= 2000 || pattern.field)
        QVERIFY2(o.earlyUnderruns == 0, qPrintable(o.figures));
}

// A quiet native link: a sample is heard within 150 ms of its arrival.
void TestDriftController::quietLinkKeepsLatencyLow()
{
    Pattern slow;
    slow.clock = 1 / 1.033;
    const Outcome o = play(slow, 120);
    QVERIFY2(o.maxLatency <= 0.15, qPrintable(o.figures));
}

// Jitter lengthens the queue at once; once the link is quiet again it
// shrinks, slowly.
void TestDriftController::latencyFollowsJitterAndShrinksSlowly()
{
    DriftController loop(Rate);
    double t = 0;
    for (; t < 20; t += 0.05)
        loop.arrival(t, 400, loop.target());
    const double quiet = loop.target();
    // One block 150 ms late.
    loop.arrival(t + 0.15, 400, loop.target() - 0.15);
    t += 0.2;
    QVERIFY2(loop.target() >= quiet + 0.09, qPrintable(QString::number(loop.target())));
    const double raised = loop.target();
    for (const double until = t + 10; t < until; t += 0.05)
        loop.arrival(t, 400, loop.target());
    QVERIFY(loop.target() > raised - 0.03);
    for (const double until = t + 300; t < until; t += 0.05)
        loop.arrival(t, 400, loop.target());
    QVERIFY(loop.target() < quiet + 0.01);
}

// A reconnection after 8 s: settled again 30 s later.
void TestDriftController::reconnectionSettles()
{
    Pattern p;
    p.clock = 1 / 1.033;
    p.gapAt = 100;
    p.gapSeconds = 8;
    const Outcome o = play(p, 300, { 100 });
    qInfo("%s", qPrintable(o.figures));
    QVERIFY2(o.worstPitch < 0.005 && o.pitchStd <= 0.0005, qPrintable(o.figures));
    QVERIFY2(o.worstSlew <= 100e-6, qPrintable(o.figures));
}

void TestDriftController::burstWithoutTimeLeavesRatio()
{
    DriftController loop(Rate);
    double t = 0;
    for (; t < 40; t += 0.05)
        loop.arrival(t, 400, loop.target());
    const double before = loop.arrival(t, 400, loop.target());
    for (int i = 1; i < 20; ++i)
        QCOMPARE(loop.arrival(t, 400, loop.target() + i * 0.05), before);
}

QTEST_GUILESS_MAIN(TestDriftController)
#include "tst_driftcontroller.moc"
