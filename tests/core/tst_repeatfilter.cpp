/*
 * Checks `RepeatFilter`, which decides line by line whether a report is shown. The key is the pair
 * of source and id, and times are in milliseconds. The first report of a key is shown, and so is a
 * changed value. The same value is shown again once a full second has passed since the last shown
 * line of that key. In the filter made by `forCommandLines`, a signal strength counts as changed
 * only when it moves more than `SignalStrengthStep` from the last shown value. Each test feeds its
 * lines in order to a single filter, so earlier lines set the state that later ones are judged by.
 */
#include "core/repeatfilter.h"

#include "core/commands.h"

#include <QtTest>

using Line = QList<int>; // source, id, value, time in ms

class TestRepeatFilter : public QObject {
    Q_OBJECT

private slots:
    void admit_data();
    void admit();
    void sMeterAtTwentyFivePerSecond();
    void signalStrengthStep_data();
    void signalStrengthStep();
    void idleNoiseAtEightPerSecond();
};

void TestRepeatFilter::admit_data()
{
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<QList<bool>>("shown");

    QTest::newRow("first line of a key") << QList<Line> { { 1, 40, -73, 0 } } << QList<bool> { true };
    QTest::newRow("same value within the second") << QList<Line> { { 1, 40, -73, 0 }, { 1, 40, -73, 40 },
        { 1, 40, -73, 999 } } << QList<bool> { true, false, false };
    // The second is counted from the last shown line, and a full 1000 ms counts as passed. The
    // lines at 0 and 1000 are shown. 1500 is only 500 ms after 1000, so it is hidden. 2000 is
    // shown.
    QTest::newRow("same value after a second")
        << QList<Line> { { 1, 40, -73, 0 }, { 1, 40, -73, 1000 }, { 1, 40, -73, 1500 }, { 1, 40, -73, 2000 } }
        << QList<bool> { true, true, false, true };
    // In exact mode, returning to an earlier value is still a change from the last shown −74.
    QTest::newRow("a changed value always shows") << QList<Line> { { 1, 40, -73, 0 }, { 1, 40, -74, 10 },
        { 1, 40, -73, 20 } } << QList<bool> { true, true, true };
    // A different id is a separate key. The third line repeats the first within the second, so it
    // is hidden.
    QTest::newRow("ids apart") << QList<Line> { { 1, 40, 5, 0 }, { 1, 4, 5, 1 }, { 1, 40, 5, 2 } }
                               << QList<bool> { true, true, false };
    QTest::newRow("sources apart") << QList<Line> { { 1, 4, 96000, 0 }, { 2, 4, 96000, 1 }, { 1, 4, 96000, 2 } }
                                   << QList<bool> { true, true, false };
}

void TestRepeatFilter::admit()
{
    QFETCH(QList<Line>, lines);
    QFETCH(QList<bool>, shown);
    RepeatFilter filter;
    QList<bool> result;
    for (const Line& line : lines)
        result << filter.admit(line[0], line[1], line[2], line[3]);
    QCOMPARE(result, shown);
}

// A steady reading reported 25 times a second for a minute: 60 lines, not 1500.
void TestRepeatFilter::sMeterAtTwentyFivePerSecond()
{
    RepeatFilter filter;
    int shown = 0;
    // 1500 reports at 40 ms spacing. One is shown at each whole second from 0 to 59000, which
    // makes 60.
    for (qint64 ms = 0; ms < 60000; ms += 40)
        shown += filter.admit(1, 40, -73, ms) ? 1 : 0;
    QCOMPARE(shown, 60);
}

// The command-line filter: the signal strength counts as changed only beyond
// one S-unit; every other command keeps exact comparison.
void TestRepeatFilter::signalStrengthStep_data()
{
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<QList<bool>>("shown");

    // Rows are written relative to the step, so they test the rule rather than one particular
    // value.
    const int step = RepeatFilter::SignalStrengthStep;
    QTest::newRow("within the step, within the second")
        << QList<Line> { { 1, RSSI, -90, 0 }, { 1, RSSI, -90 + step, 125 }, { 1, RSSI, -90 - step, 250 } }
        << QList<bool> { true, false, false };
    QTest::newRow("one dB beyond the step shows at once")
        << QList<Line> { { 1, RSSI, -90, 0 }, { 1, RSSI, -90 + step + 1, 125 }, { 1, RSSI, -90 - 1, 250 } }
        << QList<bool> { true, true, true };
    // −86 is 4 from the last shown −90, so it is hidden. −82 is 8 from −90, so it is shown. −83 is
    // then measured from −82, only 1 away, and is hidden.
    QTest::newRow("measured from the last shown value, not the last report")
        << QList<Line> { { 1, RSSI, -90, 0 }, { 1, RSSI, -86, 125 }, { 1, RSSI, -82, 250 }, { 1, RSSI, -83, 375 } }
        << QList<bool> { true, false, true, false };
    QTest::newRow("within the step after a second") << QList<Line> { { 1, RSSI, -90, 0 }, { 1, RSSI, -88, 999 },
        { 1, RSSI, -88, 1000 } } << QList<bool> { true, false, true };
    QTest::newRow("other commands stay exact")
        << QList<Line> { { 1, GAIN, 40, 0 }, { 1, GAIN, 41, 125 } } << QList<bool> { true, true };
    // INT_MIN to INT_MAX spans more than an `int` holds. The difference must still register as
    // beyond the step, not wrap to a small value.
    QTest::newRow("extreme values do not overflow the difference") << QList<Line> { { 1, RSSI, INT_MIN, 0 },
        { 1, RSSI, INT_MAX, 125 }, { 1, RSSI, INT_MIN, 250 } } << QList<bool> { true, true, true };
}

void TestRepeatFilter::signalStrengthStep()
{
    QFETCH(QList<Line>, lines);
    QFETCH(QList<bool>, shown);
    // Only this filter loosens the comparison for `RSSI`. `GAIN` keeps exact comparison here, as
    // the row above shows.
    RepeatFilter filter = RepeatFilter::forCommandLines();
    QList<bool> result;
    for (const Line& line : lines)
        result << filter.admit(line[0], line[1], line[2], line[3]);
    QCOMPARE(result, shown);
}

// An idle receiver: eight reports a second over a noise floor that wanders
// by up to 3 dB either way, for a minute. One line a second, not 480.
void TestRepeatFilter::idleNoiseAtEightPerSecond()
{
    RepeatFilter filter = RepeatFilter::forCommandLines();
    // The readings stay within 3 dB of −110. Each is compared with the last shown reading, which
    // may itself be off by 3, so two readings can differ by up to 6 dB.
    const int wander[] = { 0, 2, -1, 3, -3, 1, -2, 0, 3, -1 };
    int shown = 0;
    int report = 0;
    // 480 reports at 125 ms spacing. Only the once-a-second repeats show, 60 in all.
    for (qint64 ms = 0; ms < 60000; ms += 125, ++report)
        shown += filter.admit(1, RSSI, -110 + wander[report % 10], ms) ? 1 : 0;
    QCOMPARE(shown, 60);
}

QTEST_GUILESS_MAIN(TestRepeatFilter)
#include "tst_repeatfilter.moc"
