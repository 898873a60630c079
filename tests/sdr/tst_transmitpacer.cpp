// The pacing of transmit audio against a capture that hands over periods of
// about 20 ms with the timing of a busy machine, on a simulated clock: the
// timer that asks for due blocks fires on whole milliseconds, as Qt's does.

#include "core/audioformat.h"
#include "sdr/transmitpacer.h"

#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {

struct Run {
    QList<double> sentAt;
    int mostHeldSamples = 0;
};

// Capture periods of periodMs arrive at the times arrivals gives (ms); the
// pacer is asked every millisecond and at each arrival, until endMs.
Run simulate(int blockSamples, const QList<double>& arrivals, double periodMs, double endMs)
{
    TransmitPacer pacer(blockSamples);
    Run run;
    const QByteArray period(int(std::lround(periodMs * AudioFormat::BytesPerSecond / 1000)), '\0');
    int next = 0;
    QByteArray block;
    for (double now = 0; now <= endMs; now += 1.0) {
        while (next < arrivals.size() && arrivals.at(next) <= now) {
            pacer.feed(period);
            ++next;
        }
        while (pacer.next(now, &block))
            run.sentAt.append(now);
        run.mostHeldSamples = std::max(run.mostHeldSamples, pacer.heldSamples());
    }
    return run;
}

QList<double> periodic(double periodMs, double endMs, double late = 0, int lateEvery = 0, double rate = 1.0)
{
    QList<double> times;
    int k = 0;
    for (double t = 0; t < endMs; t += periodMs / rate, ++k)
        times.append(t + ((lateEvery > 0 && k % lateEvery == lateEvery - 1) ? late : 0));
    return times;
}

double largestGap(const QList<double>& times, double from)
{
    double gap = 0;
    for (int i = 1; i < times.size(); ++i)
        if (times.at(i - 1) >= from)
            gap = std::max(gap, times.at(i) - times.at(i - 1));
    return gap;
}

} // namespace

class TestTransmitPacer : public QObject {
    Q_OBJECT

private slots:
    void blocksLeaveEvenly_data();
    void blocksLeaveEvenly();
    void dryQueueRestartsWithoutBurst();
    void keyUpDrainsWholeBlocksOnly();
    void heldAudioIsBounded();
};

void TestTransmitPacer::blocksLeaveEvenly_data()
{
    QTest::addColumn<int>("blockSamples");
    QTest::addColumn<QList<double>>("arrivals");
    // Beyond one block plus the timer's millisecond.
    QTest::addColumn<double>("slackMs");
    QTest::newRow("QtRadio, steady 20 ms periods") << 58 << periodic(20, 10000) << 1.0;
    QTest::newRow("native, steady 20 ms periods") << 160 << periodic(20, 10000) << 1.0;
    // Every fifth period 15 ms late: the pre-roll covers most of it, and no
    // gap is longer than a block and 10 ms.
    QTest::newRow("QtRadio, late periods") << 58 << periodic(20, 10000, 15, 5) << 10.0;
    QTest::newRow("native, late periods") << 160 << periodic(20, 10000, 15, 5) << 10.0;
    // A capture clock 0.2 % fast and one 0.2 % slow than ours.
    QTest::newRow("QtRadio, fast capture clock") << 58 << periodic(20, 10000, 0, 0, 1.002) << 1.0;
    QTest::newRow("native, slow capture clock") << 160 << periodic(20, 10000, 0, 0, 0.998) << 10.0;
}

// No gap longer than one block plus the timer's millisecond, the first block
// once the pre-roll is held, and the held audio stays near the pre-roll.
void TestTransmitPacer::blocksLeaveEvenly()
{
    QFETCH(int, blockSamples);
    QFETCH(QList<double>, arrivals);
    QFETCH(double, slackMs);
    const Run run = simulate(blockSamples, arrivals, 20, 10000);
    const double blockMs = 1000.0 * blockSamples / AudioFormat::SampleRate;
    QVERIFY(!run.sentAt.isEmpty());
    // The pre-roll: two periods of 20 ms.
    QVERIFY2(run.sentAt.first() <= TransmitPacer::PrerollMs, qPrintable(QString::number(run.sentAt.first())));
    const double gap = largestGap(run.sentAt, 0);
    QVERIFY2(gap <= blockMs + slackMs, qPrintable(QString::number(gap)));
    // Everything captured before the end left but the last pre-roll or so.
    const int captured = int(arrivals.size() * 20 * AudioFormat::SampleRate / 1000);
    const int sentSamples = run.sentAt.size() * blockSamples;
    QVERIFY2(
        captured - sentSamples <= 2 * TransmitPacer::PrerollMs * AudioFormat::SampleRate / 1000 + 160 + blockSamples,
        qPrintable(QStringLiteral("%1 of %2").arg(sentSamples).arg(captured)));
    QVERIFY2(run.mostHeldSamples <= 2 * TransmitPacer::PrerollMs * AudioFormat::SampleRate / 1000 + 160 + blockSamples,
        qPrintable(QString::number(run.mostHeldSamples)));
}

// A capture that stopped for 200 ms: the blocks after it leave at the
// stream's pace, not in a burst to make up the time.
void TestTransmitPacer::dryQueueRestartsWithoutBurst()
{
    QList<double> arrivals = periodic(20, 1000);
    for (double t = 1200; t < 2000; t += 20)
        arrivals.append(t);
    const Run run = simulate(58, arrivals, 20, 2000);
    const double blockMs = 58 * 1000.0 / AudioFormat::SampleRate;
    QList<double> after;
    for (double t : run.sentAt)
        if (t >= 1200)
            after.append(t);
    QVERIFY(after.size() > 50);
    for (int i = 2; i < after.size(); ++i)
        QVERIFY2(after.at(i) - after.at(i - 1) >= std::floor(blockMs * 0.9) - 1,
            qPrintable(QStringLiteral("%1 after %2").arg(after.at(i)).arg(after.at(i - 1))));
}

void TestTransmitPacer::keyUpDrainsWholeBlocksOnly()
{
    TransmitPacer pacer(160);
    pacer.feed(QByteArray(2 * 400, '\1'));
    QByteArray block;
    int blocks = 0;
    while (pacer.drain(&block)) {
        QCOMPARE(block.size(), 2 * 160);
        ++blocks;
    }
    QCOMPARE(blocks, 2);
    QCOMPARE(pacer.heldSamples(), 80);
    pacer.reset();
    QCOMPARE(pacer.heldSamples(), 0);
    QVERIFY(pacer.nextDueMs() < 0);
}

void TestTransmitPacer::heldAudioIsBounded()
{
    TransmitPacer pacer(58);
    const int most = TransmitPacer::MostHeldMs * AudioFormat::SampleRate / 1000;
    QCOMPARE(pacer.feed(QByteArray(2 * most, '\0')), 0);
    QCOMPARE(pacer.feed(QByteArray(2 * 1000, '\0')), 1000);
    QCOMPARE(pacer.heldSamples(), most);
}

QTEST_GUILESS_MAIN(TestTransmitPacer)
#include "tst_transmitpacer.moc"
