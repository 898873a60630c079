/*
 * Checks the Analog slider item, which is driven by an AnalogDescriptor: a touch or a held drag
 * turns a y position into a value between min and max, emits changed(command, value) and writes
 * the value back through the descriptor pointer. Painting places a knob by the stored value, and
 * construction writes four default colour keys to the settings. Each test keeps the TempSettings
 * store and the descriptor alive for as long as the item, because the item is built from pointers
 * to both.
 */
#include <QSignalSpy>
#include <QtTest>

#include "items/analog.h"
#include "items/analogdescriptor.h"
#include "itemtestutil.h"

namespace {
// Item size given to every descriptor, and the default slider colour that the knob fill is
// searched for.
constexpr int W = 40;
constexpr int H = 104;
constexpr QRgb slider = qRgb(0x00, 0xa0, 0xa0);
} // namespace

class TestAnalog : public QObject {
    Q_OBJECT

private slots:
    void touchSetsValue_data();
    void touchSetsValue();
    void dragBeyondEndsKeepsClampedEnd();
    void knobFollowsValue_data();
    void knobFollowsValue();
    void firstStartWritesEveryColourKey();
};

// Command VOLUME lets the tests check the first argument of changed().
static AnalogDescriptor slot(int min, int max, int value)
{
    AnalogDescriptor descriptor;
    descriptor.name = "Vol";
    descriptor.command = VOLUME;
    descriptor.min = min;
    descriptor.max = max;
    descriptor.value = value;
    descriptor.width = W;
    descriptor.height = H;
    return descriptor;
}

// The value is (H − y)·(max − min)/H + min, truncated. On 0 to 255, y = 52 gives 52·255/104 =
// 127.5, so 127, and y = 103 gives 2.45, so 2. On −120 to −20, y = 52 gives 50 − 120 = −70.
void TestAnalog::touchSetsValue_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("expected");

    QTest::newRow("volume: top") << 0 << 255 << 0 << 255;
    QTest::newRow("volume: middle") << 0 << 255 << 52 << 127;
    QTest::newRow("volume: last row") << 0 << 255 << 103 << 2;
    QTest::newRow("waterfall max: middle") << -120 << -20 << 52 << -70;
    // 53·100/104 − 120 = −69.04: truncation goes toward zero, not down.
    QTest::newRow("waterfall max: truncated toward zero") << -120 << -20 << 51 << -69;
}

void TestAnalog::touchSetsValue()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, y);
    QFETCH(int, expected);

    TempSettings store;
    ItemScene scene;
    AnalogDescriptor descriptor = slot(min, max, min);
    Analog analog(&store.settings, &descriptor);
    scene.scene.addItem(&analog);
    // An offset position makes sure the item maps scene input into its own coordinates.
    analog.setPos(100, 50);
    QVERIFY(scene.exposed());
    QSignalSpy spy(&analog, &Analog::changed);

    scene.click(&analog, QPointF(W / 2, y));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(VOLUME));
    QCOMPARE(spy.at(0).at(1).toInt(), expected);
    QCOMPARE(descriptor.value, expected);
    scene.scene.removeItem(&analog);
}

// Moves without a held button emit nothing. Pressing at y = 52 emits 127. Dragging to y = −100,
// and then above and to the side of the item, clamps to 255 and still emits. Dragging to y = 230
// clamps to 0. Only the press and the three drags emit, so the release adds no fifth signal.
void TestAnalog::dragBeyondEndsKeepsClampedEnd()
{
    TempSettings store;
    ItemScene scene;
    AnalogDescriptor descriptor = slot(0, 255, 0);
    Analog analog(&store.settings, &descriptor);
    scene.scene.addItem(&analog);
    analog.setPos(100, 150);
    QVERIFY(scene.exposed());
    QSignalSpy spy(&analog, &Analog::changed);

    scene.drag(&analog, QPointF(W / 2, 20)); // hovering, no button: nothing
    QCOMPARE(spy.count(), 0);

    scene.press(&analog, QPointF(W / 2, 52));
    scene.drag(&analog, QPointF(W / 2, -100));
    scene.drag(&analog, QPointF(W + 30, -140)); // sideways off the slider too
    scene.drag(&analog, QPointF(W / 2, 230));
    scene.release(&analog, QPointF(W / 2, 230));
    QCOMPARE(spy.count(), 4);
    const QList<int> values
        = { spy.at(0).at(1).toInt(), spy.at(1).at(1).toInt(), spy.at(2).at(1).toInt(), spy.at(3).at(1).toInt() };
    QCOMPARE(values, (QList<int> { 127, 255, 255, 0 }));
    QCOMPARE(descriptor.value, 0);

    scene.drag(&analog, QPointF(W / 2, 52)); // released: moves no longer set the value
    QCOMPARE(spy.count(), 4);
    scene.scene.removeItem(&analog);
}

void TestAnalog::knobFollowsValue_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("knobY");

    // k = h − ((value − min)·h/(max − min) + 3)
    QTest::newRow("volume 127") << 0 << 255 << 127 << 104 - (127 * 104 / 255 + 3);
    QTest::newRow("volume 0 at the bottom") << 0 << 255 << 0 << 101;
    QTest::newRow("volume 255 partly above the top") << 0 << 255 << 255 << -3;
    QTest::newRow("waterfall min -100") << -200 << 0 << -100 << 104 - (100 * 104 / 200 + 3);
    QTest::newRow("value above max is drawn off the track") << 0 << 255 << 300 << -21;
    QTest::newRow("empty range does not divide by zero") << 5 << 5 << 5 << 101;
}

void TestAnalog::knobFollowsValue()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(int, knobY);

    TempSettings store;
    AnalogDescriptor descriptor = slot(min, max, 0);
    Analog analog(&store.settings, &descriptor);
    // setValue does not clamp, so 300 stays 300 and the knob is drawn above the track.
    analog.setValue(value);
    QCOMPARE(descriptor.value, value); // stored as given
    const QImage image = renderItem(&analog);

    int firstSliderRow = -1;
    for (int y = 0; y < H && firstSliderRow < 0; ++y)
        if (rgbAt(image, W / 2, y) == slider)
            firstSliderRow = y;
    // The knob's black outline spans rows k to k + 5; its fill is rows k + 1 to k + 4.
    const int expected = knobY + 4 < 0 ? -1 : qMax(0, knobY + 1);
    QCOMPARE(firstSliderRow, expected);
}

// Only the four colour keys are written, the item clips its drawing to its shape, and its bounds
// come from the descriptor's width and height.
void TestAnalog::firstStartWritesEveryColourKey()
{
    TempSettings store;
    AnalogDescriptor descriptor = slot(0, 255, 0);
    Analog analog(&store.settings, &descriptor);
    QCOMPARE(store.settings.value("display/colorAnalogBackground1").toString(), QString("#1e1e1e"));
    QCOMPARE(store.settings.value("display/colorAnalogBackground2").toString(), QString("#414141"));
    QCOMPARE(store.settings.value("display/colorAnalogSlider").toString(), QString("#00a0a0"));
    QCOMPARE(store.settings.value("display/colorAnalogName").toString(), QString("#0080e0"));
    QCOMPARE(store.settings.allKeys().size(), 4);
    QVERIFY(analog.flags() & QGraphicsItem::ItemClipsToShape);
    QCOMPARE(analog.boundingRect(), QRectF(0, 0, W, H));
}

QTEST_MAIN(TestAnalog)
#include "tst_analog.moc"
