/*
 * Drives Numeric readouts through scene clicks and wheel events and through setValue, setMarked
 * and renderItem, checking which digit cell a position picks, how steps are held between minimum
 * and maximum, when changed is emitted, and which pixels the group dots, the sign and the marking
 * colour set. Cells are Pitch pixels wide, so an n-digit readout is n × Pitch wide. Several tests
 * use an 8-digit receive readout from rxReadout, bounded by MaxFreq.
 */
#include <QSignalSpy>
#include <QtTest>
#include <limits>

#include "items/numeric.h"
#include "itemtestutil.h"

namespace {
constexpr int Pitch = 30;
constexpr int W = 8 * Pitch;
constexpr int H = 40;
// Upper bound of the receive readout; steps beyond it are held here.
constexpr int MaxFreq = 61440000;
// The default colorNumericBackground, so ink checks look for any other colour.
constexpr QRgb background = qRgb(0x10, 0x20, 0x10);
} // namespace

class TestNumeric : public QObject {
    Q_OBJECT

private slots:
    void press_data();
    void press();
    void wheel_data();
    void wheel();
    void setValueNeitherClampsNorSignals();
    void digitsBeyondTenKeepPlaceValuesInRange();
    void groupDotsAndSign_data();
    void groupDotsAndSign();
    void firstStartWritesEveryColourKey();
    void markedOnlyWhileSet();
};

// A receive-frequency readout as the display builds it: size 0 first, then setSize.
static std::unique_ptr<Numeric> rxReadout(QSettings* settings, int value)
{
    // Eight digits between 0 and MaxFreq.
    auto numeric = std::make_unique<Numeric>(settings, "RX", 0, 0, value, 8, 0, MaxFreq);
    numeric->setSize(W, H);
    return numeric;
}

void TestNumeric::press_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("expected");

    // The last of 8 cells is the units: its upper half adds 1, its lower half subtracts 1.
    QTest::newRow("upper half of last cell adds 1 Hz") << 7050000 << QPoint(W - 2, 5) << 7050001;
    QTest::newRow("lower half of last cell subtracts 1 Hz") << 7050000 << QPoint(W - 2, H - 5) << 7049999;
    // The first cell is worth 10 000 000: 7 050 000 - 10 000 000 is held at 0, and 55 000 000 + 10
    // 000 000 at MaxFreq.
    QTest::newRow("lower half of first cell clamps at 0") << 7050000 << QPoint(Pitch / 2, H - 5) << 0;
    QTest::newRow("upper half of first cell clamps at max") << 55000000 << QPoint(Pitch / 2, 5) << MaxFreq;
    QTest::newRow("first third of first cell is still the first") << 1000000 << QPoint(2, 5) << 11000000;
    // Cell boundaries sit a third of a pitch to the right: x = 39 still picks the first cell,
    // worth 10 000 000, and x = 40 the second, worth 1 000 000.
    QTest::newRow("cells start a third of a pitch late") << 0 << QPoint(Pitch + Pitch / 3 - 1, 5) << 10000000;
    QTest::newRow("... and then the next cell") << 0 << QPoint(Pitch + Pitch / 3, 5) << 1000000;
    // Row 20 of 40 already counts as the lower half.
    QTest::newRow("y = height/2 is the lower half") << 500 << QPoint(W - 2, H / 2) << 499;
    QTest::newRow("y just above it is the upper half") << 500 << QPoint(W - 2, H / 2 - 1) << 501;
    // At the maximum a step up still emits once, with the unchanged value.
    QTest::newRow("already at max: same value again") << MaxFreq << QPoint(W - 2, 5) << MaxFreq;
}

void TestNumeric::press()
{
    QFETCH(int, value);
    QFETCH(QPoint, pos);
    QFETCH(int, expected);

    TempSettings store;
    ItemScene scene;
    auto numeric = rxReadout(&store.settings, value);
    scene.scene.addItem(numeric.get());
    numeric->setPos(20, 30);
    QVERIFY(scene.exposed());
    QSignalSpy spy(numeric.get(), &Numeric::changed);

    scene.click(numeric.get(), pos);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), expected);
    QCOMPARE(numeric->getValue(), expected);
}

void TestNumeric::wheel_data()
{
    QTest::addColumn<QList<int>>("angleDeltas");
    QTest::addColumn<QList<int>>("announced");

    using L = QList<int>;
    QTest::newRow("one notch up") << L { 120 } << L { 7050100 };
    QTest::newRow("one notch down") << L { -120 } << L { 7049900 };
    // One event moves one step however large its delta, so 960 and 240 each give only +100.
    QTest::newRow("a fast spin is still one step") << L { 960 } << L { 7050100 };
    QTest::newRow("no rotation is no step") << L { 0 } << L {};
    // Touchpads and smooth wheels: a step only when a notch is complete.
    QTest::newRow("part of a notch is no step") << L { 60 } << L {};
    QTest::newRow("eight fifteens make one step") << repeated(8, 15) << L { 7050100 };
    QTest::newRow("40 and 80 make one step") << L { 40, 80 } << L { 7050100 };
    // 100 + 100 makes one step with 80 left, and the third 100 brings it to 180, another step with
    // 60 left.
    QTest::newRow("the rest carries over") << L { 100, 100, 100 } << L { 7050100, 7050200 };
    // The -60 is dropped when the wheel turns back, and 60 alone is not a notch.
    QTest::newRow("turning back cancels the part") << L { -60, 60 } << L {};
    QTest::newRow("two notches at once are one step") << L { 240 } << L { 7050100 };
}

void TestNumeric::wheel()
{
    QFETCH(QList<int>, angleDeltas);
    QFETCH(QList<int>, announced);

    TempSettings store;
    ItemScene scene;
    auto numeric = rxReadout(&store.settings, 7050000);
    scene.scene.addItem(numeric.get());
    QVERIFY(scene.exposed());
    QSignalSpy spy(numeric.get(), &Numeric::changed);

    for (int delta : angleDeltas)
        scene.wheel(numeric.get(), QPointF(5 * Pitch + Pitch / 2, H / 2), delta); // the hundreds cell
    QList<int> sent;
    for (const QList<QVariant>& args : spy)
        sent << args.at(0).toInt();
    QCOMPARE(sent, announced);
    QCOMPARE(numeric->getValue(), announced.isEmpty() ? 7050000 : announced.last());
}

void TestNumeric::setValueNeitherClampsNorSignals()
{
    TempSettings store;
    auto numeric = rxReadout(&store.settings, 0);
    QSignalSpy spy(numeric.get(), &Numeric::changed);
    // 99 999 999 exceeds MaxFreq yet is stored as given.
    numeric->setValue(99999999);
    QCOMPARE(numeric->getValue(), 99999999);
    QCOMPARE(spy.count(), 0);
}

void TestNumeric::digitsBeyondTenKeepPlaceValuesInRange()
{
    TempSettings store;
    ItemScene scene;
    const int intMax = std::numeric_limits<int>::max();
    // Fourteen digits are asked for, but the width set below leaves ten cells, so the leftmost is
    // worth 10^9.
    Numeric numeric(&store.settings, "", 0, 0, 2000000000, 14, 0, intMax);
    numeric.setSize(10 * Pitch, H); // at most ten cells
    scene.scene.addItem(&numeric);
    QVERIFY(scene.exposed());
    QSignalSpy spy(&numeric, &Numeric::changed);

    scene.click(&numeric, QPointF(Pitch / 2, 5)); // leftmost cell: 10^9, the sum passes INT_MAX
    // 2 000 000 000 + 1 000 000 000 would overflow int; the result is held at INT_MAX.
    QCOMPARE(spy.takeFirst().at(0).toInt(), intMax);
    scene.click(&numeric, QPointF(10 * Pitch - 2, 5)); // rightmost cell: units
    // Already at INT_MAX a step up stays there, and the step down below gives INT_MAX - 1.
    QCOMPARE(spy.takeFirst().at(0).toInt(), intMax);
    scene.click(&numeric, QPointF(10 * Pitch - 2, H - 2));
    QCOMPARE(spy.takeFirst().at(0).toInt(), intMax - 1);
    scene.scene.removeItem(&numeric);
}

void TestNumeric::groupDotsAndSign_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("dotsBefore");

    // A value of 0 leaves the leading cells blank, so only dots can put ink there.
    QTest::newRow("8 digits: MHz, kHz and Hz groups") << 8 << 0 << QList<int> { 2, 5 };
    QTest::newRow("7 digits") << 7 << 0 << QList<int> { 1, 4 };
    QTest::newRow("6 digits: keypad, no dots") << 6 << 0 << QList<int> {};
}

void TestNumeric::groupDotsAndSign()
{
    QFETCH(int, digits);
    QFETCH(int, value);
    QFETCH(QList<int>, dotsBefore);

    TempSettings store;
    Numeric numeric(&store.settings, "", 0, 0, value, digits, 0, 999999);
    numeric.setSize(digits * Pitch, H);
    const QImage image = renderItem(&numeric);
    // Checks the left edge of each inner cell, where only a dot can put ink while the value is 0.
    for (int i = 1; i < digits - 1; ++i) {
        const QRect dotStrip(i * Pitch + 2, 1, 3, H - 2);
        QCOMPARE(hasInkOtherThan(image, dotStrip, background), dotsBefore.contains(i));
    }

    // A negative value keeps its minus sign in the cell before its digits.
    const int margin = Pitch / 5 - 5;
    // margin is 30 / 5 - 5 = 1, so the strip starts at (digits - 2) × 30 + 4 and is 25 columns
    // wide, inside the cell before the last, where -5 puts its minus.
    const QRect signCell((digits - 2) * Pitch + margin + 3, 1, Pitch - margin - 4, H - 2);
    QVERIFY(!hasInkOtherThan(image, signCell, background));
    numeric.setValue(-5);
    QVERIFY(hasInkOtherThan(renderItem(&numeric), signCell, background));
}

void TestNumeric::firstStartWritesEveryColourKey()
{
    TempSettings store;
    auto numeric = rxReadout(&store.settings, 0);
    QCOMPARE(store.settings.value("display/colorNumericName").toString(), QString("#0080e0"));
    QCOMPARE(store.settings.value("display/colorNumericValue").toString(), QString("#00f000"));
    QCOMPARE(store.settings.value("display/colorNumericFrame").toString(), QString("#000000"));
    QCOMPARE(store.settings.value("display/colorNumericBackground").toString(), QString("#102010"));
    QCOMPARE(store.settings.value("display/colorNumericMarked").toString(), QString("#c00000"));
    // Exactly these five keys, and the item takes the size given to setSize.
    QCOMPARE(store.settings.allKeys().size(), 5);
    QCOMPARE(numeric->boundingRect(), QRectF(0, 0, W, H));
}

// The transmit readout while keyed: the whole background turns the marking
// colour, and back when unmarked.
void TestNumeric::markedOnlyWhileSet()
{
    TempSettings store;
    Numeric numeric(&store.settings, "TX", 0, 0, 14074000, 9, 0, 999999999);
    numeric.setSize(9 * Pitch, H);
    // A corner pixel that shows only the background colour, normal or marked.
    const QPoint corner(9 * Pitch - 3, H - 3);
    QCOMPARE(renderItem(&numeric).pixelColor(corner), QColor("#102010"));
    numeric.setMarked(true);
    QVERIFY(numeric.isMarked());
    QCOMPARE(renderItem(&numeric).pixelColor(corner), QColor("#c00000"));
    numeric.setMarked(false);
    QCOMPARE(renderItem(&numeric).pixelColor(corner), QColor("#102010"));
}

QTEST_MAIN(TestNumeric)
#include "tst_numeric.moc"
