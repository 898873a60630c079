/*
 * Tests the Clock item through FixedClock, which freezes the time and counts how often the clock
 * asks for it. The checks cover the H:MM:SS text without a leading hour zero, the eight character
 * cells laid out by setSize, a repaint that keeps coming while the item is shown, and the four
 * default colour keys.
 */
#include <QtTest>

#include "items/clock.h"
#include "itemtestutil.h"

namespace {
// Default colorClockBackground, against which the cells are tested for ink.
constexpr QRgb background = qRgb(0x10, 0x20, 0x10);

// A clock stopped at a chosen time, counting how often it is drawn.
class FixedClock : public Clock {
public:
    FixedClock(QSettings* settings, const QTime& time)
        : Clock(settings, 0, 0)
        , time(time)
    {
    }
    // Mutable so the const currentTime can count. repaintsEverySecond uses the count to detect
    // paints.
    mutable int reads = 0;

protected:
    QTime currentTime() const override
    {
        ++reads;
        return time;
    }

private:
    QTime time;
};
} // namespace

class TestClock : public QObject {
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void cellsAfterSetSize_data();
    void cellsAfterSetSize();
    void repaintsEverySecond();
    void firstStartWritesEveryColourKey();
};

void TestClock::timeText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("one-digit hour") << QTime(9, 5, 7) << "9:05:07";
    QTest::newRow("two-digit hour") << QTime(12, 5, 7) << "12:05:07";
    QTest::newRow("midnight") << QTime(0, 0, 0) << "0:00:00";
    QTest::newRow("last second") << QTime(23, 59, 59) << "23:59:59";
}

void TestClock::timeText()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(Clock::timeText(time), text);
}

void TestClock::cellsAfterSetSize_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("inkedCells");
    // "9:05:07" has seven characters, so the eighth cell stays blank.
    QTest::newRow("09:05:07 fills seven cells") << QTime(9, 5, 7) << 7;
    QTest::newRow("12:05:07 fills all eight") << QTime(12, 5, 7) << 8;
}

void TestClock::cellsAfterSetSize()
{
    QFETCH(QTime, time);
    QFETCH(int, inkedCells);

    TempSettings store;
    FixedClock clock(&store.settings, time);
    // 136 / 8 gives a pitch of 17. Each tested cell is 12 pixels wide from i·17 + 4, so the last
    // one ends at x = 134, left of the frame.
    clock.setSize(136, 20); // pitch 17, margin 4
    QCOMPARE(clock.boundingRect(), QRectF(0, 0, 136, 20));
    const QImage image = renderItem(&clock);
    const int pitch = 17;
    const int margin = 4;
    for (int i = 0; i < 8; ++i) {
        const QRect cell(i * pitch + margin, 1, pitch - 5, 18); // clear of the frame at x = 135
        QCOMPARE(hasInkOtherThan(image, cell, background), i < inkedCells);
    }
    // Nothing is drawn left of the first cell but the frame.
    QVERIFY(!hasInkOtherThan(image, QRect(1, 1, margin - 1, 18), background));
}

void TestClock::repaintsEverySecond()
{
    TempSettings store;
    ItemScene scene;
    FixedClock clock(&store.settings, QTime(10, 0, 0));
    clock.setSize(136, 20);
    scene.scene.addItem(&clock);
    QVERIFY(scene.exposed());
    // Waits first for one paint, then for a later read within 2.5 s, which leaves room for more
    // than one second between repaints.
    QTRY_VERIFY(clock.reads > 0);
    const int first = clock.reads;
    QTRY_VERIFY_WITH_TIMEOUT(clock.reads > first, 2500);
    scene.scene.removeItem(&clock);
}

void TestClock::firstStartWritesEveryColourKey()
{
    TempSettings store;
    Clock clock(&store.settings, 0, 0);
    QCOMPARE(store.settings.value("display/colorClockName").toString(), QString("#0080e0"));
    QCOMPARE(store.settings.value("display/colorClockValue").toString(), QString("#00f000"));
    QCOMPARE(store.settings.value("display/colorClockFrame").toString(), QString("#000000"));
    QCOMPARE(store.settings.value("display/colorClockBackground").toString(), QString("#102010"));
    QCOMPARE(store.settings.allKeys().size(), 4);
}

QTEST_MAIN(TestClock)
#include "tst_clock.moc"
