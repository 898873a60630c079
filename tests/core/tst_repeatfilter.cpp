#include "core/repeatfilter.h"

#include <QtTest>

using Line = QList<int>; // source, id, value, time in ms

class TestRepeatFilter : public QObject {
    Q_OBJECT

private slots:
    void admit_data();
    void admit();
    void sMeterAtTwentyFivePerSecond();
};

void TestRepeatFilter::admit_data()
{
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<QList<bool>>("shown");

    QTest::newRow("first line of a key") << QList<Line> { { 1, 40, -73, 0 } } << QList<bool> { true };
    QTest::newRow("same value within the second") << QList<Line> { { 1, 40, -73, 0 }, { 1, 40, -73, 40 },
        { 1, 40, -73, 999 } } << QList<bool> { true, false, false };
    QTest::newRow("same value after a second")
        << QList<Line> { { 1, 40, -73, 0 }, { 1, 40, -73, 1000 }, { 1, 40, -73, 1500 }, { 1, 40, -73, 2000 } }
        << QList<bool> { true, true, false, true };
    QTest::newRow("a changed value always shows") << QList<Line> { { 1, 40, -73, 0 }, { 1, 40, -74, 10 },
        { 1, 40, -73, 20 } } << QList<bool> { true, true, true };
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
    for (qint64 ms = 0; ms < 60000; ms += 40)
        shown += filter.admit(1, 40, -73, ms) ? 1 : 0;
    QCOMPARE(shown, 60);
}

QTEST_GUILESS_MAIN(TestRepeatFilter)
#include "tst_repeatfilter.moc"
