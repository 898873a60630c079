/*
 * Checks the passband rule in both directions. `passbandOf` turns a mode number and the receive
 * filter's low and high values into edges measured from the carrier, or no passband for a number
 * that names no mode. `filterForWidth` goes the other way: it picks which filter value to set, and
 * to what, for a requested width. `widthIsReachedThroughTheFilter` applies that setting and feeds
 * the result back through `passbandOf`, so each row checks the round trip. Every mode entry of the
 * `MODE` label row must have a passband.
 */
#include "core/passband.h"

#include <QtTest>

// The passband rule is what the server is sent, what the spectrum shades and
// what rig control reports, so each row is written out by hand from what a
// receiver in that mode hears.

Q_DECLARE_METATYPE(std::optional<Passband>)

class TestPassband : public QObject {
    Q_OBJECT

private slots:
    void passbandOfMode_data();
    void passbandOfMode();
    void everyModeOfTheMenuHasAPassband();
    void widthIsReachedThroughTheFilter_data();
    void widthIsReachedThroughTheFilter();
    void unknownModeHasNoFilter();
};

void TestPassband::passbandOfMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("filterLow");
    QTest::addColumn<int>("filterHigh");
    // An `optional` column lets a row expect no passband at all. Its metatype is declared above so
    // that `QTest` can carry it.
    QTest::addColumn<std::optional<Passband>>("expected");

    using P = std::optional<Passband>;
    // Sideband modes place the filter range on one side of the carrier. LSB mirrors it below:
    // 300..3000 becomes −3000..−300.
    QTest::newRow("LSB: below the carrier") << 0 << 300 << 3000 << P(Passband { -3000, -300 });
    QTest::newRow("USB: above the carrier") << 1 << 300 << 3000 << P(Passband { 300, 3000 });
    QTest::newRow("DSB: both sides") << 2 << 300 << 3000 << P(Passband { -3000, 3000 });
    // CW centres on the carrier using only the low value, split in half with integer division. For
    // example, 301 gives 150 on each side, and 1 gives 0.
    QTest::newRow("CW: low is the width") << 3 << 500 << 3000 << P(Passband { -250, 250 });
    QTest::newRow("CW: odd width truncates") << 3 << 301 << 3000 << P(Passband { -150, 150 });
    QTest::newRow("CW: narrowest") << 3 << 50 << 1500 << P(Passband { -25, 25 });
    QTest::newRow("CW: a width of 1 Hz shrinks to nothing") << 3 << 1 << 3000 << P(Passband { 0, 0 });
    QTest::newRow("FM: both sides") << 5 << 300 << 3900 << P(Passband { -3900, 3900 });
    // DSB, FM and AM take only the high value, on both sides.
    QTest::newRow("AM: the low value plays no part") << 6 << 1000 << 1500 << P(Passband { -1500, 1500 });
    // 4 lies between CW (3) and FM (5) but names no mode, so no passband is expected.
    QTest::newRow("4 names no mode") << 4 << 300 << 3000 << P();
    QTest::newRow("7 names no mode") << 7 << 300 << 3000 << P();
    QTest::newRow("negative names no mode") << -1 << 300 << 3000 << P();
}

void TestPassband::passbandOfMode()
{
    QFETCH(int, mode);
    QFETCH(int, filterLow);
    QFETCH(int, filterHigh);
    QFETCH(std::optional<Passband>, expected);

    const std::optional<Passband> band = passbandOf(mode, filterLow, filterHigh);
    // If the presence check fails, `QCOMPARE` returns, so `band` is only dereferenced below when
    // it holds a value.
    QCOMPARE(band.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(band->low, expected->low);
        QCOMPARE(band->high, expected->high);
    }
}

// The mode menu offers exactly the modes the rule knows.
void TestPassband::everyModeOfTheMenuHasAPassband()
{
    // The mode menu has six entries. Each one's value must yield a passband for a typical
    // 300..3000 filter.
    const int count = labelRowLength(MODE);
    QCOMPARE(count, 6);
    for (int i = 0; i < count; ++i) {
        const LabelEntry& entry = labelRow(MODE)[i];
        // The entry's text serves as the failure message, naming the mode that has no passband.
        QVERIFY2(passbandOf(entry.value, 300, 3000).has_value(), entry.text);
    }
}

void TestPassband::widthIsReachedThroughTheFilter_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("filterLow");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("reached");

    // LSB and USB move the high edge so that high minus low equals the width. For example, 300 +
    // 2400 = 2700, and 1000 + 2000 = 3000.
    QTest::newRow("LSB keeps the low edge") << 0 << 2400 << 300 << int(FILTER_RX_HI) << 2700 << 2400;
    QTest::newRow("USB keeps the low edge") << 1 << 2000 << 1000 << int(FILTER_RX_HI) << 3000 << 2000;
    // Symmetric modes set the high value to half the width. An odd width loses a hertz: 2701 / 2 =
    // 1350, which plays back as 2700.
    QTest::newRow("DSB halves the width") << 2 << 6000 << 300 << int(FILTER_RX_HI) << 3000 << 6000;
    // CW sets the low value to the width itself. Since `passbandOf` halves it, 501 becomes ±250, a
    // width of 500.
    QTest::newRow("CW sets the low value") << 3 << 500 << 300 << int(FILTER_RX_LO) << 500 << 500;
    QTest::newRow("CW odd width comes out even") << 3 << 501 << 300 << int(FILTER_RX_LO) << 501 << 500;
    QTest::newRow("FM halves the width") << 5 << 5000 << 300 << int(FILTER_RX_HI) << 2500 << 5000;
    QTest::newRow("AM odd width comes out even") << 6 << 2701 << 300 << int(FILTER_RX_HI) << 1350 << 2700;
    // The widest a program can send: the edge saturates instead of wrapping negative.
    QTest::newRow("USB widest width") << 1 << INT_MAX << 300 << int(FILTER_RX_HI) << INT_MAX << INT_MAX - 300;
}

void TestPassband::widthIsReachedThroughTheFilter()
{
    QFETCH(int, mode);
    QFETCH(int, width);
    QFETCH(int, filterLow);
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(int, reached);

    const std::optional<FilterSetting> filter = filterForWidth(mode, width, filterLow);
    // If there is no setting, `QVERIFY` returns before `filter` is dereferenced.
    QVERIFY(filter);
    QCOMPARE(int(filter->id), id);
    QCOMPARE(filter->value, value);

    // Applied to the filter values, the setting gives the width asked for,
    // as far as the rule can hold it.
    int low = filterLow;
    // This is the high value before the setting is applied. The setting replaces it when it names
    // `FILTER_RX_HI`; for CW it is ignored.
    int high = 3000;
    (filter->id == FILTER_RX_LO ? low : high) = filter->value;
    QCOMPARE(passbandOf(mode, low, high)->width(), reached);
}

void TestPassband::unknownModeHasNoFilter()
{
    // Numbers that name no mode give no filter setting. 4 falls inside the numbering and 9 beyond
    // it.
    QVERIFY(!filterForWidth(4, 2700, 300));
    QVERIFY(!filterForWidth(9, 2700, 300));
}

QTEST_GUILESS_MAIN(TestPassband)
#include "tst_passband.moc"
