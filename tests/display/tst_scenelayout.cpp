/*
 * Tests SceneLayout, which copies a numbered TouchLayout table into fixed slot arrays of buttons,
 * analogs and labels. It then makes a graphics item in the scene for each filled slot. The calls
 * run in order: fill() picks the table, and createItems() builds the items. layOut() then places
 * the fixed items for a window size, and showValue() passes command values to the items bound to
 * them. init() gives every test a new scene, so item counts start from zero.
 */
#include "display/scenelayout.h"

#include "core/commands.h"
#include "core/commandtable.h"
#include "display/touchlayout.h"
#include "items/analog.h"
#include "items/clock.h"
#include "items/label.h"
#include "items/textbutton.h"

#include <QGraphicsScene>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestSceneLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void slotsOfEachLayout_data();
    void slotsOfEachLayout();
    void layoutValuesFitTheirCommand_data();
    void layoutValuesFitTheirCommand();
    void rebuildingReplacesTheItems();
    void fixedItemsFollowTheWindow_data();
    void fixedItemsFollowTheWindow();
    void valuesReachTheBoundItems();

private:
    // Gathers every non-null slot item; the set lets the test compare it with the scene's items in
    // any order.
    QSet<QGraphicsItem*> slotItems(const SceneLayout& layout) const;

    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QGraphicsScene> scene;
};

void TestSceneLayout::initTestCase()
{
    QVERIFY(dir.isValid());
    settings = std::make_unique<QSettings>(dir.filePath("scenelayout.conf"), QSettings::IniFormat);
}

void TestSceneLayout::init()
{
    scene = std::make_unique<QGraphicsScene>();
}

void TestSceneLayout::cleanup()
{
    // Deleting the scene also deletes the items it still holds, before the next test starts.
    scene.reset();
}

QSet<QGraphicsItem*> TestSceneLayout::slotItems(const SceneLayout& layout) const
{
    QSet<QGraphicsItem*> items;
    for (int i = 0; i < SceneLayout::SlotCount; ++i) {
        // Every slot up to SlotCount is checked, including the vacant ones.
        if (layout.button(i).item)
            items << layout.button(i).item;
        if (layout.analog(i).item)
            items << layout.analog(i).item;
        if (layout.label(i).item)
            items << layout.label(i).item;
    }
    return items;
}

void TestSceneLayout::slotsOfEachLayout_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("menuBase");
    // Layout 0 has 22 buttons, with its menu buttons at slots 2 to 13. Layout 1 has 31 buttons,
    // with its menu buttons at 18 to 29.
    QTest::newRow("scaled") << 0 << 0 << 22 << 2;
    QTest::newRow("bottom panel") << 1 << 1 << 31 << 18;
    // A number other than 0 shows layout 1.
    QTest::newRow("any other number") << 3 << 1 << 31 << 18;
}

// Every filled slot gets an item, in the scene and at its design place;
// the slots after the table's stay vacant.
void TestSceneLayout::slotsOfEachLayout()
{
    QFETCH(int, number);
    QFETCH(int, shown);
    QFETCH(int, buttons);
    QFETCH(int, menuBase);
    SceneLayout layout(scene.get(), settings.get());
    // Before any fill(), number() is -1.
    QCOMPARE(layout.number(), -1);
    QVERIFY(layout.fill(number));
    QCOMPARE(layout.number(), shown);
    QCOMPARE(layout.menuButtonBase(), menuBase);
    QCOMPARE(layout.menuButtons(), &layout.button(menuBase));
    // fill() alone creates no items.
    QVERIFY(!layout.button(0).item);
    layout.createItems();

    for (int i = 0; i < buttons; ++i) {
        const ButtonDescriptor& d = layout.button(i);
        QVERIFY2(d.item, qPrintable(QString::number(i)));
        QCOMPARE(d.item->pos(), QPointF(d.x, d.y));
    }
    // The slot just past the last button has command 0.
    QCOMPARE(layout.button(buttons).command, 0);
    // menuBase + 11 is the last of the twelve menu buttons.
    QCOMPARE(layout.button(menuBase + 11).command, int(MENU));
    QCOMPARE(layout.analog(3).command, 0);
    QCOMPARE(layout.label(1).command, 0);
    const QSet<QGraphicsItem*> items = slotItems(layout);
    // Both layouts have three sliders and one label, which is why analog 3 and label 1 are vacant
    // above.
    QCOMPARE(items.size(), buttons + 3 + 1);
    const QList<QGraphicsItem*> inScene = scene->items();
    // The scene holds the slot items and nothing else.
    QCOMPARE(QSet<QGraphicsItem*>(inScene.begin(), inScene.end()), items);
}

void TestSceneLayout::layoutValuesFitTheirCommand_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("scaled") << 0;
    QTest::newRow("bottom panel") << 1;
}

// A button starts on an entry its command's row holds, showing a value the
// store keeps as it is; a slider spans its command's bounds from the command
// table, inside the stored range.
void TestSceneLayout::layoutValuesFitTheirCommand()
{
    QFETCH(int, number);
    // Reads the static table directly, without building a SceneLayout.
    const TouchLayout& table = touchLayout(number);
    for (int i = 0; i < table.buttonCount; ++i) {
        const LayoutButton& button = table.buttons[i];
        const QByteArray where = QByteArray("button ") + button.name;
        // A button's starting entry must lie inside its command's label row.
        QVERIFY2(button.index >= 0 && button.index < labelRowLength(button.command), where.constData());
        const CommandSpec* spec = commandSpec(button.command);
        const int value = labelRow(button.command)[button.index].value;
        // Only stored commands are checked against the store's range.
        if (spec->stored)
            QVERIFY2(value >= spec->min && value <= spec->max, where.constData());
    }
    for (int i = 0; i < table.analogCount; ++i) {
        const LayoutAnalog& analog = table.analogs[i];
        const CommandSpec* spec = commandSpec(analog.command);
        // Every slider drives a stored command, and its span comes from the command table.
        QVERIFY(spec->stored);
        QCOMPARE(analog.min, spec->slider.min);
        QCOMPARE(analog.max, spec->slider.max);
        QCOMPARE(analog.value, spec->slider.start);
        QVERIFY(analog.min >= spec->min && analog.max <= spec->max);
    }
}

// Building another layout deletes the items of the one shown; building the
// one shown again changes nothing.
void TestSceneLayout::rebuildingReplacesTheItems()
{
    SceneLayout layout(scene.get(), settings.get());
    QVERIFY(layout.fill(1));
    layout.createItems();
    const QSet<QGraphicsItem*> bottom = slotItems(layout);
    // Number 7 maps to layout 1, which is already shown. fill() returns false and the items stay
    // as they are.
    QVERIFY(!layout.fill(7));
    QCOMPARE(slotItems(layout), bottom);
    QCOMPARE(layout.menuButtonBase(), 18);

    QVERIFY(layout.fill(0));
    // Switching to layout 0 deletes the items of layout 1 from the scene.
    QCOMPARE(scene->items().size(), 0);
    QVERIFY(slotItems(layout).isEmpty());
    // Slot 29, the last menu button of layout 1, is cleared because layout 0 has only 22 buttons.
    QCOMPARE(layout.button(29).command, 0);
    layout.createItems();
    // The new count is 22 buttons, 3 sliders and 1 label.
    QCOMPARE(scene->items().size(), 22 + 3 + 1);
    // In layout 0, slot 18 is the Step button, starting on entry 2.
    QCOMPARE(layout.button(18).name, QString("Step"));
    QCOMPARE(layout.button(18).index, 2);
}

void TestSceneLayout::fixedItemsFollowTheWindow_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("expected");
    // Scaled: the graphs are resized to the window, the others keep their
    // size and are drawn larger through their transform.
    QTest::newRow("scaled graph") << 0 << QSize(1600, 960) << int(FixedFFTGraph) << QRect(16, 144, 1168, 480);
    QTest::newRow("scaled clock") << 0 << QSize(1600, 960) << int(FixedClock) << QRect(1200, 144, 256, 48);
    // Bottom panel: items in the upper half stretch, the others move down.
    QTest::newRow("bottom graph") << 1 << QSize(1280, 600) << int(FixedFilterGraph) << QRect(0, 0, 1280, 600);
    QTest::newRow("bottom clock") << 1 << QSize(1280, 600) << int(FixedClock) << QRect(504, 440, 136, 16);
}

void TestSceneLayout::fixedItemsFollowTheWindow()
{
    QFETCH(int, number);
    QFETCH(QSize, window);
    QFETCH(int, index);
    QFETCH(QRect, expected);
    SceneLayout layout(scene.get(), settings.get());
    // A Clock fills every fixed index in these rows. The scene owns it, and it is registered
    // before fill().
    auto* item = new Clock(settings.get(), 0, 0);
    scene->addItem(item);
    layout.setFixedItem(index, item);
    QVERIFY(layout.fill(number));
    layout.createItems();
    // layOut() is called after createItems(), with the window size of the row.
    layout.layOut(window.width(), window.height());
    QCOMPARE(layout.fixedItem(index).item, item);
    // The bounding rectangle is mapped through the item's transform, so a scaled item shows its
    // drawn size here.
    QCOMPARE(item->mapRectToScene(item->boundingRect()).toRect(), expected);
}

// A value reaches every button of its command and the first slider and
// label of it; a value that no entry of a button carries leaves it alone.
void TestSceneLayout::valuesReachTheBoundItems()
{
    SceneLayout layout(scene.get(), settings.get());
    QVERIFY(layout.fill(1));
    layout.createItems();
    const ButtonDescriptor& zoom = layout.button(1);
    // Slot 1 of layout 1 is the FFT size button, starting on 1024.
    QCOMPARE(zoom.command, int(FFT_SIZE));
    QCOMPARE(zoom.texts.at(zoom.index), QString("1024"));

    layout.showValue(FFT_SIZE, 4096);
    QCOMPARE(zoom.texts.at(zoom.index), QString("4096"));
    layout.showValue(FFT_SIZE, 4095);
    // 4095 matches no entry, so the button keeps showing 4096.
    QCOMPARE(zoom.texts.at(zoom.index), QString("4096"));

    layout.showValue(VOLUME, 77);
    // VOLUME reaches slider 0, and CONNECT_INFO reaches label 0.
    QCOMPARE(layout.analog(0).value, 77);
    layout.showValue(CONNECT_INFO, 5);
    QCOMPARE(layout.label(0).value, 5);
    // Commands without an item change nothing.
    layout.showValue(RSSI, -80);
    QCOMPARE(layout.analog(0).value, 77);
}

QTEST_MAIN(TestSceneLayout)
#include "tst_scenelayout.moc"
