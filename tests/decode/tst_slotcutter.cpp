#include <QtTest>

#include "decode/slotcutter.h"

namespace {
constexpr int Rate = 8000;
constexpr int Period = 15000;
constexpr int Block = 160; // 20 ms
// 2026-12-17 14:30:00 UTC: a slot boundary.
constexpr qint64 Boundary = 1797517800000LL;

// Feeds blocks of 20 ms whose samples count up, each arriving at its end
// plus lateMs; returns everything cut.
struct Feeder {
    SlotCutter cutter { Period, Rate };
    SlotCutter::Output out;
    qint64 sample = 0;

    void feed(qint64 firstMs, int blocks, qint64 lateMs = 0)
    {
        std::vector<qint16> block(Block);
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < Block; ++i)
                block[size_t(i)] = qint16(sample++ & 0x7fff);
            cutter.add(block.data(), Block, firstMs + (b + 1) * 20 + lateMs, out);
        }
    }
};
} // namespace

class TestSlotCutter : public QObject {
    Q_OBJECT

private slots:
    void slotsFollowTheUtcClock_data();
    void slotsFollowTheUtcClock();
    void gapSkipsTheSlot();
    void lateBlocksAreNoGap();
};

void TestSlotCutter::slotsFollowTheUtcClock_data()
{
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<int>("complete");
    QTest::addColumn<int>("skipped");
    // 50 s of audio.
    QTest::newRow("starts on the boundary") << Boundary << 3 << 0;
    QTest::newRow("starts mid-slot") << Boundary + 4000 << 2 << 1;
    QTest::newRow("starts 20 ms late") << Boundary + 20 << 2 << 1;
}

void TestSlotCutter::slotsFollowTheUtcClock()
{
    QFETCH(qint64, startMs);
    Feeder f;
    f.feed(startMs, 50 * 50);
    QTEST(int(f.out.complete.size()), "complete");
    QTEST(int(f.out.skipped.size()), "skipped");
    for (const SlotCutter::Slot& slot : f.out.complete) {
        QCOMPARE(slot.startMs % Period, 0);
        QCOMPARE(int(slot.samples.size()), Period * Rate / 1000);
        // The slot's first sample is the one heard at its start.
        const qint64 expectedFirst = (slot.startMs - startMs) * Rate / 1000;
        QCOMPARE(qint64(slot.samples.front()), expectedFirst & 0x7fff);
    }
    if (!f.out.skipped.empty())
        QVERIFY(f.out.skipped.front().reason.contains("before the audio"));
}

void TestSlotCutter::gapSkipsTheSlot()
{
    Feeder f;
    f.feed(Boundary, 50 * 20); // 20 s: one slot and 5 s of the next
    QCOMPARE(int(f.out.complete.size()), 1);
    // 3 s of audio never arrive; the slot they belonged to is lost, the
    // one after it decodes.
    f.feed(Boundary + 23000, 50 * 30);
    QCOMPARE(int(f.out.complete.size()), 2);
    QCOMPARE(f.out.complete.back().startMs, Boundary + 30000);
    QCOMPARE(int(f.out.skipped.size()), 1);
    QCOMPARE(f.out.skipped.front().startMs, Boundary + 15000);
    QVERIFY(f.out.skipped.front().reason.contains("gap"));
}

// Network jitter: a block half a second late is late, not lost.
void TestSlotCutter::lateBlocksAreNoGap()
{
    Feeder f;
    f.feed(Boundary, 50 * 10);
    f.feed(Boundary + 10000, 1, 500);
    f.feed(Boundary + 10020, 50 * 25);
    QCOMPARE(int(f.out.complete.size()), 2);
    QVERIFY(f.out.skipped.empty());
}

QTEST_GUILESS_MAIN(TestSlotCutter)
#include "tst_slotcutter.moc"
