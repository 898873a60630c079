/*
 * Drives the touch display through its slots, key and wheel events and mouse clicks, and reads the
 * results back through its accessors. Each test builds a fresh Display_touch on a settings file of
 * its own, created in init; it feeds displaySet with (origin, command id, value) and records the
 * emitted command triples with a QSignalSpy, flattened by commandsOf. Across the tests, values
 * from Control are shown without being emitted again, while changes made on the display, by keys
 * or by back-end reports come out with origin 0. The cases cover layout geometry at several window
 * sizes, menus and number entry, tuning and the waterfall shift, memories and band memories kept
 * in settings, the automatic colour range for each server identity, and screen grabs that check
 * repaints.
 */
#include "display/display_touch.h"

#include "core/bandplan.h"
#include "core/commands.h"
#include "core/debug.h"
#include "decode/decode.h"
#include "items/analog.h"
#include "items/decodelabels.h"
#include "items/fftgraph.h"
#include "items/filtergraph.h"
#include "items/label.h"
#include "items/smeter.h"
#include "items/textbutton.h"

#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {
using Triple = QList<int>;

// Slot kinds of the layout tables.
enum Kind { ButtonItem, AnalogItem, LabelItem, FixedItem };

// Layout 1 places the "Zoom" button (FFT_SIZE) in slot 1.
constexpr int ZoomSlot = 1;
} // namespace

// QtTest runs every private slot between init and cleanup, so each test starts with a new, empty
// settings file and debugLevel at 0.
class TestDisplayTouch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartWindow();
    void signatureConnections();
    void arrowKeysReachTheWindow();
    void layoutGeometry_data();
    void layoutGeometry();
    void layoutStartsOnRootPage_data();
    void layoutStartsOnRootPage();
    void touchReachesTheHandlers();
    void controlValuesAreShownButNotReported();
    void meterEmptiesOnDisconnect();
    void unnamedIdsTouchNoValue();
    void menuNextAndBack();
    void numberPadTunesInKilohertz();
    void menuMarksFollowValues();
    void serverListRelabelsTheShownMenu();
    void numberEntryLimitsAndDelete();
    void tuningSteps_data();
    void tuningSteps();
    void waterfallShiftOnRetune();
    void spectrumPausesAfterRetune();
    void partOfAWheelNotchNeitherRetunesNorPauses();
    void confirmWithNothingTyped_data();
    void confirmWithNothingTyped();
    void spectrumSizeBeyondTheGraphs();
    void serverLineShowsARefreshedDirectory();
    void serverLineShowsTheFirstDirectory_data();
    void serverLineShowsTheFirstDirectory();
    void statusLineBesideAFullDirectory_data();
    void statusLineBesideAFullDirectory();
    void transmitFollowsReceive();
    void keys_data();
    void keys();
    void spaceTogglesTransmit();
    void volumeKeys();
    void fullScreenKey();
    void recallFromDefaults();
    void recallTypedSlot();
    void bandStoresAndRecalls();
    void bandMenuReturnsToLastState();
    void bandMemoryOutsideBands();
    void storeIgnoresSlotsBeyondEleven();
    void secondWindowReadsEverythingBack();
    void colourRangeFollowsTheNoise();
    void movedSliderKeepsTheRangeForThatServer();
    void replayedRangeLeavesTheAutomaticOneShown();
    void colourRangeHoldsStillWhileKeyed();
    void decodeLabelOnItsFrequencyTunesThere();
    void recordButtonShowsTheTime();

private:
    // The display receives a raw pointer to the current settings object; a test that replaces
    // settings destroys its display first.
    std::unique_ptr<Display_touch> makeDisplay(int layoutNumber, bool touchscreen = false);
    // Each recorded emission becomes its three ints, in the order origin, command id, value, so a
    // whole sequence can be compared with one QCOMPARE.
    QList<Triple> commandsOf(const QSignalSpy& spy) const;
    static void sendKey(Display_touch* display, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers = {});
    static void sendWheel(Display_touch* display, const QPoint& pos, int angleDelta);
    static bool shownActive(const ButtonDescriptor& button);
    static QString shownText(const ButtonDescriptor& button);

    // One temporary directory serves the whole run: initTestCase points the INI user scope into
    // it, and init creates each test's file inside it.
    QTemporaryDir dir;
    // Recreated in init and dropped in cleanup, so every test, and every data row, starts from
    // defaults.
    std::unique_ptr<QSettings> settings;
};

void TestDisplayTouch::initTestCase()
{
    QVERIFY(dir.isValid());
    // With INI as the default format and the user-scope path in the temporary directory, any
    // QSettings the display opens without a file name also writes there and not into the real
    // configuration.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

void TestDisplayTouch::init()
{
    // The file is named after the test function and data tag, for example "keys-F1.conf", so that
    // each data row gets its own file.
    const QString file = dir.filePath(QString("%1-%2.conf")
                                          .arg(QTest::currentTestFunction())
                                          .arg(QTest::currentDataTag() ? QTest::currentDataTag() : ""));
    // Removing the file first guarantees the display starts from defaults even when a file of that
    // name already exists.
    QFile::remove(file);
    settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // unnamedIdsTouchNoValue raises debugLevel; resetting it keeps debug messages out of the tests
    // that follow.
    debugLevel = 0;
}

void TestDisplayTouch::cleanup()
{
    // Destroying the settings object at the end of each test writes it out and lets go of the
    // file.
    settings.reset();
    debugLevel = 0;
}

std::unique_ptr<Display_touch> TestDisplayTouch::makeDisplay(int layoutNumber, bool touchscreen)
{
    return std::make_unique<Display_touch>(settings.get(), layoutNumber, touchscreen);
}

QList<Triple> TestDisplayTouch::commandsOf(const QSignalSpy& spy) const
{
    QList<Triple> result;
    for (const QList<QVariant>& args : spy)
        result << Triple { args.at(0).toInt(), args.at(1).toInt(), args.at(2).toInt() };
    return result;
}

void TestDisplayTouch::sendKey(Display_touch* display, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers)
{
    // The event carries a native scan code, with native virtual key and native modifiers set to 0;
    // keys_data shows that the display decides by that scan code.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
    // sendEvent delivers the event synchronously to the display, bypassing the window system and
    // focus, unlike the keyClick route used in arrowKeysReachTheWindow.
    QApplication::sendEvent(display, &event);
}

void TestDisplayTouch::sendWheel(Display_touch* display, const QPoint& pos, int angleDelta)
{
    QWidget* viewport = display->graphicsView()->viewport();
    // A purely vertical angle delta with no pixel delta. In Qt, 120 units make one wheel notch, so
    // 60 is half of one.
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    // The event is sent to the viewport, as a real wheel would be, so the graphics view delivers
    // it to the item under pos.
    QApplication::sendEvent(viewport, &event);
}

// The active background starts with "#2828af" where the idle one starts with
// "#282828"; the corner just inside the frame shows which one is drawn.
bool TestDisplayTouch::shownActive(const ButtonDescriptor& button)
{
    // The button is painted alone into a white image of its own size, so that the colour at a
    // fixed corner pixel tells the two backgrounds apart.
    QImage image(button.width, button.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // paint is called with no style option and no widget.
    button.item->paint(&painter, nullptr, nullptr);
    painter.end();
    return image.pixelColor(3, 3) == QColor("#2828af");
}

QString TestDisplayTouch::shownText(const ButtonDescriptor& button)
{
    // An index outside the texts yields an empty string, so a bad index shows up as a text
    // mismatch rather than an assertion.
    return button.index >= 0 && button.index < button.texts.size() ? button.texts.at(button.index) : QString();
}

void TestDisplayTouch::firstStartWindow()
{
    auto display = makeDisplay(1);
    QCOMPARE(display->windowTitle(), QString("ORVO"));
    // A first start, with nothing stored, opens at 800 x 480.
    QCOMPARE(display->size(), QSize(800, 480));
    QCOMPARE(display->objectName(), QString("Display_touch"));
    QCOMPARE(display->graphicsView()->objectName(), QString("graphicsView"));
    QVERIFY(display->isVisible());
    // The first start writes its default colours into the settings.
    QCOMPARE(settings->value("display/colorBackground1").toString(), QString("#1f1f1f"));
    QCOMPARE(settings->value("display/colorBackground2").toString(), QString("#4b4b4b"));

    // A request below the minimum is held at 640 x 400.
    display->resize(300, 200);
    QCOMPARE(display->size(), QSize(640, 400));
    // The scene is 4 pixels smaller than the window in each direction; layoutGeometry checks the
    // same margin at every size.
    QCOMPARE(display->graphicsView()->scene()->sceneRect(), QRectF(0, 0, 636, 396));
}

void TestDisplayTouch::signatureConnections()
{
    auto display = makeDisplay(1);
    const QMetaObject* meta = display->metaObject();
    // The controller connects by signature: each must be this class's own.
    for (const char* signature : { "command(int,int,int)", "displaySet(int,int,int)", "fftData(QByteArray)",
             "setServers(QStringList,QStringList)", "start()" }) {
        // indexOfMethod finds signals and slots alike; an index at or above methodOffset proves
        // the method is declared by Display_touch itself and not only inherited.
        const int index = meta->indexOfMethod(signature);
        QVERIFY2(index >= meta->methodOffset(), signature);
    }
    QSignalSpy spy(display.get(), SIGNAL(command(int, int, int)));
    // A value whose origin is the display is emitted once by command, even when it arrives through
    // an invocation by name.
    QVERIFY(QMetaObject::invokeMethod(
        display.get(), "displaySet", Q_ARG(int, CommandOrigin::Display), Q_ARG(int, VOLUME), Q_ARG(int, 7)));
    QCOMPARE(spy.size(), 1);
    QVERIFY(QMetaObject::invokeMethod(
        display.get(), "setServers", Q_ARG(QStringList, { "local" }), Q_ARG(QStringList, { "here" })));
    // setServers, invoked by name, reaches the server menu: the first name fills entry 0.
    QCOMPARE(display->serverMenu().name(0), QString("local"));
}

// Keys travel through the window system to the focus widget: the graphics
// view must not take the arrow keys for scrolling.
void TestDisplayTouch::arrowKeysReachTheWindow()
{
    auto display = makeDisplay(1);
    // The window has to be active so that keyClick, through the window handle, goes the way real
    // keys go, through the window system to the focus widget.
    display->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(display.get()));
    QSignalSpy spy(display.get(), &Display_touch::command);
    QTest::keyClick(display->windowHandle(), Qt::Key_Right);
    QTest::keyClick(display->windowHandle(), Qt::Key_Up);
    // Right steps up by the default 100 Hz from 7100000 and sends both the receive and the
    // transmit frequency; Up raises the volume from 0 to 1.
    QCOMPARE(commandsOf(spy),
        (QList<Triple> { { 0, FREQ_STEP_UP, 0 }, { 0, RX_FREQ, 7100100 }, { 0, TX_FREQ, 7100100 }, { 0, VOLUME, 1 } }));
}

void TestDisplayTouch::layoutGeometry_data()
{
    QTest::addColumn<int>("layoutNumber");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QRect>("expected");

    // Layout 0 scales the whole design: at twice the design size every rectangle doubles, so a
    // design rectangle of (96, 416), 120 x 40, is expected at (192, 832), 240 x 80.
    const QSize twice(1600, 960);
    QTest::newRow("0 step button") << 0 << twice << int(ButtonItem) << 18 << QRect(1200, 640, 256, 80);
    QTest::newRow("0 menu position 0") << 0 << twice << int(ButtonItem) << 2 << QRect(192, 832, 240, 80);
    QTest::newRow("0 menu position 11") << 0 << twice << int(ButtonItem) << 13 << QRect(192, 640, 240, 80);
    QTest::newRow("0 exit") << 0 << twice << int(ButtonItem) << 0 << QRect(16, 640, 160, 80);
    QTest::newRow("0 slider Max") << 0 << twice << int(AnalogItem) << 0 << QRect(1472, 16, 96, 288);
    QTest::newRow("0 slider Vol") << 0 << twice << int(AnalogItem) << 2 << QRect(1472, 624, 96, 288);
    QTest::newRow("0 server label") << 0 << twice << int(LabelItem) << 0 << QRect(0, 928, 2560, 32);
    QTest::newRow("0 S-meter") << 0 << twice << int(FixedItem) << int(FixedSMeter) << QRect(1200, 16, 256, 112);
    QTest::newRow("0 receive") << 0 << twice << int(FixedItem) << int(FixedRxNumeric) << QRect(16, 16, 576, 112);
    QTest::newRow("0 typed") << 0 << twice << int(FixedItem) << int(FixedInputNumeric) << QRect(1200, 208, 256, 32);
    QTest::newRow("0 FFT graph") << 0 << twice << int(FixedItem) << int(FixedFFTGraph) << QRect(16, 144, 1168, 480);
    QTest::newRow("0 filter graph") << 0 << twice << int(FixedItem) << int(FixedFilterGraph)
                                    << QRect(16, 144, 1168, 480);
    QTest::newRow("0 clock") << 0 << twice << int(FixedItem) << int(FixedClock) << QRect(1200, 144, 256, 48);
    // Positions and graph sizes truncate; the scale transform is exact.
    const QSize odd(1001, 601);
    // The step button is (600, 320), 128 x 40, in design units, half of the doubled row above.
    // Scales of 1001/800 and 601/480 give 750.75 and 400.67, and the row expects 750 and 400.
    QTest::newRow("0 odd step button") << 0 << odd << int(ButtonItem) << 18 << QRect(750, 400, 160, 50);
    // The FFT graph's design (8, 72), 584 x 240, scales to 10.01, 90.15, 730.7 and 300.5, expected
    // as 10, 90, 730 and 300.
    QTest::newRow("0 odd FFT graph") << 0 << odd << int(FixedItem) << int(FixedFFTGraph) << QRect(10, 90, 730, 300);

    // Layout 1 is not scaled: items keep their design size and move with the bottom edge. At 600
    // high, 120 more than the design's 480, menu position 0 goes from y 412 to 532 and keeps its x
    // of 816.
    const QSize wide(1280, 600);
    QTest::newRow("1 zoom") << 1 << wide << int(ButtonItem) << ZoomSlot << QRect(208, 464, 64, 32);
    QTest::newRow("1 connect") << 1 << wide << int(ButtonItem) << 15 << QRect(480, 536, 64, 32);
    QTest::newRow("1 menu position 0") << 1 << wide << int(ButtonItem) << 18 << QRect(816, 532, 80, 36);
    QTest::newRow("1 menu position 11") << 1 << wide << int(ButtonItem) << 29 << QRect(984, 532, 80, 36);
    QTest::newRow("1 slider Vol") << 1 << wide << int(AnalogItem) << 0 << QRect(76, 464, 40, 104);
    QTest::newRow("1 slider Min") << 1 << wide << int(AnalogItem) << 2 << QRect(164, 464, 40, 104);
    QTest::newRow("1 server label") << 1 << wide << int(LabelItem) << 0 << QRect(8, 576, 1280, 16);
    QTest::newRow("1 S-meter") << 1 << wide << int(FixedItem) << int(FixedSMeter) << QRect(648, 408, 128, 48);
    QTest::newRow("1 transmit") << 1 << wide << int(FixedItem) << int(FixedTxNumeric) << QRect(256, 408, 240, 48);
    QTest::newRow("1 clock") << 1 << wide << int(FixedItem) << int(FixedClock) << QRect(504, 440, 136, 16);
    // In the bottom-panel layout, both graphs fill the whole window.
    QTest::newRow("1 FFT graph") << 1 << wide << int(FixedItem) << int(FixedFFTGraph) << QRect(0, 0, 1280, 600);
    QTest::newRow("1 filter graph") << 1 << wide << int(FixedItem) << int(FixedFilterGraph) << QRect(0, 0, 1280, 600);
    // Design size: the keypad lies right of the window; widening shows it
    // without moving it.
    QTest::newRow("1 design keypad") << 1 << QSize(800, 480) << int(ButtonItem) << 18 << QRect(816, 412, 80, 36);
    QTest::newRow("1 design FFT graph") << 1 << QSize(800, 480) << int(FixedItem) << int(FixedFFTGraph)
                                        << QRect(0, 0, 800, 480);
    QTest::newRow("1 wider keypad") << 1 << QSize(1100, 480) << int(ButtonItem) << 18 << QRect(816, 412, 80, 36);
    // Any number but 0 is the bottom panel, sized like it.
    QTest::newRow("2 FFT graph") << 2 << wide << int(FixedItem) << int(FixedFFTGraph) << QRect(0, 0, 1280, 600);
    QTest::newRow("2 S-meter") << 2 << wide << int(FixedItem) << int(FixedSMeter) << QRect(648, 408, 128, 48);
    QTest::newRow("2 clock") << 2 << wide << int(FixedItem) << int(FixedClock) << QRect(504, 440, 136, 16);
    QTest::newRow("-1 FFT graph") << -1 << wide << int(FixedItem) << int(FixedFFTGraph) << QRect(0, 0, 1280, 600);
    QTest::newRow("-1 menu position 0") << -1 << wide << int(ButtonItem) << 18 << QRect(816, 532, 80, 36);
    QTest::newRow("-1 exit") << -1 << wide << int(ButtonItem) << 0 << QRect(8, 536, 64, 32);
}

void TestDisplayTouch::layoutGeometry()
{
    QFETCH(int, layoutNumber);
    QFETCH(QSize, window);
    QFETCH(int, kind);
    QFETCH(int, slot);
    QFETCH(QRect, expected);

    auto display = makeDisplay(layoutNumber);
    display->resize(window);
    // All sizes in the rows are at or above the minimum, so the resize takes as asked and
    // positions depend only on the size in the row.
    QCOMPARE(display->size(), window);

    QGraphicsItem* item = nullptr;
    switch (kind) {
    case ButtonItem:
        item = display->buttonSlot(slot).item;
        break;
    case AnalogItem:
        item = display->analogSlot(slot).item;
        break;
    case LabelItem:
        item = display->labelSlot(slot).item;
        break;
    default:
        item = display->fixedItem(slot).item;
        break;
    }
    QVERIFY(item);
    // The item's own rectangle is mapped through its position and, in layout 0, the scale
    // transform; the result is rounded to whole pixels.
    QCOMPARE(item->mapRectToScene(item->boundingRect()).toRect(), expected);
    // The scene follows each resize with the same 4-pixel margin.
    QCOMPARE(display->graphicsView()->scene()->sceneRect(), QRectF(0, 0, window.width() - 4, window.height() - 4));
}

void TestDisplayTouch::layoutStartsOnRootPage_data()
{
    QTest::addColumn<int>("layoutNumber");
    QTest::addColumn<int>("stepSlot");
    QTest::addColumn<int>("menuBase");
    QTest::addColumn<int>("firstVacant");
    // Columns: the step button's slot, the first menu slot and the first unused button slot.
    // Layout 0 has its menu in slots 2 to 13, layout 1 in slots 18 to 29.
    QTest::newRow("scaled") << 0 << 18 << 2 << 22;
    QTest::newRow("bottom panel") << 1 << 10 << 18 << 31;
    // Layout numbers the display does not know, 7 and -1, produce the bottom panel exactly as 1
    // does.
    QTest::newRow("unknown number") << 7 << 10 << 18 << 31;
    QTest::newRow("negative number") << -1 << 10 << 18 << 31;
}

void TestDisplayTouch::layoutStartsOnRootPage()
{
    QFETCH(int, layoutNumber);
    QFETCH(int, stepSlot);
    QFETCH(int, menuBase);
    QFETCH(int, firstVacant);
    auto display = makeDisplay(layoutNumber);
    QCOMPARE(display->menuButtonSlot(), menuBase);
    QCOMPARE(display->shownMenu(), rootMenu());
    QCOMPARE(shownText(display->buttonSlot(stepSlot)), QString("50 Hz"));
    const QStringList root { "Freq", "Display", "Band", "Filt Lo", "Filt Hi", "Att", "AGC", "Server", "MRecall",
        "MStore", "FFT Size", "-> next" };
    // Every menu position is a MENU button whose first value is its position, so a press sends the
    // position and the page shown decides what it means.
    for (int p = 0; p < MenuButtonCount; ++p) {
        const ButtonDescriptor& button = display->buttonSlot(menuBase + p);
        QCOMPARE(button.command, int(MENU));
        QCOMPARE(button.texts, QStringList { root.at(p) });
        QCOMPARE(button.values[0], p);
    }
    // Nothing beyond the table's slots and the keypad exists.
    QVERIFY(display->buttonSlot(firstVacant - 1).item);
    QCOMPARE(display->buttonSlot(firstVacant).command, 0);
    QVERIFY(!display->buttonSlot(firstVacant).item);
    // Past the layout's tables, analog slot 3 and label slot 1 hold no command.
    QCOMPARE(display->analogSlot(3).command, 0);
    QCOMPARE(display->labelSlot(1).command, 0);
}

void TestDisplayTouch::touchReachesTheHandlers()
{
    auto display = makeDisplay(0);
    display->resize(1600, 960);
    QWidget* viewport = display->graphicsView()->viewport();
    QSignalSpy spy(display.get(), &Display_touch::command);

    // Menu position 11 ("-> next") sits at (96, 320), 120 x 40, drawn twice as large.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(2 * 96 + 120, 2 * 320 + 40));
    QCOMPARE(commandsOf(spy), (QList<Triple> { { 0, MENU, 11 } }));
    // Position 11 on the root page ("-> next") switches to the second root page.
    QCOMPARE(display->shownMenu(), menuPage(MenuPage::Root2));

    // The "Vol" slider at (736, 312), 48 x 144.
    spy.clear();
    // The click lands at the centre of the doubled slider. Only the command id is checked, because
    // the value depends on where on the slider the click falls.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(2 * 736 + 48, 2 * 312 + 144));
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.first().at(1).toInt(), int(VOLUME));
    // The value the slider sent is also the one the display keeps for VOLUME.
    QCOMPARE(display->commandValue(VOLUME), spy.last().at(2).toInt());

    // The whole scene paints.
    const QImage image = display->graphicsView()->grab().toImage();
    QCOMPARE(image.size(), display->graphicsView()->size());
}

// No reading before the first report, and none after the connection ends:
// the meter does not stay on the last one while the spectrum clears.
void TestDisplayTouch::meterEmptiesOnDisconnect()
{
    auto display = makeDisplay(1);
    display->show();
    SMeter* meter = display->signalMeter();
    QVERIFY(!meter->hasRssi());
    // The connection is reported first, then a reading; the meter updates through the event loop,
    // hence QTRY.
    display->displaySet(CommandOrigin::Control, CONNECT, 1);
    display->displaySet(CommandOrigin::Control, RSSI, -73);
    QTRY_VERIFY(meter->hasRssi());
    display->displaySet(CommandOrigin::Control, RSSI, -80);
    // The -80 reading arrives just before the disconnect, and the meter has to end up empty
    // anyway.
    display->displaySet(CommandOrigin::Control, CONNECT, 0);
    QTRY_VERIFY(!meter->hasRssi());
    // The extra wait checks that no delayed update brings the last reading back after it was
    // cleared.
    QTest::qWait(200);
    QVERIFY(!meter->hasRssi());
}

void TestDisplayTouch::controlValuesAreShownButNotReported()
{
    auto display = makeDisplay(1);
    QSignalSpy spy(display.get(), &Display_touch::command);
    // From Control, the value reaches the button text, both graphs and the stored value, with no
    // emission.
    display->displaySet(CommandOrigin::Control, FFT_SIZE, 4096);
    QVERIFY(spy.isEmpty());
    QCOMPARE(shownText(display->buttonSlot(ZoomSlot)), QString("4096"));
    QCOMPARE(display->spectrumGraph()->fftSize(), 4096);
    QCOMPARE(display->frequencyScale()->fftSize(), 4096);
    QCOMPARE(display->commandValue(FFT_SIZE), 4096);

    // The same command from the display is emitted, with origin 0, and also shown.
    display->displaySet(CommandOrigin::Display, FFT_SIZE, 512);
    QCOMPARE(commandsOf(spy), (QList<Triple> { { 0, FFT_SIZE, 512 } }));
    QCOMPARE(shownText(display->buttonSlot(ZoomSlot)), QString("512"));

    // A key and a back-end report are reported as coming from the display.
    display->displaySet(CommandOrigin::Sdr, RSSI, -73);
    display->displaySet(CommandOrigin::DisplayKey, VOLUME, 40);
    QCOMPARE(commandsOf(spy).mid(1), (QList<Triple> { { 0, RSSI, -73 }, { 0, VOLUME, 40 } }));
    // In layout 1, analog slot 0 is the volume slider, and it takes the value.
    QCOMPARE(display->analogSlot(0).value, 40);

    // Values reach sliders and labels of their command as well.
    display->displaySet(CommandOrigin::Control, CONNECT_INFO, 3);
    QCOMPARE(display->labelSlot(0).value, 3);
}

void TestDisplayTouch::unnamedIdsTouchNoValue()
{
    auto display = makeDisplay(1);
    QSignalSpy spy(display.get(), &Display_touch::command);
    // At debugLevel 2 every value received and every value emitted is logged; ignoreMessage
    // declares the expected lines so that QtTest does not print them as unexpected.
    debugLevel = 2;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("9 -> Display: 99, Par: 5$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("<-- Display: 99, Par: 5$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Display: unhandled command: 99, par 5$"));
    // Origin 9 and id 99 have no names and are logged as numbers. The value is emitted again
    // because the origin is not Control, and it is reported as unhandled.
    display->displaySet(9, 99, 5);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Control -> Display: -1, Par: 5$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Display: unhandled command: -1, par 5$"));
    // -1 and LAST from Control are logged and reported as unhandled, and neither is emitted.
    display->displaySet(CommandOrigin::Control, -1, 5);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Control -> Display: LAST, Par: 5$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Display: unhandled command: LAST, par 5$"));
    display->displaySet(CommandOrigin::Control, LAST, 5);
    QCOMPARE(commandsOf(spy), (QList<Triple> { { 0, 99, 5 } }));
    // Nothing changed: only the colour range shows its start value.
    for (int id = 0; id < LabelTableRows; ++id)
        QCOMPARE(display->commandValue(id), id == AUTO_RANGE ? 1 : 0);
}

void TestDisplayTouch::menuNextAndBack()
{
    auto display = makeDisplay(0);
    const int base = display->menuButtonSlot();
    // A digit typed before the page change shows that moving to the second root page keeps the
    // typed number.
    display->displaySet(CommandOrigin::Display, NUMBER, 4);
    display->displaySet(CommandOrigin::Display, MENU, 11);
    QCOMPARE(display->buttonSlot(base).texts, QStringList { "<- back" });
    QCOMPARE(display->buttonSlot(base + 1).texts, QStringList { "Settings" });
    QCOMPARE(display->buttonSlot(base + 10).texts, QStringList { "" });
    QCOMPARE(display->typedNumber(), 4);

    // Empty positions and positions outside the page do nothing.
    const Menu* second = display->shownMenu();
    QSignalSpy spy(display.get(), &Display_touch::command);
    // Position 10 is empty on this page, and 12 and -1 lie outside it; none of them changes the
    // page shown.
    display->displaySet(CommandOrigin::Control, MENU, 10);
    display->displaySet(CommandOrigin::Control, MENU, 12);
    display->displaySet(CommandOrigin::Control, MENU, -1);
    QCOMPARE(display->shownMenu(), second);
    QVERIFY(spy.isEmpty());

    // "<- back" returns to the root page and clears the typed number.
    display->displaySet(CommandOrigin::Display, MENU, 0);
    QCOMPARE(display->shownMenu(), rootMenu());
    QCOMPARE(display->buttonSlot(base).texts, QStringList { "Freq" });
    QCOMPARE(display->typedNumber(), 0);
}

void TestDisplayTouch::numberPadTunesInKilohertz()
{
    auto display = makeDisplay(0);
    QSignalSpy spy(display.get(), &Display_touch::command);
    display->displaySet(CommandOrigin::Display, MENU, 0); // "Freq"
    QCOMPARE(display->buttonSlot(display->menuButtonSlot() + 11).texts, QStringList { "kHz" });
    // Digit d sits at position d + 1 of the number pad.
    for (int digit : { 1, 4, 2, 0, 0 })
        display->displaySet(CommandOrigin::Display, MENU, digit + 1);
    QCOMPARE(display->typedNumber(), 14200);
    spy.clear();
    display->displaySet(CommandOrigin::Display, MENU, 11); // "kHz"
    // The MENU press comes out first, then INPUT_FREQ, then receive and transmit at 14200000 Hz.
    QCOMPARE(commandsOf(spy),
        (QList<Triple> { { 0, MENU, 11 }, { 0, INPUT_FREQ, 1 }, { 0, RX_FREQ, 14200000 }, { 0, TX_FREQ, 14200000 } }));
    QCOMPARE(display->receiveFrequency(), 14200000);
    QCOMPARE(display->transmitFrequency(), 14200000);
    // Confirming returns to the root page and clears the entry.
    QCOMPARE(display->shownMenu(), rootMenu());
    QCOMPARE(display->typedNumber(), 0);
}

void TestDisplayTouch::menuMarksFollowValues()
{
    auto display = makeDisplay(1);
    const int base = display->menuButtonSlot();
    // The mode is set before the page opens, so the mark has to be placed when the page is built.
    display->displaySet(CommandOrigin::Control, MODE, 1);
    display->displaySet(CommandOrigin::Display, MENU, 11);
    display->displaySet(CommandOrigin::Display, MENU, 8); // "Mode": LSB at 2, USB at 3
    QCOMPARE(display->buttonSlot(base + 3).texts, QStringList { "USB" });
    // The button whose value matches the current mode is drawn with the active background; the
    // others, including "<- back", are not.
    QVERIFY(shownActive(display->buttonSlot(base + 3)));
    QVERIFY(!shownActive(display->buttonSlot(base + 2)));
    QVERIFY(!shownActive(display->buttonSlot(base)));

    // A later mode from Control moves the mark on the page already shown.
    display->displaySet(CommandOrigin::Control, MODE, 6); // "AM" at position 6
    QVERIFY(shownActive(display->buttonSlot(base + 6)));
    QVERIFY(!shownActive(display->buttonSlot(base + 3)));

    // Choosing an entry on a page that stays sends it and moves the mark.
    QSignalSpy spy(display.get(), &Display_touch::command);
    // The mode page stays open, so the choice is emitted right away: MENU first, then MODE with
    // the chosen entry's value.
    display->displaySet(CommandOrigin::Display, MENU, 5); // "CW"
    QCOMPARE(commandsOf(spy), (QList<Triple> { { 0, MENU, 5 }, { 0, MODE, 3 } }));
    QVERIFY(shownActive(display->buttonSlot(base + 5)));
    QVERIFY(!shownActive(display->buttonSlot(base + 6)));
}

void TestDisplayTouch::serverListRelabelsTheShownMenu()
{
    auto display = makeDisplay(1);
    const int base = display->menuButtonSlot();
    display->displaySet(CommandOrigin::Display, MENU, 7); // "Server"
    // Before any directory arrives, each server position shows "-".
    QCOMPARE(display->buttonSlot(base + 1).texts, QStringList { "-" });
    // setServers relabels the page already shown, without reopening it.
    display->setServers({ "local", QString::fromUtf8("Zürich-Nord"), QString::fromUtf8("日本語サーバ") },
        { "this machine", "a far one", "another" });
    QCOMPARE(display->buttonSlot(base + 1).texts, QStringList { "local" });
    // Names longer than the button are cut: seven characters remain of the Latin name and two of
    // the CJK one, so the cut depends on the characters and not on a fixed count.
    QCOMPARE(display->buttonSlot(base + 2).texts, QStringList { QString::fromUtf8("Zürich-") });
    QCOMPARE(display->buttonSlot(base + 3).texts, QStringList { QString::fromUtf8("日本") });
    QCOMPARE(display->buttonSlot(base + 4).texts, QStringList { "-" });

    // Choosing a server shows its line and repeats the connection state.
    display->displaySet(CommandOrigin::Control, CONNECT, 1);
    QSignalSpy spy(display.get(), &Display_touch::command);
    display->displaySet(CommandOrigin::Display, MENU, 3);
    // Position 3 is server index 2; the choice emits the server, its info line and the current
    // connection state, in that order.
    QCOMPARE(commandsOf(spy),
        (QList<Triple> { { 0, MENU, 3 }, { 0, CONNECT_SERVER, 2 }, { 0, CONNECT_INFO, 2 }, { 0, CONNECT, 1 } }));
    // The status label, label slot 0, shows the chosen server's index.
    QCOMPARE(display->labelSlot(0).value, 2);
}

void TestDisplayTouch::numberEntryLimitsAndDelete()
{
    auto display = makeDisplay(1);
    // Digit 10 deletes the last digit: 7, 70, 705, 7050, then back to 705.
    for (int key : { 7, 0, 5, 0, 10 })
        display->displaySet(CommandOrigin::Display, NUMBER, key);
    QCOMPARE(display->typedNumber(), 705);
    // 11 and -1 are neither digits nor delete, and leave the entry as it was.
    for (int key : { 11, -1 })
        display->displaySet(CommandOrigin::Display, NUMBER, key);
    QCOMPARE(display->typedNumber(), 705);
    // The entry never passes 999999: from 705, nines give 7059, 70599 and 705999, and after seven
    // nines the number reads 999999.
    for (int i = 0; i < 7; ++i)
        display->displaySet(CommandOrigin::Display, NUMBER, 9);
    QCOMPARE(display->typedNumber(), 999999);
}

void TestDisplayTouch::tuningSteps_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("expected");
    // A step from off the grid snaps onto it: 7100050 goes up to 7100100 or down to 7100000, while
    // a frequency on the grid moves by a whole step.
    QTest::newRow("up off grid") << 100 << 7100050 << int(FREQ_STEP_UP) << 7100100;
    QTest::newRow("down off grid") << 100 << 7100050 << int(FREQ_STEP_DOWN) << 7100000;
    QTest::newRow("down on grid") << 100 << 7100000 << int(FREQ_STEP_DOWN) << 7099900;
    QTest::newRow("up 12.5 kHz") << 12500 << 7100000 << int(FREQ_STEP_UP) << 7112500;
    // A step of 0 leaves the frequency as it is.
    QTest::newRow("no step") << 0 << 7100050 << int(FREQ_STEP_UP) << 7100050;
}

void TestDisplayTouch::tuningSteps()
{
    QFETCH(int, step);
    QFETCH(int, start);
    QFETCH(int, id);
    QFETCH(int, expected);
    auto display = makeDisplay(1);
    // Layout 1 starts with a 100 Hz tuning step; the STEP command then replaces it.
    QCOMPARE(display->tuningStep(), 100);
    display->displaySet(CommandOrigin::Control, STEP, step);
    display->displaySet(CommandOrigin::Control, RX_FREQ, start);
    QSignalSpy spy(display.get(), &Display_touch::command);
    display->displaySet(CommandOrigin::Display, id, 0);
    QCOMPARE(display->receiveFrequency(), expected);
    // The frequency scale follows the receive frequency.
    QCOMPARE(display->frequencyScale()->centreFrequency(), expected);
    const QList<Triple> sent = commandsOf(spy);
    // RX_FREQ is emitted only when the step actually changed the frequency.
    QCOMPARE(sent.contains(Triple { 0, RX_FREQ, expected }), expected != start);
}

void TestDisplayTouch::waterfallShiftOnRetune()
{
    auto display = makeDisplay(1);
    display->displaySet(CommandOrigin::Control, FFT_SAMPLE_RATE, 192000);
    display->displaySet(CommandOrigin::Control, FFT_SIZE, 1024);
    // At 192000 / 1024 = 187.5 Hz per bin, each 60 Hz retune shifts -0.32 bins. Accumulated: -0.32
    // leaves a remainder of 0.68 above floor -1, -0.64 leaves 0.36, and -0.96 leaves 0.04.
    const double expected[] = { 0.68, 0.36, 0.04 };
    for (int i = 0; i < 3; ++i) {
        display->displaySet(CommandOrigin::Control, RX_FREQ, display->receiveFrequency() + 60);
        QVERIFY2(qAbs(display->binRemainder() - expected[i]) < 1e-9, qPrintable(QString::number(i)));
    }
    // Without a rate there is no shift and nothing accumulates.
    display->displaySet(CommandOrigin::Control, FFT_SAMPLE_RATE, 0);
    display->displaySet(CommandOrigin::Control, RX_FREQ, 14000000);
    QVERIFY(qAbs(display->binRemainder() - 0.04) < 1e-9);
}

void TestDisplayTouch::spectrumPausesAfterRetune()
{
    auto display = makeDisplay(1);
    FFTGraph* graph = display->spectrumGraph();
    // Bytes are negated levels: 30 means -30 dB and 90 means -90 dB.
    QByteArray first(1024, char(30));
    QByteArray second(1024, char(90));

    display->fftData(first);
    QCOMPARE(graph->levelAt(0), -30.0);

    display->displaySet(CommandOrigin::Control, RX_FREQ, 7100500);
    // A retune switches the spectrum off for a short time.
    QVERIFY(!display->spectrumEnabled());
    QTest::qWait(100);
    // A frame that arrives 100 ms after the retune is dropped, and the graph keeps -30.
    display->fftData(second);
    QCOMPARE(graph->levelAt(0), -30.0);

    QTest::qWait(150);
    // The spectrum comes back at some point after 250 ms, within QTRY's timeout, and the next
    // frame is drawn.
    QTRY_VERIFY(display->spectrumEnabled());
    display->fftData(second);
    QCOMPARE(graph->levelAt(0), -90.0);
}

// A touchpad scrolls in parts of a notch: until they make up a whole one
// the frequency, the band memory and the spectrum stay as they are.
void TestDisplayTouch::partOfAWheelNotchNeitherRetunesNorPauses()
{
    auto display = makeDisplay(1);
    // The window has to be exposed before itemAt and wheel events find items at view positions.
    QVERIFY(QTest::qWaitForWindowExposed(display.get()));
    QGraphicsView* view = display->graphicsView();
    const QPoint overScale(400, 200);
    QCOMPARE(view->itemAt(overScale), static_cast<QGraphicsItem*>(display->frequencyScale()));
    display->displaySet(CommandOrigin::Control, RX_FREQ, 14200000);
    // The test waits until the pause from the retune is over, so that a paused spectrum later can
    // only come from the wheel.
    QTRY_VERIFY(display->spectrumEnabled());
    const int band = bandOfFrequency(display->receiveFrequency());
    const MemorySlot bandBefore = display->bandMemory(band);
    QSignalSpy spy(display.get(), &Display_touch::command);

    // Half a notch sends nothing and changes nothing, band memory included.
    sendWheel(display.get(), overScale, 60);
    QVERIFY(spy.isEmpty());
    QCOMPARE(display->receiveFrequency(), 14200000);
    QCOMPARE(display->frequencyScale()->centreFrequency(), 14200000);
    QVERIFY(display->spectrumEnabled());
    QCOMPARE(display->bandMemory(band).rxFreq, bandBefore.rxFreq);
    QCOMPARE(display->bandMemory(band).mode, bandBefore.mode);

    // The second half makes up a whole notch: one 100 Hz step up, both frequencies are sent, and
    // the spectrum pauses.
    sendWheel(display.get(), overScale, 60);
    QCOMPARE(commandsOf(spy), (QList<Triple> { { 0, RX_FREQ, 14200100 }, { 0, TX_FREQ, 14200100 } }));
    QVERIFY(!display->spectrumEnabled());
}

void TestDisplayTouch::confirmWithNothingTyped_data()
{
    QTest::addColumn<QList<int>>("digits"); // NUMBER keys typed first
    QTest::addColumn<bool>("viaKeyboard"); // Enter on the keyboard, else the pad's "kHz"

    QTest::newRow("Enter") << QList<int> {} << true;
    QTest::newRow("kHz") << QList<int> {} << false;
    // Delete (10) removes every typed digit, so the entry is empty when it is confirmed.
    QTest::newRow("Enter after deleting the digits") << QList<int> { 5, 10 } << true;
    QTest::newRow("kHz after deleting the digits") << QList<int> { 1, 4, 10, 10 } << false;
}

// Confirming an empty entry closes it and leaves the radio where it was.
void TestDisplayTouch::confirmWithNothingTyped()
{
    QFETCH(QList<int>, digits);
    QFETCH(bool, viaKeyboard);
    auto display = makeDisplay(1);
    display->displaySet(CommandOrigin::Control, MODE, 1);
    display->displaySet(CommandOrigin::Control, RX_FREQ, 14200000);
    display->displaySet(CommandOrigin::Control, TX_FREQ, 14200000);
    display->displaySet(CommandOrigin::Display, MENU, 0); // "Freq": the number pad
    for (int key : digits)
        display->displaySet(CommandOrigin::Display, NUMBER, key);
    QSignalSpy spy(display.get(), &Display_touch::command);

    if (viaKeyboard)
        sendKey(display.get(), Qt::Key_Return, 36);
    else
        display->displaySet(CommandOrigin::Display, MENU, 11); // "kHz"

    // Whatever is emitted, none of it retunes or changes the mode.
    for (const Triple& sent : commandsOf(spy))
        QVERIFY2(sent.at(1) != RX_FREQ && sent.at(1) != TX_FREQ && sent.at(1) != MODE,
            qPrintable(QString::number(sent.at(1))));
    QCOMPARE(display->receiveFrequency(), 14200000);
    QCOMPARE(display->transmitFrequency(), 14200000);
    QCOMPARE(display->commandValue(MODE), 1);
    QCOMPARE(display->typedNumber(), 0);
    // Only "kHz" leaves the number pad for the root page; Enter is not checked for that.
    if (!viaKeyboard)
        QCOMPARE(display->shownMenu(), rootMenu());
}

// The graphs draw at most MaxFFTSize bins; the waterfall shift counts the
// same bins as the graphs, not the size that was asked for.
void TestDisplayTouch::spectrumSizeBeyondTheGraphs()
{
    auto display = makeDisplay(1);
    display->displaySet(CommandOrigin::Control, FFT_SAMPLE_RATE, 192000);
    // A size past MaxFFTSize is limited to MaxFFTSize in both graphs.
    display->displaySet(CommandOrigin::Control, FFT_SIZE, MaxFFTSize + 96);
    QCOMPARE(display->spectrumGraph()->fftSize(), MaxFFTSize);
    QCOMPARE(display->frequencyScale()->fftSize(), MaxFFTSize);

    display->displaySet(CommandOrigin::Control, RX_FREQ, display->receiveFrequency() + 100);
    // The shift is counted in the limited bins: size * -Δf / rate, and the remainder is that value
    // minus its floor, as in waterfallShiftOnRetune.
    const double bins = MaxFFTSize * -100.0 / 192000;
    QVERIFY2(qAbs(display->binRemainder() - (bins - std::floor(bins))) < 1e-9,
        qPrintable(QString::number(display->binRemainder())));

    // A size of 0 changes nothing anywhere.
    display->displaySet(CommandOrigin::Control, FFT_SIZE, 0);
    QCOMPARE(display->spectrumGraph()->fftSize(), MaxFFTSize);
    QCOMPARE(display->frequencyScale()->fftSize(), MaxFFTSize);
}

// A refreshed directory rewrites the server line's text under an unchanged
// slot; choosing that server again must bring the new text to the screen.
void TestDisplayTouch::serverLineShowsARefreshedDirectory()
{
    auto display = makeDisplay(1);
    QVERIFY(QTest::qWaitForWindowExposed(display.get()));
    QGraphicsView* view = display->graphicsView();
    const Label* line = display->labelSlot(0).item;
    QVERIFY(line);
    // The label's rectangle in viewport coordinates, clipped to the viewport, then moved into
    // window coordinates for grabWindow.
    const QRect onView = view->mapFromScene(line->sceneBoundingRect()).boundingRect() & view->viewport()->rect();
    const QRect onWindow(view->viewport()->mapTo(display.get(), onView.topLeft()), onView.size());
    // What the screen shows, against what a full repaint of the view draws.
    auto shown = [&] {
        return display->screen()
            ->grabWindow(display->winId(), onWindow.x(), onWindow.y(), onWindow.width(), onWindow.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    auto drawn = [&] { return view->viewport()->grab(onView).toImage().convertToFormat(QImage::Format_RGB32); };

    display->setServers({ "local", "remote" }, { "this machine", "first description" });
    // Choosing slot 1 shows its info line.
    display->displaySet(CommandOrigin::Display, CONNECT_SERVER, 1);
    QTRY_COMPARE(shown(), drawn());
    const QImage first = shown();

    display->setServers({ "local", "remote" }, { "this machine", "a refreshed and much longer description" });
    // The same slot is chosen again under a new text; the fresh render differs, and the screen has
    // to catch up.
    display->displaySet(CommandOrigin::Display, CONNECT_SERVER, 1);
    QVERIFY(drawn() != first);
    QTRY_COMPARE(shown(), drawn());
}

void TestDisplayTouch::serverLineShowsTheFirstDirectory_data()
{
    QTest::addColumn<int>("layoutNumber");
    QTest::newRow("scaled") << 0;
    QTest::newRow("bottom panel") << 1;
}

// The first directory arrives while nothing else moves on the screen (not
// connected, no spectrum): the "Server" line must show slot 0's line at once,
// not only after something else happens to repaint it.
void TestDisplayTouch::serverLineShowsTheFirstDirectory()
{
    QFETCH(int, layoutNumber);
    auto display = makeDisplay(layoutNumber);
    QVERIFY(QTest::qWaitForWindowExposed(display.get()));
    QGraphicsView* view = display->graphicsView();
    const Label* line = display->labelSlot(0).item;
    QVERIFY(line);
    const QRect onView = view->mapFromScene(line->sceneBoundingRect()).boundingRect() & view->viewport()->rect();
    QVERIFY(!onView.isEmpty());
    const QRect onWindow(view->viewport()->mapTo(display.get(), onView.topLeft()), onView.size());
    auto shown = [&] {
        return display->screen()
            ->grabWindow(display->winId(), onWindow.x(), onWindow.y(), onWindow.width(), onWindow.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Lets the first paint settle, so that the snapshot shows the screen before any directory.
    QTest::qWait(100);
    const QImage before = shown();

    display->setServers({ "local" }, { "local ip: 127.0.0.1 and a long line to see" });
    // The label's text changes at once, and the screen has to follow without any other repaint.
    QCOMPARE(line->shownText(), QString("local ip: 127.0.0.1 and a long line to see"));
    QTRY_VERIFY(shown() != before);
}

void TestDisplayTouch::statusLineBesideAFullDirectory_data()
{
    QTest::addColumn<int>("layoutNumber");
    QTest::newRow("scaled") << 0;
    QTest::newRow("bottom panel") << 1;
}

// A directory of 32 servers fills every slot, the last one included: the
// status line must neither overwrite the 32nd server's line nor be
// overwritten by it, and a long text in any script is shown whole.
void TestDisplayTouch::statusLineBesideAFullDirectory()
{
    QFETCH(int, layoutNumber);
    auto display = makeDisplay(layoutNumber);
    const Label* line = display->labelSlot(0).item;
    QVERIFY(line);
    // Label slot 0 shows CONNECT_INFO, so the status and the server line share it.
    QCOMPARE(display->labelSlot(0).command, int(CONNECT_INFO));

    QStringList names, infos;
    for (int k = 0; k < 32; ++k) {
        names << QString("s%1").arg(k);
        infos << QString("server %1").arg(k);
    }
    display->setServers(names, infos);
    // Nothing chosen yet: the line shows slot 0.
    QCOMPARE(line->shownText(), QString("server 0"));
    // The last of the 32 slots is chosen, which is the edge case the comment above names.
    display->displaySet(CommandOrigin::Display, CONNECT_SERVER, 31);
    QCOMPARE(line->shownText(), QString("server 31"));

    // Sixty accented characters make a long non-ASCII status that must be shown whole.
    const QString status = QString::fromUtf8("transmit refused: ") + QString(60, QChar(0x00e9));
    display->showStatus(status);
    QCOMPARE(line->shownText(), status);
    // The status replaces only what is shown; the server menu keeps slot 31's info.
    QCOMPARE(display->serverMenu().info(31), QString("server 31"));
    // A directory refreshed under the status keeps the status shown.
    display->setServers(names, infos);
    QCOMPARE(line->shownText(), status);

    // An empty status brings back the chosen server's line.
    display->showStatus(QString());
    QCOMPARE(line->shownText(), QString("server 31"));

    // A server chosen replaces a status.
    display->showStatus(QStringLiteral("connection lost, reconnecting in 2 s"));
    // Choosing a server ends the status.
    display->displaySet(CommandOrigin::Display, CONNECT_SERVER, 30);
    QCOMPARE(line->shownText(), QString("server 30"));

    // The layout built anew shows the line as it was.
    display->showStatus(QStringLiteral("still here"));
    // 1 - layoutNumber switches between layouts 0 and 1, so the label item is created anew in the
    // other layout.
    display->buildLayout(1 - layoutNumber);
    QCOMPARE(display->labelSlot(0).item->shownText(), QString("still here"));
}

void TestDisplayTouch::transmitFollowsReceive()
{
    auto display = makeDisplay(1);
    QSignalSpy spy(display.get(), &Display_touch::command);
    // TX_RX 0 turns off the transmitter following the receiver.
    display->displaySet(CommandOrigin::Control, TX_RX, 0);
    display->displaySet(CommandOrigin::Display, NUMBER, 3);
    // The typed 3 is in kHz, so receive goes to 3000 Hz while transmit keeps 7100000.
    display->displaySet(CommandOrigin::Display, INPUT_FREQ, 2);
    QCOMPARE(display->receiveFrequency(), 3000);
    QCOMPARE(display->transmitFrequency(), 7100000);

    // Switching the follower back on brings the transmitter over.
    spy.clear();
    display->displaySet(CommandOrigin::Control, TX_RX, 1);
    // Turning the follower on copies receive to transmit: TX_FREQ is sent first, then RX_FREQ.
    QCOMPARE(commandsOf(spy), (QList<Triple> { { 0, TX_FREQ, 3000 }, { 0, RX_FREQ, 3000 } }));
    QCOMPARE(display->transmitFrequency(), 3000);
}

void TestDisplayTouch::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QList<Triple>>("expected");

    const int keypad = Qt::KeypadModifier;
    // Keypad keys from 0 to 9, except 2, and Enter act as menu positions 0 to 11; F1 to F12 map
    // the same way.
    auto menu = [](int p) { return QList<Triple> { { 0, MENU, p } }; };
    // Keypad keys with Num Lock off arrive as cursor keys: the scan code wins.
    QTest::newRow("keypad 0") << int(Qt::Key_Insert) << 90u << keypad << menu(0);
    QTest::newRow("keypad point") << int(Qt::Key_Delete) << 91u << keypad << menu(1);
    QTest::newRow("keypad 1") << int(Qt::Key_1) << 87u << keypad << menu(2);
    QTest::newRow("keypad 3") << int(Qt::Key_PageDown) << 89u << keypad << menu(4);
    QTest::newRow("keypad 4") << int(Qt::Key_Left) << 83u << keypad << menu(5);
    QTest::newRow("keypad 6") << int(Qt::Key_Right) << 85u << keypad << menu(7);
    QTest::newRow("keypad 7") << int(Qt::Key_7) << 79u << keypad << menu(8);
    QTest::newRow("keypad 9") << int(Qt::Key_9) << 81u << keypad << menu(10);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 104u << keypad << menu(11);
    // Keypad 2 sends a digit instead of a menu position.
    QTest::newRow("keypad 2 is a digit") << int(Qt::Key_2) << 88u << keypad << QList<Triple> { { 0, NUMBER, 2 } };
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << 86u << keypad
                                 << QList<Triple> { { 0, FREQ_STEP_UP, 0 }, { 0, RX_FREQ, 7100100 },
                                        { 0, TX_FREQ, 7100100 } };
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << 82u << keypad
                                  << QList<Triple> { { 0, FREQ_STEP_DOWN, 0 }, { 0, RX_FREQ, 7099900 },
                                         { 0, TX_FREQ, 7099900 } };
    QTest::newRow("right arrow") << int(Qt::Key_Right) << 114u << 0
                                 << QList<Triple> { { 0, FREQ_STEP_UP, 0 }, { 0, RX_FREQ, 7100100 },
                                        { 0, TX_FREQ, 7100100 } };
    QTest::newRow("left arrow") << int(Qt::Key_Left) << 113u << 0
                                << QList<Triple> { { 0, FREQ_STEP_DOWN, 0 }, { 0, RX_FREQ, 7099900 },
                                       { 0, TX_FREQ, 7099900 } };
    QTest::newRow("digit 5") << int(Qt::Key_5) << 14u << 0 << QList<Triple> { { 0, NUMBER, 5 } };
    // Delete sends digit 10, which removes the last typed digit, and Return confirms the entry.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 119u << 0 << QList<Triple> { { 0, NUMBER, 10 } };
    QTest::newRow("Return") << int(Qt::Key_Return) << 36u << 0 << QList<Triple> { { 0, INPUT_FREQ, 0 } };
    QTest::newRow("F1") << int(Qt::Key_F1) << 67u << 0 << menu(0);
    QTest::newRow("F12") << int(Qt::Key_F12) << 96u << 0 << menu(11);
    QTest::newRow("Space") << int(Qt::Key_Space) << 65u << 0 << QList<Triple> { { 0, TX, 1 } };
    QTest::newRow("Up") << int(Qt::Key_Up) << 111u << 0 << QList<Triple> { { 0, VOLUME, 1 } };
    // Down and Up both raise the volume, here from 0 to 1.
    QTest::newRow("Down raises too") << int(Qt::Key_Down) << 116u << 0 << QList<Triple> { { 0, VOLUME, 1 } };
    // Volume down at 0 sends nothing: the volume cannot go lower and an unchanged value is not
    // sent.
    QTest::newRow("volume down at 0") << int(Qt::Key_VolumeDown) << 122u << 0 << QList<Triple> {};
    // Only scan codes up to 255 are looked up: 346 is not keypad 0.
    QTest::newRow("scan code beyond 255") << int(Qt::Key_Insert) << 346u << 0 << QList<Triple> {};
    // A key with no scan code is ignored, whatever the Qt key.
    QTest::newRow("no scan code") << int(Qt::Key_B) << 0u << 0 << QList<Triple> {};
}

void TestDisplayTouch::keys()
{
    QFETCH(int, key);
    QFETCH(uint, scanCode);
    QFETCH(int, modifiers);
    QFETCH(QList<Triple>, expected);
    auto display = makeDisplay(1);
    QSignalSpy spy(display.get(), &Display_touch::command);
    sendKey(display.get(), key, scanCode, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(commandsOf(spy), expected);
}

void TestDisplayTouch::spaceTogglesTransmit()
{
    auto display = makeDisplay(1);
    QSignalSpy spy(display.get(), &Display_touch::command);
    sendKey(display.get(), Qt::Key_Space, 65);
    // SMETER_MODE follows the transmit state: 1 while keyed and 0 after release.
    QCOMPARE(display->commandValue(SMETER_MODE), 1);
    sendKey(display.get(), Qt::Key_Space, 65);
    QCOMPARE(commandsOf(spy), (QList<Triple> { { 0, TX, 1 }, { 0, TX, 0 } }));
    QCOMPARE(display->commandValue(SMETER_MODE), 0);
    // A confirmed transmit state from the controller is what the key toggles.
    display->displaySet(CommandOrigin::Control, TX, 1);
    sendKey(display.get(), Qt::Key_Space, 65);
    QCOMPARE(commandsOf(spy).last(), (Triple { 0, TX, 0 }));
}

void TestDisplayTouch::volumeKeys()
{
    auto display = makeDisplay(1);
    // Starting at 254: the first Down raises to 255 and is sent, then Down and Up at 255 change
    // nothing and send nothing.
    display->displaySet(CommandOrigin::Control, VOLUME, 254);
    QSignalSpy spy(display.get(), &Display_touch::command);
    sendKey(display.get(), Qt::Key_Down, 116);
    sendKey(display.get(), Qt::Key_Down, 116);
    sendKey(display.get(), Qt::Key_Up, 111);
    QCOMPARE(commandsOf(spy), (QList<Triple> { { 0, VOLUME, 255 } }));
    QCOMPARE(display->analogSlot(0).value, 255);
    // Volume down lowers from 255 to 254.
    sendKey(display.get(), Qt::Key_VolumeDown, 122);
    QCOMPARE(commandsOf(spy).last(), (Triple { 0, VOLUME, 254 }));
}

void TestDisplayTouch::fullScreenKey()
{
    // A size stored by an earlier windowed run must not end full screen.
    settings->setValue("Size", QSize(1024, 600));
    // With touchscreen true, the window starts full screen even though a windowed size is stored.
    auto display = makeDisplay(1, true);
    QVERIFY(display->windowState() & Qt::WindowFullScreen);
    // The toggle starts at "not full screen": the first press asks again.
    sendKey(display.get(), Qt::Key_F, 41);
    QVERIFY(display->windowState() & Qt::WindowFullScreen);
    sendKey(display.get(), Qt::Key_F, 41);
    QVERIFY(!(display->windowState() & Qt::WindowFullScreen));
    sendKey(display.get(), Qt::Key_F, 41);
    QVERIFY(display->windowState() & Qt::WindowFullScreen);
}

void TestDisplayTouch::recallFromDefaults()
{
    auto display = makeDisplay(1);
    QSignalSpy spy(display.get(), &Display_touch::command);
    display->displaySet(CommandOrigin::Display, RECALL_MEMORY, 5);
    // The default slot 5 is sent field by field after the RECALL_MEMORY itself, in the order mode,
    // receive, transmit, filter high, filter low, preamp, antenna.
    QCOMPARE(commandsOf(spy),
        (QList<Triple> { { 0, RECALL_MEMORY, 5 }, { 0, MODE, 0 }, { 0, RX_FREQ, 7000000 }, { 0, TX_FREQ, 7000000 },
            { 0, FILTER_RX_HI, 2700 }, { 0, FILTER_RX_LO, 100 }, { 0, PREAMP, 0 }, { 0, ANT, 0 } }));
    QCOMPARE(display->receiveFrequency(), 7000000);
    // A recall is not a retune from the display: the band memory keeps its state.
    QCOMPARE(display->bandMemory(3).rxFreq, bandMin[3]);
}

void TestDisplayTouch::recallTypedSlot()
{
    auto display = makeDisplay(1);
    display->displaySet(CommandOrigin::Control, RX_FREQ, 3600000);
    // A nonzero value selects the slot directly; the slot's name counts from 1, so slot 3 is "mem
    // 4".
    display->displaySet(CommandOrigin::Display, STORE_MEMORY, 3);
    display->displaySet(CommandOrigin::Control, RX_FREQ, 7100000);
    display->displaySet(CommandOrigin::Display, STORE_MEMORY, 11);
    QCOMPARE(display->memory(3).rxFreq, 3600000);
    QCOMPARE(display->memory(3).name, QString("mem 4"));

    display->displaySet(CommandOrigin::Control, RX_FREQ, 1000000);
    // Value 0 with nothing typed means slot 0, which still holds the default 7000000.
    display->displaySet(CommandOrigin::Display, RECALL_MEMORY, 0); // nothing typed: slot 0
    QCOMPARE(display->receiveFrequency(), 7000000);
    display->displaySet(CommandOrigin::Display, NUMBER, 3);
    // Value 0 with a typed 3 recalls slot 3 and clears the entry.
    display->displaySet(CommandOrigin::Display, RECALL_MEMORY, 0);
    QCOMPARE(display->receiveFrequency(), 3600000);
    QCOMPARE(display->typedNumber(), 0);
    display->displaySet(CommandOrigin::Display, RECALL_MEMORY, 11);
    QCOMPARE(display->receiveFrequency(), 7100000);
}

void TestDisplayTouch::bandStoresAndRecalls()
{
    auto display = makeDisplay(1);
    QCOMPARE(display->receiveFrequency(), 7100000);
    // Leaving 7100000 saves the current state to band memory 3, named "memBand 4", then loads band
    // memory 4: 10100000 in mode 1.
    display->displaySet(CommandOrigin::Display, BAND, 4);
    QCOMPARE(display->bandMemory(3).rxFreq, 7100000);
    QCOMPARE(display->bandMemory(3).name, QString("memBand 4"));
    QCOMPARE(display->receiveFrequency(), 10100000);
    QCOMPARE(display->commandValue(MODE), 1);

    // Going back restores band memory 3, after band memory 4 has saved the state being left.
    display->displaySet(CommandOrigin::Display, BAND, 3);
    QCOMPARE(display->receiveFrequency(), 7100000);
    QCOMPARE(display->commandValue(MODE), 0);
    QCOMPARE(display->bandMemory(4).rxFreq, 10100000);

    // BAND 0 takes the typed number.
    display->displaySet(CommandOrigin::Display, NUMBER, 1);
    display->displaySet(CommandOrigin::Display, NUMBER, 0);
    // BAND 0 takes the typed 10 as the band.
    display->displaySet(CommandOrigin::Display, BAND, 0);
    QCOMPARE(display->receiveFrequency(), bandMin[10]);
    QCOMPARE(display->typedNumber(), 0);
}

void TestDisplayTouch::bandMenuReturnsToLastState()
{
    auto display = makeDisplay(0);
    display->displaySet(CommandOrigin::Control, MODE, 1);
    display->displaySet(CommandOrigin::Control, FILTER_RX_LO, 100);
    display->displaySet(CommandOrigin::Control, FILTER_RX_HI, 2700);
    display->displaySet(CommandOrigin::Display, MENU, 0); // number pad
    // 14200 kHz is typed on the pad and confirmed with "kHz", as in numberPadTunesInKilohertz.
    for (int digit : { 1, 4, 2, 0, 0 })
        display->displaySet(CommandOrigin::Display, MENU, digit + 1);
    display->displaySet(CommandOrigin::Display, MENU, 11);
    QCOMPARE(display->receiveFrequency(), 14200000);

    display->displaySet(CommandOrigin::Display, MENU, 2); // "Band"
    QCOMPARE(display->buttonSlot(display->menuButtonSlot() + 2).texts, QStringList { "80 m" });
    // Choosing "80 m" first saves the 14.2 MHz state to band memory 5 and then tunes to 3500000.
    display->displaySet(CommandOrigin::Display, MENU, 2); // "80 m"
    const MemorySlot& twenty = display->bandMemory(5);
    QCOMPARE(twenty.rxFreq, 14200000);
    QCOMPARE(twenty.mode, 1);
    QCOMPARE(twenty.filterLo, 100);
    QCOMPARE(twenty.filterHi, 2700);
    QCOMPARE(display->receiveFrequency(), 3500000);
    // "20 m" brings back the saved state, transmit frequency included.
    display->displaySet(CommandOrigin::Display, MENU, 5); // "20 m"
    QCOMPARE(display->receiveFrequency(), 14200000);
    QCOMPARE(display->transmitFrequency(), 14200000);
}

void TestDisplayTouch::bandMemoryOutsideBands()
{
    auto display = makeDisplay(1);
    display->displaySet(CommandOrigin::Control, RX_FREQ, 6000000);
    // Stepping away from 6000000 stores the state it left, 6000000, in band memory 0.
    display->displaySet(CommandOrigin::Display, FREQ_STEP_UP, 0);
    QCOMPARE(display->bandMemory(0).rxFreq, 6000000);

    display->displaySet(CommandOrigin::Control, RX_FREQ, 136000);
    QList<int> before;
    for (int n = 0; n < MemoryBank::SlotCount; ++n)
        before << display->bandMemory(n).rxFreq;
    // Stepping from 136000 changes the frequency and leaves every band memory as it was.
    display->displaySet(CommandOrigin::Display, FREQ_STEP_UP, 0);
    QCOMPARE(display->receiveFrequency(), 136100);
    for (int n = 0; n < MemoryBank::SlotCount; ++n)
        QCOMPARE(display->bandMemory(n).rxFreq, before.at(n));
}

void TestDisplayTouch::storeIgnoresSlotsBeyondEleven()
{
    auto display = makeDisplay(1);
    display->displaySet(CommandOrigin::Control, RX_FREQ, 3600000);
    display->displaySet(CommandOrigin::Display, STORE_MEMORY, 12);
    // Slot 12 and slot -1 are outside the twelve slots and are ignored.
    display->displaySet(CommandOrigin::Display, STORE_MEMORY, -1);
    display->displaySet(CommandOrigin::Display, NUMBER, 2);
    display->displaySet(CommandOrigin::Display, NUMBER, 5);
    // A typed 25 is outside the slots too; the entry is still cleared and nothing is stored.
    display->displaySet(CommandOrigin::Display, STORE_MEMORY, 0);
    QCOMPARE(display->typedNumber(), 0);
    for (int n = 0; n < MemoryBank::SlotCount; ++n)
        QCOMPARE(display->memory(n).rxFreq, 7000000);
    // Recalling those numbers does nothing either.
    QSignalSpy spy(display.get(), &Display_touch::command);
    display->displaySet(CommandOrigin::Display, RECALL_MEMORY, 12);
    display->displaySet(CommandOrigin::Display, BAND, 12);
    // The two emissions are RECALL_MEMORY and BAND themselves; nothing follows them, so the
    // frequency stays.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(display->receiveFrequency(), 3600000);
}

void TestDisplayTouch::secondWindowReadsEverythingBack()
{
    const QString file = settings->fileName();
    auto first = makeDisplay(1);
    for (int n = 0; n < MemoryBank::SlotCount; ++n) {
        // Each slot gets a distinct value in every field; STORE_MEMORY 0 with nothing typed stores
        // slot 0.
        first->displaySet(CommandOrigin::Control, MODE, n % 6);
        first->displaySet(CommandOrigin::Control, RX_FREQ, 1000000 + n);
        first->displaySet(CommandOrigin::Control, TX_FREQ, 2000000 + n);
        first->displaySet(CommandOrigin::Control, FILTER_RX_LO, 50 + n);
        first->displaySet(CommandOrigin::Control, FILTER_RX_HI, 3000 + n);
        first->displaySet(CommandOrigin::Control, PREAMP, -30 + n);
        first->displaySet(CommandOrigin::Control, ANT, n % 2);
        first->displaySet(CommandOrigin::Display, STORE_MEMORY, n == 0 ? 0 : n);
    }
    // Leaving each band from a distinct state fills its band slot.
    for (int band = 1; band < MemoryBank::SlotCount; ++band) {
        first->displaySet(CommandOrigin::Control, RX_FREQ, bandMin[band] + 1);
        first->displaySet(CommandOrigin::Control, FILTER_RX_LO, 200 + band);
        // The step up stores the state left behind in that band's slot, just as in
        // bandMemoryOutsideBands.
        first->displaySet(CommandOrigin::Display, FREQ_STEP_UP, 0);
    }
    first->resize(900, 500);
    QList<MemorySlot> memories, bands;
    for (int n = 0; n < MemoryBank::SlotCount; ++n) {
        memories << first->memory(n);
        bands << first->bandMemory(n);
    }
    // The display is destroyed before the settings object whose raw pointer it holds; then the
    // settings are destroyed, so the file is written before it is read.
    first.reset();
    settings.reset();

    QSettings stored(file, QSettings::IniFormat);
    // Both memory arrays are kept with 12 entries each, together with the window size.
    QCOMPARE(stored.value("display_touch/Mem/size").toInt(), 12);
    QCOMPARE(stored.value("display_touch/MemBand/size").toInt(), 12);
    QCOMPARE(stored.value("Size").toSize(), QSize(900, 500));

    settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    auto second = makeDisplay(1);
    QCOMPARE(second->size(), QSize(900, 500));
    auto compare = [](const MemorySlot& a, const MemorySlot& b) {
        return a.mode == b.mode && a.rxFreq == b.rxFreq && a.txFreq == b.txFreq && a.filterLo == b.filterLo
            && a.filterHi == b.filterHi && a.preamp == b.preamp && a.ant == b.ant;
    };
    for (int n = 0; n < MemoryBank::SlotCount; ++n) {
        QVERIFY2(compare(second->memory(n), memories.at(n)), qPrintable(QString("memory %1").arg(n)));
        QVERIFY2(compare(second->bandMemory(n), bands.at(n)), qPrintable(QString("band %1").arg(n)));
    }
    // Spot checks that tie the comparison to the values written: slot 7 got 1000000 + 7, and band
    // 9 got 200 + 9.
    QCOMPARE(second->memory(7).rxFreq, 1000007);
    QCOMPARE(second->bandMemory(9).filterLo, 209);
}

namespace {

// A frame of noise at noiseDb (bytes are -level) with a carrier at carrierDb
// in the middle of the left half.
QByteArray noiseFrame(int noiseDb, int carrierDb, int bins = 1024)
{
    // Every byte is the negated noise level.
    QByteArray frame(bins, char(-noiseDb));
    for (int i = 0; i < bins; i += 3)
        frame[i] = char(-noiseDb + 4);
    // One bin, at a third of the frame, carries the carrier level.
    frame[bins / 3] = char(-carrierDb);
    return frame;
}

double colourPosition(const FFTGraph* graph, double level)
{
    // The colour index runs from 0 to 255 and is scaled to 0..1 for comparison against fractions.
    return graph->colourIndex(level) / 255.0;
}

} // namespace

// A new user's waterfall puts the noise low and a carrier high from the
// first frames on, and the sliders show the range in use.
void TestDisplayTouch::colourRangeFollowsTheNoise()
{
    auto display = makeDisplay(0);
    // The automatic range and the user's fixed range are kept per server identity; spaces and the
    // colon become underscores in the settings key.
    display->setServerIdentity("native 127.0.0.1:8008");
    QVERIFY(display->autoRangeEnabled());
    QCOMPARE(display->commandValue(AUTO_RANGE), 1);
    QSignalSpy spy(display.get(), &Display_touch::command);
    FFTGraph* graph = display->spectrumGraph();
    for (int i = 0; i < 3; ++i)
        display->fftData(noiseFrame(-100, -30));
    // Noise maps into the lowest third of the colours and the carrier above three quarters.
    QVERIFY(colourPosition(graph, -100) < 1.0 / 3);
    QVERIFY(colourPosition(graph, -30) > 0.75);
    QCOMPARE(display->commandValue(WATERFALL_MIN), int(graph->waterfallMin()));
    QCOMPARE(display->commandValue(WATERFALL_MAX), int(graph->waterfallMax()));
    // The range shown is the display's own: the store keeps the user's.
    QCOMPARE(spy.count(), 0);

    // A new band is followed at once.
    display->displaySet(CommandOrigin::Control, PREAMP, -30);
    display->fftData(noiseFrame(-130, -60));
    QVERIFY(colourPosition(graph, -130) < 1.0 / 3);
    QVERIFY(colourPosition(graph, -60) > 0.75);
    QCOMPARE(settings->value("AutoRange/native_127.0.0.1_8008/enabled").toBool(), true);
    QCOMPARE(settings->value("AutoRange/native_127.0.0.1_8008/min").toInt(), int(graph->waterfallMin()));
}

void TestDisplayTouch::movedSliderKeepsTheRangeForThatServer()
{
    auto display = makeDisplay(0);
    display->setServerIdentity("native 127.0.0.1:8008");
    display->fftData(noiseFrame(-100, -30));
    const int autoMax = display->commandValue(WATERFALL_MAX);
    QSignalSpy spy(display.get(), &Display_touch::command);

    // Moving a slider on the display turns the automatic range off.
    display->displaySet(CommandOrigin::Display, WATERFALL_MIN, -130);
    QVERIFY(!display->autoRangeEnabled());
    // The other end stays where it was shown, and the store learns both.
    QCOMPARE(commandsOf(spy),
        (QList<Triple> { { CommandOrigin::Display, WATERFALL_MIN, -130 }, { CommandOrigin::Display, AUTO_RANGE, 0 },
            { CommandOrigin::Display, WATERFALL_MAX, autoMax } }));
    FFTGraph* graph = display->spectrumGraph();
    QCOMPARE(graph->waterfallMin(), -130.0);
    // The graph keeps the automatic maximum next to the new minimum.
    QCOMPARE(graph->waterfallMax(), double(autoMax));
    // Frames no longer move it.
    display->fftData(noiseFrame(-60, -10));
    QCOMPARE(graph->waterfallMin(), -130.0);
    QCOMPARE(settings->value("AutoRange/native_127.0.0.1_8008/enabled").toBool(), false);
    QCOMPARE(settings->value("AutoRange/native_127.0.0.1_8008/min").toInt(), -130);

    // Another server starts automatic; coming back restores the fixed range.
    display->setServerIdentity("qtradio 10.0.0.2:8000");
    QVERIFY(display->autoRangeEnabled());
    display->fftData(noiseFrame(-60, -10));
    QVERIFY(colourPosition(graph, -60) < 1.0 / 3);
    display->setServerIdentity("native 127.0.0.1:8008");
    QVERIFY(!display->autoRangeEnabled());
    QCOMPARE(graph->waterfallMin(), -130.0);
    QCOMPARE(graph->waterfallMax(), double(autoMax));
    QCOMPARE(display->commandValue(WATERFALL_MIN), -130);

    // The A key, and the Display menu's "auto range", follow the noise again.
    sendKey(display.get(), Qt::Key_A, 38);
    QVERIFY(display->autoRangeEnabled());
    display->fftData(noiseFrame(-60, -10));
    QVERIFY(colourPosition(graph, -60) < 1.0 / 3);
    display->displaySet(CommandOrigin::Display, MENU, 1);
    QCOMPARE(display->shownMenu(), menuPage(MenuPage::Display));
    // On the Display page, position 7 turns automatic range off and position 8 turns it back on.
    display->displaySet(CommandOrigin::Display, MENU, 7);
    QVERIFY(!display->autoRangeEnabled());
    display->displaySet(CommandOrigin::Display, MENU, 8);
    QVERIFY(display->autoRangeEnabled());
}

void TestDisplayTouch::replayedRangeLeavesTheAutomaticOneShown()
{
    auto display = makeDisplay(1);
    display->fftData(noiseFrame(-100, -30));
    FFTGraph* graph = display->spectrumGraph();
    const double min = graph->waterfallMin();
    // While the automatic range is on, a fixed range replayed from Control is ignored, and the
    // sliders keep the automatic values.
    display->displaySet(CommandOrigin::Control, WATERFALL_MIN, -140);
    display->displaySet(CommandOrigin::Control, WATERFALL_MAX, -20);
    QVERIFY(display->autoRangeEnabled());
    QCOMPARE(graph->waterfallMin(), min);
    QCOMPARE(display->commandValue(WATERFALL_MIN), int(min));
    // In layout 1, analog slot 2 is the minimum slider.
    QCOMPARE(display->analogSlot(2).value, int(min));
}

// Keyed, the spectrum shows the transmitter (or nothing): the receiver's
// range stays until the receiver is back, and then follows it quickly.
void TestDisplayTouch::colourRangeHoldsStillWhileKeyed()
{
    auto display = makeDisplay(0);
    display->setServerIdentity("native 127.0.0.1:8008");
    FFTGraph* graph = display->spectrumGraph();
    for (int i = 0; i < 3; ++i)
        display->fftData(noiseFrame(-100, -30));
    const double min = graph->waterfallMin();
    const double max = graph->waterfallMax();

    display->displaySet(CommandOrigin::Control, TX, 1);
    // A band change while keyed does not restart it either.
    display->displaySet(CommandOrigin::Control, PREAMP, -30);
    for (int i = 0; i < 5; ++i)
        display->fftData(noiseFrame(-40, 0));
    QCOMPARE(graph->waterfallMin(), min);
    QCOMPARE(graph->waterfallMax(), max);
    QCOMPARE(display->commandValue(WATERFALL_MIN), int(min));

    display->displaySet(CommandOrigin::Control, TX, 0);
    // After unkeying, a single frame refits the range to the receiver.
    display->fftData(noiseFrame(-130, -60));
    QVERIFY(colourPosition(graph, -130) < 1.0 / 3);
    QVERIFY(colourPosition(graph, -60) > 0.75);
}

// A decode's label sits above its signal on the scale, follows a retune,
// and a tap on it tunes the receiver there.
void TestDisplayTouch::decodeLabelOnItsFrequencyTunesThere()
{
    auto display = makeDisplay(0);
    display->displaySet(CommandOrigin::Control, FFT_SAMPLE_RATE, 48000);
    display->displaySet(CommandOrigin::Control, RX_FREQ, 14074000);
    Decode decode;
    decode.message = "CQ K1ABC FN42";
    decode.rfHz = 14075500;
    decode.slotStartMs = 1797517800000LL;
    display->showDecode(decode);
    const DecodeLabels* labels = display->decodeLabelItem();
    QCOMPARE(int(labels->placed().size()), 1);
    QCOMPARE(labels->placed().front().text, QString("K1ABC"));
    FilterGraph* scale = display->frequencyScale();
    // The label's centre lies within one pixel of the scale's x for the decode frequency.
    QVERIFY(std::abs(labels->placed().front().rect.center().x() - scale->xOf(14075500)) <= 1);
    // After a retune the label moves with its frequency on the scale.
    display->displaySet(CommandOrigin::Control, RX_FREQ, 14073000);
    QVERIFY(std::abs(labels->placed().front().rect.center().x() - scale->xOf(14075500)) <= 1);

    QSignalSpy spy(display.get(), &Display_touch::command);
    QGraphicsView* view = display->graphicsView();
    const QPointF at = labels->mapToScene(labels->placed().front().rect.center());
    // The click lands on the label's centre, mapped from scene to viewport coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));
    QVERIFY(commandsOf(spy).contains(Triple { CommandOrigin::Display, RX_FREQ, 14075500 }));
}

void TestDisplayTouch::recordButtonShowsTheTime()
{
    for (const int layout : { 0, 1 }) {
        auto display = makeDisplay(layout);
        // The recording button sits in slot 21 in layout 0 and in slot 30 in layout 1, the last
        // slot of each.
        const int slot = layout == 0 ? 21 : 30;
        const ButtonDescriptor& rec = display->buttonSlot(slot);
        QCOMPARE(rec.command, int(RECORD));
        QCOMPARE(rec.name, QString("Rec"));
        QCOMPARE(shownText(rec), QString("off"));
        QSignalSpy spy(display.get(), &Display_touch::command);
        // R starts a recording: RECORD 1 is emitted and the button shows the elapsed time.
        sendKey(display.get(), Qt::Key_R, 27);
        QCOMPARE(commandsOf(spy), (QList<Triple> { { CommandOrigin::Display, RECORD, 1 } }));
        QCOMPARE(shownText(rec), QString("REC 0:00"));
        // The time goes up once a second; the 2500 ms timeout leaves room for the first tick.
        QTRY_COMPARE_WITH_TIMEOUT(shownText(rec), QString("REC 0:01"), 2500);
        // A failed recording is stopped by the controller.
        display->displaySet(CommandOrigin::Control, RECORD, 0);
        QCOMPARE(shownText(rec), QString("off"));
        QCOMPARE(display->recordingMark(), QString());
    }
}

QTEST_MAIN(TestDisplayTouch)
#include "tst_display_touch.moc"
