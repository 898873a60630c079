/*
 * Tests TextButton by building each button from a ButtonDescriptor and a label row through
 * makeButton, then clicking it in an ItemScene or rendering it alone. A press on the left or right
 * half steps the descriptor's index through a list, flips a two-entry toggle, fires a single entry
 * or moves an analog value. Each press emits pressed with the command and the value. Rendered
 * pixels are sampled at fixed points for the LED bar, the position dots and the background, and
 * the colour defaults written to settings are checked.
 */
#include <QSignalSpy>
#include <QtTest>

#include "items/buttondescriptor.h"
#include "items/textbutton.h"
#include "itemtestutil.h"

using Entries = QList<QPair<QByteArray, int>>;
// Lets Entries serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Entries)

namespace {
constexpr int W = 121; // odd, so that width/2 truncates
constexpr int H = 60;
// These colours equal the LED and position defaults checked in firstStartWritesEveryColourKey; the
// top-left colours are the first background colours of the idle, pressed and active states.
constexpr QRgb ledOn = qRgb(0x00, 0xe0, 0x00);
constexpr QRgb ledOff = qRgb(0, 0, 0);
constexpr QRgb dotOn = qRgb(0x00, 0xe0, 0x00);
constexpr QRgb dotOff = qRgb(0, 0, 0);
constexpr QRgb idleTopLeft = qRgb(0x28, 0x28, 0x28);
constexpr QRgb pressedTopLeft = qRgb(0x4b, 0x4b, 0xaf);
constexpr QRgb activeTopLeft = qRgb(0x28, 0x28, 0xaf);

// In the rows below, threeModes steps as a list, onOff as a toggle, exitOnly as a single action
// and analog as a number that presses keep between 0 and 255.
const Entries threeModes = { { "LSB", 10 }, { "USB", 20 }, { "CW", 30 } };
const Entries onOff = { { "OFF", 0 }, { "ON", 1 } };
const Entries exitOnly = { { "exit", 7 } };
const Entries analog = { { "ANALOG", 256 }, { "x", 0 } };

// With W = 121 and H = 60, integer division puts the right dot at (105, 30), the left one at (15,
// 30) and the LED centre at (45 + 15, 7 + 3) = (60, 10).
QPoint rightDot()
{
    return QPoint(7 * W / 8, H / 2);
}
QPoint leftDot()
{
    return QPoint(W / 8, H / 2);
}
QPoint ledCentre()
{
    return QPoint(3 * W / 8 + W / 8, H / 8 + H / 16);
}
} // namespace

class TestTextButton : public QObject {
    Q_OBJECT

private slots:
    void pressSteps_data();
    void pressSteps();
    void halvesSplitAtIntegerMiddle_data();
    void halvesSplitAtIntegerMiddle();
    void toggleLedFollowsPresses();
    void positionDots_data();
    void positionDots();
    void backgroundFollowsPressAndActiveState();
    void indexOutsideTextsDrawnAsNumber();
    void setValue_data();
    void setValue();
    void tableTextsFollowMenuTitles();
    void firstStartWritesEveryColourKey();

private:
    // Keeps the descriptor and its item in one heap object, so the descriptor pointer given to the
    // item stays valid for the item's life; the item is declared last and so is destroyed first.
    struct Button {
        ButtonDescriptor descriptor;
        std::unique_ptr<TextButton> item;
    };
    std::unique_ptr<Button> makeButton(QSettings* settings, const Entries& row, int index, int width = W);
};

std::unique_ptr<TestTextButton::Button> TestTextButton::makeButton(
    QSettings* settings, const Entries& row, int index, int width)
{
    const TestLabelRow table(row);
    auto button = std::make_unique<Button>();
    // pressSteps checks that pressed reports this command as its first argument.
    button->descriptor.command = MODE;
    button->descriptor.name = "Mode";
    button->descriptor.index = index;
    button->descriptor.width = width;
    button->descriptor.height = H;
    button->item = std::make_unique<TextButton>(settings, &button->descriptor, table.row());
    return button;
}

void TestTextButton::pressSteps_data()
{
    QTest::addColumn<Entries>("row");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("rightHalf");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<int>("expectedValue");

    // Index is the entry before the press and rightHalf picks the side; lists clamp at both ends,
    // a toggle flips whichever half is hit, and a single entry fires its value on either side.
    QTest::newRow("list right steps up") << threeModes << 1 << true << 2 << 30;
    QTest::newRow("list left steps down") << threeModes << 1 << false << 0 << 10;
    QTest::newRow("list stays at last entry") << threeModes << 2 << true << 2 << 30;
    QTest::newRow("list stays at first entry") << threeModes << 0 << false << 0 << 10;
    QTest::newRow("toggle off->on, left half") << onOff << 0 << false << 1 << 1;
    QTest::newRow("toggle on->off, right half") << onOff << 1 << true << 0 << 0;
    QTest::newRow("single fires its one value") << exitOnly << 0 << true << 0 << 7;
    // For the analog row the index itself is the value: a press moves it by one, and it stays at
    // 255 on the right and at 0 on the left.
    QTest::newRow("analog right") << analog << 100 << true << 101 << 101;
    QTest::newRow("analog left") << analog << 100 << false << 99 << 99;
    QTest::newRow("analog stops below upper bound") << analog << 255 << true << 255 << 255;
    QTest::newRow("analog stops at lower bound") << analog << 0 << false << 0 << 0;
}

void TestTextButton::pressSteps()
{
    QFETCH(Entries, row);
    QFETCH(int, index);
    QFETCH(bool, rightHalf);
    QFETCH(int, expectedIndex);
    QFETCH(int, expectedValue);

    TempSettings store;
    ItemScene scene;
    auto button = makeButton(&store.settings, row, index);
    scene.scene.addItem(button->item.get());
    button->item->setPos(10, 20);
    QVERIFY(scene.exposed());
    QSignalSpy spy(button->item.get(), &TextButton::pressed);

    // Clicks five pixels inside the chosen edge, at mid height, so the point lies clearly in one
    // half.
    scene.click(button->item.get(), QPointF(rightHalf ? W - 5 : 5, H / 2));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(MODE));
    QCOMPARE(spy.at(0).at(1).toInt(), expectedValue);
    QCOMPARE(button->descriptor.index, expectedIndex);

    // A second press at the same end keeps emitting the same value.
    if (expectedIndex == index) {
        scene.click(button->item.get(), QPointF(rightHalf ? W - 5 : 5, H / 2));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(1).toInt(), expectedValue);
    }
}

void TestTextButton::halvesSplitAtIntegerMiddle_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("expectedIndex");
    // W / 2 is 60 while the true middle of 121 pixels is 60.5: column 60 counts as right and steps
    // from 1 to 2, column 59 steps down to 0.
    QTest::newRow("x = width/2 is right") << W / 2 << 2;
    QTest::newRow("one pixel left of it") << W / 2 - 1 << 0;
}

void TestTextButton::halvesSplitAtIntegerMiddle()
{
    QFETCH(int, x);
    QFETCH(int, expectedIndex);
    TempSettings store;
    ItemScene scene;
    auto button = makeButton(&store.settings, threeModes, 1);
    scene.scene.addItem(button->item.get());
    QVERIFY(scene.exposed());
    scene.click(button->item.get(), QPointF(x, H / 2));
    QCOMPARE(button->descriptor.index, expectedIndex);
}

void TestTextButton::toggleLedFollowsPresses()
{
    TempSettings store;
    ItemScene scene;
    auto button = makeButton(&store.settings, onOff, 0);
    scene.scene.addItem(button->item.get());
    QVERIFY(scene.exposed());

    QCOMPARE(rgbAt(renderItem(button->item.get()), ledCentre().x(), ledCentre().y()), ledOff);
    // The toggle flips on a press in either half: this click at (W - 3, 3) turns it on and the
    // next one turns it off.
    scene.click(button->item.get(), QPointF(W - 3, 3));
    QCOMPARE(rgbAt(renderItem(button->item.get()), ledCentre().x(), ledCentre().y()), ledOn);
    scene.click(button->item.get(), QPointF(W - 3, 3));
    QCOMPARE(rgbAt(renderItem(button->item.get()), ledCentre().x(), ledCentre().y()), ledOff);
    // The bar's outline is drawn in the off colour even when lit.
    scene.click(button->item.get(), QPointF(3, 3));
    // Samples (45, 7), the top-left corner of the bar, after the left-half click lit it again.
    QCOMPARE(rgbAt(renderItem(button->item.get()), 3 * W / 8, H / 8), ledOff);
}

void TestTextButton::positionDots_data()
{
    QTest::addColumn<Entries>("row");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRgb>("left");
    QTest::addColumn<QRgb>("right");

    QTest::newRow("list first") << threeModes << 0 << dotOff << dotOn;
    QTest::newRow("list middle") << threeModes << 1 << dotOn << dotOn;
    QTest::newRow("list last") << threeModes << 2 << dotOn << dotOff;
    QTest::newRow("analog at lower bound") << analog << 0 << dotOff << dotOn;
    QTest::newRow("analog inside") << analog << 128 << dotOn << dotOn;
    QTest::newRow("analog at top") << analog << 255 << dotOn << dotOff;
}

void TestTextButton::positionDots()
{
    QFETCH(Entries, row);
    QFETCH(int, index);
    QFETCH(QRgb, left);
    QFETCH(QRgb, right);

    TempSettings store;
    auto button = makeButton(&store.settings, row, index);
    const QImage image = renderItem(button->item.get());
    // Each dot is sampled one pixel right of and below its centre; a dot is lit only when a press
    // on that side could still move the index.
    QCOMPARE(rgbAt(image, leftDot().x() + 1, leftDot().y() + 1), left);
    QCOMPARE(rgbAt(image, rightDot().x() + 1, rightDot().y() + 1), right);
    // No LED bar on these kinds: the background shows there.
    QVERIFY(rgbAt(image, ledCentre().x(), ledCentre().y()) != ledOn);
}

void TestTextButton::backgroundFollowsPressAndActiveState()
{
    TempSettings store;
    ItemScene scene;
    auto button = makeButton(&store.settings, exitOnly, 0);
    TextButton* item = button->item.get();
    scene.scene.addItem(item);
    QVERIFY(scene.exposed());

    QCOMPARE(rgbAt(renderItem(item), 3, 3), idleTopLeft);
    item->setActiveState(true);
    item->refresh();
    QCOMPARE(rgbAt(renderItem(item), 3, 3), activeTopLeft);
    scene.press(item, QPointF(3, 3));
    QCOMPARE(rgbAt(renderItem(item), 3, 3), pressedTopLeft); // pressed wins over active
    scene.release(item, QPointF(3, 3));
    // Releasing drops back to the active background, not to idle.
    QCOMPARE(rgbAt(renderItem(item), 3, 3), activeTopLeft);
    item->setActiveState(false);
    // Clearing the active state shows in the next render without a refresh call.
    QCOMPARE(rgbAt(renderItem(item), 3, 3), idleTopLeft);
}

void TestTextButton::indexOutsideTextsDrawnAsNumber()
{
    TempSettings store;
    // Single buttons draw no indicators, so the images differ only by the centre text.
    auto outside = makeButton(&store.settings, exitOnly, 7);
    auto seven = makeButton(&store.settings, { { "7", 0 } }, 0);
    auto inside = makeButton(&store.settings, exitOnly, 0);
    // An index of 7 outside the one-entry texts draws the same picture as a button whose only text
    // is 7, and differs from the entry's own text.
    QCOMPARE(renderItem(outside->item.get()), renderItem(seven->item.get()));
    QVERIFY(renderItem(inside->item.get()) != renderItem(seven->item.get()));

    auto negative = makeButton(&store.settings, exitOnly, -1);
    auto minusOne = makeButton(&store.settings, { { "-1", 0 } }, 0);
    QCOMPARE(renderItem(negative->item.get()), renderItem(minusOne->item.get()));

    // An analog button shows its value as a number in the centre (dots aside).
    auto analogButton = makeButton(&store.settings, analog, 42);
    auto fortyTwo = makeButton(&store.settings, { { "42", 0 } }, 0);
    const QRect centre(W / 4, 0, W / 2, H);
    // Only the middle half is compared, since the analog button draws position dots at its sides
    // and the one-entry reference does not.
    QCOMPARE(renderItem(analogButton->item.get()).copy(centre), renderItem(fortyTwo->item.get()).copy(centre));

    // Pressing a single button whose index lies beyond the value slots stays in bounds.
    ItemScene scene;
    auto far = makeButton(&store.settings, exitOnly, 1000);
    scene.scene.addItem(far->item.get());
    QVERIFY(scene.exposed());
    QSignalSpy spy(far->item.get(), &TextButton::pressed);
    scene.click(far->item.get(), QPointF(3, 3));
    // The press is emitted once and the out-of-range index is left unchanged.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(far->descriptor.index, 1000);
}

void TestTextButton::setValue_data()
{
    QTest::addColumn<Entries>("row");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expectedIndex");

    // setValue looks up the entry carrying a value in list and toggle rows, keeps the index when
    // no entry has it, takes the value unclamped as the index for analog rows, and does nothing
    // with an empty row.
    QTest::newRow("list: value found") << threeModes << 0 << 30 << 2;
    QTest::newRow("list: absent value leaves the entry") << threeModes << 1 << 25 << 1;
    QTest::newRow("toggle") << onOff << 0 << 1 << 1;
    QTest::newRow("analog: value is the index, unclamped") << analog << 3 << 300 << 300;
    QTest::newRow("no texts: ignored") << Entries() << 4 << 0 << 4;
}

void TestTextButton::setValue()
{
    QFETCH(Entries, row);
    QFETCH(int, index);
    QFETCH(int, value);
    QFETCH(int, expectedIndex);

    TempSettings store;
    auto button = makeButton(&store.settings, row, index);
    QSignalSpy spy(button->item.get(), &TextButton::pressed);
    button->item->setValue(value);
    QCOMPARE(button->descriptor.index, expectedIndex);
    QCOMPARE(spy.count(), 0); // a value from the display is not a press
}

void TestTextButton::tableTextsFollowMenuTitles()
{
    TempSettings store;
    const TestLabelRow table({ { "160", 1 }, { "80", 2 } });
    ButtonDescriptor descriptor;
    descriptor.command = BAND;
    descriptor.texts = QStringList { "Band" };
    descriptor.width = W;
    descriptor.height = H;
    TextButton button(&store.settings, &descriptor, table.row());
    // The row's texts are appended after the descriptor's own first text, while their values are
    // stored from slot 0.
    QCOMPARE(descriptor.texts, (QStringList { "Band", "160", "80" }));
    QCOMPARE(descriptor.values[0], 1);
    QCOMPARE(descriptor.values[1], 2);
    QCOMPARE(button.boundingRect(), QRectF(0, 0, W, H));
}

void TestTextButton::firstStartWritesEveryColourKey()
{
    TempSettings store;
    auto button = makeButton(&store.settings, exitOnly, 0);
    const QList<QPair<QString, QString>> keys = {
        { "display/colorButtonBackground1", "#282828" },
        { "display/colorButtonBackground2", "#4b4b4b" },
        { "display/colorButtonPressedBackground1", "#4b4baf" },
        { "display/colorButtonPressedBackground2", "#282828" },
        { "display/colorButtonActive1", "#2828af" },
        { "display/colorButtonActive2", "#4b4b4b" },
        { "display/colorButtonFrame", "#000000" },
        { "display/colorButtonText", "#ffffff" },
        { "display/colorButtonName", "#0080e0" },
        { "display/colorButtonLedOn", "#00e000" },
        { "display/colorButtonLedOff", "#000000" },
        { "display/colorButtonPosOn", "#00e000" },
        { "display/colorButtonPosOff", "#000000" },
    };
    for (const auto& key : keys)
        QCOMPARE(store.settings.value(key.first).toString(), key.second);
    // The key count proves that nothing beyond these thirteen colours is written.
    QCOMPARE(store.settings.allKeys().size(), keys.size());

    // A stored colour is used, and one QColor cannot read still paints.
    store.settings.setValue("display/colorButtonBackground1", "#ff0000");
    store.settings.setValue("display/colorButtonText", "not a colour");
    // A new button is built so the changed settings are read; the red top-left pixel shows the
    // stored background is used.
    auto custom = makeButton(&store.settings, exitOnly, 0);
    const QImage image = renderItem(custom->item.get());
    QCOMPARE(rgbAt(image, 3, 3), qRgb(255, 0, 0));
}

QTEST_MAIN(TestTextButton)
#include "tst_textbutton.moc"
