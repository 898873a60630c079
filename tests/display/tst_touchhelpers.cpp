/*
 * Exercises the small helpers behind the touch display: a keypad accumulator (NumberEntry), grid
 * stepping of a frequency (stepUp and stepDown), conversion of retunes into whole waterfall bins
 * with a carried fraction (WaterfallShift), byte-bounded UTF-8 cutting (utf8Prefix) and the server
 * menu rows (ServerMenuModel). Each data-driven slot has a _data twin that adds the rows, which
 * the slot reads back with QFETCH. Every slot builds its own objects, so no state passes from one
 * test to the next.
 */
#include "core/commands.h"
#include "display/numberentry.h"
#include "display/servermenumodel.h"
#include "display/tuningstep.h"
#include "display/waterfallshift.h"

#include <QtTest>
#include <climits>

class TestTouchHelpers : public QObject {
    Q_OBJECT

private slots:
    void numberEntry_data();
    void numberEntry();
    void numberEntryIgnoresOtherKeys();
    void tuningSteps_data();
    void tuningSteps();
    void waterfallShiftAccumulatesFractions();
    void waterfallShiftSmallStepsMatchOneLarge();
    void waterfallShiftWithoutRate();
    void utf8Prefix_data();
    void utf8Prefix();
    void serverRowsFromList();
    void serverRowsKeepOlderInfosAndTakeAtMost32();
};

// Keys 0 to 9 are digits and key 10 deletes the last digit. The value never exceeds six nines: a
// seventh digit turns 1000000 into 999999, and a delete after that cap drops one nine, giving
// 99999.
void TestTouchHelpers::numberEntry_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("expected");
    // 7, 0, 5, 0 build 7050, and the delete removes the final 0 to leave 705.
    QTest::newRow("digits and delete") << QList<int> { 7, 0, 5, 0, 10 } << 705;
    // Delete on an empty entry is still accepted, because the test requires every press to return
    // true, and the value stays 0.
    QTest::newRow("delete on empty") << QList<int> { 10, 10 } << 0;
    QTest::newRow("leading zeros") << QList<int> { 0, 0, 4 } << 4;
    QTest::newRow("seven nines") << QList<int> { 9, 9, 9, 9, 9, 9, 9 } << 999999;
    QTest::newRow("a seventh digit caps") << QList<int> { 1, 0, 0, 0, 0, 0, 0 } << 999999;
    QTest::newRow("delete after cap") << QList<int> { 1, 2, 3, 4, 5, 6, 7, 10 } << 99999;
}

void TestTouchHelpers::numberEntry()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, expected);
    // A fresh entry per row; clear() must bring any value back to 0.
    NumberEntry entry;
    for (int key : keys)
        QVERIFY(entry.press(key));
    QCOMPARE(entry.value(), expected);
    entry.clear();
    QCOMPARE(entry.value(), 0);
}

// Keys outside 0 to 10, including both ends of int, are refused with false and leave the 4 typed
// before untouched.
void TestTouchHelpers::numberEntryIgnoresOtherKeys()
{
    NumberEntry entry;
    entry.press(4);
    for (int key : { -1, 11, INT_MIN, INT_MAX })
        QVERIFY(!entry.press(key));
    QCOMPARE(entry.value(), 4);
}

// stepUp goes to the next multiple of the step above the frequency, and stepDown to the next one
// below. An off-grid 7100050 snaps to 7100100 or 7100000, while an on-grid value moves a full
// step. A step of 0 leaves the frequency as it is. Near the top of int, the next multiple of 100
// above INT_MAX − 10 (2147483637) would overflow, so up stays at INT_MAX and down is 2147483600.
void TestTouchHelpers::tuningSteps_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("down");
    QTest::newRow("off the grid") << 7100050 << 100 << 7100100 << 7100000;
    QTest::newRow("on the grid") << 7100000 << 100 << 7100100 << 7099900;
    QTest::newRow("12.5 kHz grid") << 7100000 << 12500 << 7112500 << 7087500;
    QTest::newRow("1 Hz") << 7100003 << 1 << 7100004 << 7100002;
    QTest::newRow("no step") << 7100050 << 0 << 7100050 << 7100050;
    QTest::newRow("top of int") << INT_MAX - 10 << 100 << INT_MAX << INT_MAX - 10 - (INT_MAX - 10) % 100;
}

void TestTouchHelpers::tuningSteps()
{
    QFETCH(int, frequency);
    QFETCH(int, step);
    QFETCH(int, up);
    QFETCH(int, down);
    QCOMPARE(stepUp(frequency, step), up);
    QCOMPARE(stepDown(frequency, step), down);
}

// A bin is 192000 / 1024 = 187.5 Hz, so 60 Hz is 0.32 bins. The expected values show whole bins
// taken by rounding down, with the rest kept: −0.32 gives −1 and leaves 0.68, then 0.36, then
// 0.04.
void TestTouchHelpers::waterfallShiftAccumulatesFractions()
{
    // 1024 bins over 192 kHz: +60 Hz is -0.32 bins.
    WaterfallShift shift;
    QCOMPARE(shift.shift(7100000, 7100060, 1024, 192000), -1);
    QCOMPARE(shift.shift(7100060, 7100120, 1024, 192000), 0);
    QCOMPARE(shift.shift(7100120, 7100180, 1024, 192000), 0);
    QVERIFY(qAbs(shift.remainder() - 0.04) < 1e-9);

    // Going down: 0.32 bins each, the fourth retune carries one whole bin.
    WaterfallShift down;
    QList<int> shifts;
    for (int i = 0; i < 4; ++i)
        shifts << down.shift(7100000 - 60 * i, 7100000 - 60 * (i + 1), 1024, 192000);
    QCOMPARE(shifts, (QList<int> { 0, 0, 0, 1 }));
}

// A bin is 192000 / 2048 = 93.75 Hz. A hundred 7 Hz retunes add up to 700 Hz, about 7.47 bins.
// Their whole shifts must sum to the same figure as one 700 Hz retune, so the carried fraction
// loses nothing along the way.
void TestTouchHelpers::waterfallShiftSmallStepsMatchOneLarge()
{
    WaterfallShift small;
    int total = 0;
    for (int i = 0; i < 100; ++i)
        total += small.shift(14000000 + 7 * i, 14000000 + 7 * (i + 1), 2048, 192000);
    WaterfallShift large;
    QCOMPARE(total, large.shift(14000000, 14000700, 2048, 192000));
}

// A rate of 0 yields no shift and keeps the 0.68 left by the first call. With a rate of 1 Hz over
// 4096 bins, a 61.44 MHz retune is over 250 thousand million bins. The result saturates at
// INT_MAX, and in the other direction at −INT_MAX rather than INT_MIN.
void TestTouchHelpers::waterfallShiftWithoutRate()
{
    WaterfallShift shift;
    shift.shift(7100000, 7100060, 1024, 192000);
    const double before = shift.remainder();
    QCOMPARE(shift.shift(7100060, 14000000, 1024, 0), 0);
    QCOMPARE(shift.remainder(), before);
    // A rate so small that the shift leaves the int range still converts.
    QCOMPARE(shift.shift(61440000, 0, 4096, 1), INT_MAX);
    QCOMPARE(shift.shift(0, 61440000, 4096, 1), -INT_MAX);
}

// utf8Prefix keeps the longest run of whole characters whose UTF-8 bytes fit in maxBytes.
// "Zürich-" is 1 + 2 + 4 + 1 = 8 bytes and fits exactly. "abcdefgé" would need 9 bytes, so é goes.
// Two three-byte characters use 6 bytes, and a third would need 9. "ab😀cd" is 2 + 4 + 2 = 8 bytes.
// A lone four-byte character under a limit of 3 leaves nothing.
void TestTouchHelpers::utf8Prefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "local" << 8 << "local";
    QTest::newRow("ascii cut") << "Somewhere far" << 8 << QString("Somewher");
    QTest::newRow("two-byte fits exactly") << QString::fromUtf8("Zürich-Nord") << 8 << QString::fromUtf8("Zürich-");
    QTest::newRow("two-byte split") << QString::fromUtf8("abcdefgé") << 8 << "abcdefg";
    QTest::newRow("three-byte split") << QString::fromUtf8("日本語サーバ") << 8 << QString::fromUtf8("日本");
    QTest::newRow("four-byte split") << QString::fromUtf8("abcde😀") << 8 << "abcde";
    QTest::newRow("four-byte fits") << QString::fromUtf8("ab😀cd") << 8 << QString::fromUtf8("ab😀cd");
    QTest::newRow("info line") << QString(126, 'x') + QString::fromUtf8("é") << 127 << QString(126, 'x');
    QTest::newRow("nothing fits") << QString::fromUtf8("😀") << 3 << "";
}

void TestTouchHelpers::utf8Prefix()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    // The global scope picks the free function, since the slot has the same name.
    const QByteArray cut = ::utf8Prefix(text, maxBytes);
    QVERIFY(cut.size() <= maxBytes);
    QCOMPARE(QString::fromUtf8(cut), expected);
}

// Before any list arrives, every slot shows "-" with an empty info line. Names are cut like
// utf8Prefix at 8 bytes, and info lines at 127 bytes, so 200 'i' become 127. Slots past the list
// keep "-".
void TestTouchHelpers::serverRowsFromList()
{
    ServerMenuModel model;
    for (int k = 0; k < ServerMenuModel::SlotCount; ++k) {
        QCOMPARE(model.name(k), QString("-"));
        QCOMPARE(model.info(k), QString());
    }
    model.setServers({ "local", "Somewhere far", QString::fromUtf8("日本語サーバ") },
        { "this machine", QString(200, 'i'), "third" });
    QCOMPARE(model.name(0), QString("local"));
    QCOMPARE(model.name(1), QString("Somewher"));
    QCOMPARE(model.name(2), QString::fromUtf8("日本"));
    for (int k = 3; k < ServerMenuModel::SlotCount; ++k)
        QCOMPARE(model.name(k), QString("-"));
    QCOMPARE(model.info(0), QString("this machine"));
    QCOMPARE(model.info(1), QString(127, 'i'));
    QCOMPARE(model.info(2), QString("third"));
    // A line cut inside a character keeps the character whole or drops it.
    model.setServers({}, { QString(126, 'x') + QString::fromUtf8("é") });
    QCOMPARE(model.info(0), QString(126, 'x'));
    // The menu sends each entry's slot: the constant row's values.
    for (int k = 0; k < LabelRowSize; ++k)
        QCOMPARE(labelRow(CONNECT_SERVER)[k].value, k);
}

// A shorter second list resets the names past it to "-", but the info lines past it keep their
// earlier text. Of 40 entries only s0 to s31 are taken. Index 32, like −1, yields an empty string
// rather than "-", so it lies outside the slots.
void TestTouchHelpers::serverRowsKeepOlderInfosAndTakeAtMost32()
{
    ServerMenuModel model;
    model.setServers({ "a", "b", "c" }, { "first", "second", "third" });
    model.setServers({ "x" }, { "new" });
    QCOMPARE(model.name(0), QString("x"));
    QCOMPARE(model.name(1), QString("-"));
    QCOMPARE(model.info(0), QString("new"));
    QCOMPARE(model.info(1), QString("second"));

    QStringList names, lines;
    for (int k = 0; k < 40; ++k) {
        names << QString("s%1").arg(k);
        lines << QString("line %1").arg(k);
    }
    model.setServers(names, lines);
    QCOMPARE(model.name(31), QString("s31"));
    QCOMPARE(model.info(31), QString("line 31"));
    QCOMPARE(model.name(32), QString());
    QCOMPARE(model.info(-1), QString());
}

// Runs without a GUI application, since nothing here is drawn.
QTEST_GUILESS_MAIN(TestTouchHelpers)
#include "tst_touchhelpers.moc"
