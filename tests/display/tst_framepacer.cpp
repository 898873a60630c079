/*
 * Tests FramePacer, which holds callbacks posted under an integer kind until frame() runs them.
 * The tests check that posting alone runs nothing and that a later post of a kind replaces an
 * earlier one. Without frame() calls, a timer applies the pending callbacks after one and a half
 * intervals. A callback posted while callbacks are being applied waits for the next frame.
 * waiting() reports whether anything is still pending.
 */
#include "display/framepacer.h"

#include <QElapsedTimer>
#include <QtTest>

class TestFramePacer : public QObject {
    Q_OBJECT

private slots:
    void valuesWaitForTheNextFrame();
    void newestValueOfEachKindWins();
    void overdueFrameAppliesOnItsOwn_data();
    void overdueFrameAppliesOnItsOwn();
    void valuePostedWhileApplyingWaitsForTheFollowingFrame();
};

void TestFramePacer::valuesWaitForTheNextFrame()
{
    FramePacer pacer;
    // A 1000 ms interval puts the overdue timer far beyond processEvents(), so only the frame()
    // call below can apply the values.
    pacer.setFrameInterval(1000);
    QList<int> applied;
    pacer.post(1, [&] { applied << 1; });
    pacer.post(2, [&] { applied << 2; });
    QCoreApplication::processEvents();
    QVERIFY(applied.isEmpty());
    QVERIFY(pacer.waiting());

    // Kinds 1 and 2 differ, so both callbacks run, in the order they were posted.
    pacer.frame();
    QCOMPARE(applied, (QList<int> { 1, 2 }));
    QVERIFY(!pacer.waiting());
    // Nothing is applied twice.
    pacer.frame();
    QCOMPARE(applied.size(), 2);
}

void TestFramePacer::newestValueOfEachKindWins()
{
    // No interval is set here; frame() is called directly, so the default interval does not
    // matter.
    FramePacer pacer;
    QList<int> shown;
    // All three posts share kind 40, so only the callback carrying -70 is left to run, and it runs
    // before the kind 7 one.
    for (int v : { -90, -80, -70 })
        pacer.post(40, [&shown, v] { shown << v; });
    pacer.post(7, [&shown] { shown << 7; });
    pacer.frame();
    QCOMPARE(shown, (QList<int> { -70, 7 }));
}

// Without frames (spectrum paused or off) a value is drawn one and a half
// frame intervals after it came, at the latest; intervals below a screen
// refresh count as one refresh.
void TestFramePacer::overdueFrameAppliesOnItsOwn_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("expectedMs");
    // Worked case: 50 ms times 1.5 gives 75 ms.
    QTest::newRow("20 frames/s") << 50 << 75;
    QTest::newRow("50 frames/s") << 20 << 30;
    // Five milliseconds is below a refresh, so the expected 24 ms is 1.5 times a 16 ms refresh.
    QTest::newRow("faster than the screen") << 5 << 24;
}

void TestFramePacer::overdueFrameAppliesOnItsOwn()
{
    QFETCH(int, interval);
    QFETCH(int, expectedMs);
    FramePacer pacer;
    pacer.setFrameInterval(interval);
    QElapsedTimer clock;
    qint64 appliedAfter = -1;
    clock.start();
    pacer.post(40, [&] { appliedAfter = clock.elapsed(); });
    // No frame() is ever called; the callback can only come from the pacer's own timer, and the
    // test gives it up to two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(appliedAfter >= 0, 2000);
    // Only a lower bound is checked, with 2 ms of slack for timer rounding; a late timer still
    // passes.
    QVERIFY2(appliedAfter >= expectedMs - 2, qPrintable(QString::number(appliedAfter)));
    QVERIFY(!pacer.waiting());
}

void TestFramePacer::valuePostedWhileApplyingWaitsForTheFollowingFrame()
{
    FramePacer pacer;
    int second = 0;
    // The outer callback posts the same kind again while the pacer is applying.
    pacer.post(1, [&] { pacer.post(1, [&] { ++second; }); });
    pacer.frame();
    QCOMPARE(second, 0);
    // The inner post is still pending after the first frame, so the pacer reports waiting.
    QVERIFY(pacer.waiting());
    pacer.frame();
    QCOMPARE(second, 1);
}

QTEST_MAIN(TestFramePacer)
#include "tst_framepacer.moc"
