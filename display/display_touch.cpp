#include "display/display_touch.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QResizeEvent>
#include <QSettings>
#include <QTimer>
#include <QTransform>

#include "core/bandplan.h"
#include "core/debug.h"
#include "core/radiolimits.h"
#include "core/settingsutil.h"
#include "display/serverrows.h"
#include "display/tuningstep.h"
#include "items/analog.h"
#include "items/clock.h"
#include "items/fftgraph.h"
#include "items/filtergraph.h"
#include "items/itemstyle.h"
#include "items/label.h"
#include "items/numeric.h"
#include "items/smeter.h"
#include "items/textbutton.h"

namespace {
constexpr int DefaultWidth = 800;
constexpr int DefaultHeight = 480;
constexpr int MinimumWidth = 640;
constexpr int MinimumHeight = 400;
// A stored window size beyond an 8K screen is a damaged settings file: the
// scene and its pixmaps would be laid out for it at every start.
constexpr int MaximumWidth = 7680;
constexpr int MaximumHeight = 4320;
constexpr int FrequencyDigits = 8;
constexpr int TypedDigits = 6;
constexpr int SpectrumPauseMs = 200;
constexpr int MaxVolume = 255;
// Items whose y lies below this keep their size in the bottom-panel layout
// and move with the window's bottom edge.
constexpr int BottomPanelTop = 239;

// X11 key codes of the numeric keypad and the menu position each presses.
// Keypad 2 and the operator keys are left out on purpose: they arrive as
// ordinary keys.
struct ScanCodeMenuKey {
    quint32 scanCode;
    int position;
};
constexpr ScanCodeMenuKey keypadMenuKeys[] = {
    { 90, 0 }, // keypad 0
    { 91, 1 }, // keypad decimal point
    { 87, 2 }, // keypad 1
    { 89, 4 }, // keypad 3
    { 83, 5 }, // keypad 4
    { 84, 6 }, // keypad 5
    { 85, 7 }, // keypad 6
    { 79, 8 }, // keypad 7
    { 80, 9 }, // keypad 8
    { 81, 10 }, // keypad 9
    { 104, 11 }, // keypad Enter
};
constexpr quint32 LastLookedUpScanCode = 255;

int menuPositionOfScanCode(quint32 scanCode)
{
    if (scanCode > LastLookedUpScanCode)
        return -1;
    for (const ScanCodeMenuKey& key : keypadMenuKeys) {
        if (key.scanCode == scanCode)
            return key.position;
    }
    return -1;
}

// Debug lines name origins and ids; anything without a name prints its number.
QByteArray printable(const char* name, int value)
{
    return name ? QByteArray(name) : QByteArray::number(value);
}

} // namespace

Display_touch::Display_touch(QSettings* settings)
    : settings(settings)
    , updateTimer(new QTimer())
{
    bandMemories.setBandDefaults();
    memories.setMemoryDefaults();
    resetServerRow();
    std::fill(std::begin(commandValues), std::end(commandValues), 0);
    readSettings();

    setupForm();
    if (touchscreenMode)
        setWindowState(Qt::WindowFullScreen);
    view->setMouseTracking(true);

    QLinearGradient background(0, 0, DefaultWidth, DefaultWidth);
    const QColor backgroundStart = readColorSetting(settings, "display/colorBackground1", "#1f1f1f");
    const QColor backgroundEnd = readColorSetting(settings, "display/colorBackground2", "#4b4b4b");
    background.setColorAt(0, backgroundStart);
    background.setColorAt(1, backgroundEnd);
    scene = new QGraphicsScene();
    scene->setBackgroundBrush(background);
    // An opaque scene background covers all the view shows, so the view's
    // own fill beneath it would only cost time on every spectrum frame.
    if (backgroundStart.alpha() == 255 && backgroundEnd.alpha() == 255)
        view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The gradient is computed pixel by pixel; beneath the spectrum it would
    // be filled again with every frame. Kept as a picture it is only copied.
    view->setCacheMode(QGraphicsView::CacheBackground);
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);

    createFixedItems();
    view->setScene(scene);
    fftGraph->setMin(-120);
    fftGraph->setMax(-50);

    buildLayout(::layout);

    connect(updateTimer, &QTimer::timeout, this, &Display_touch::updateOn);
    connect(sMeter, &SMeter::pressed, this, &Display_touch::smtrPressed);
    connect(rxNumeric, &Numeric::changed, this, &Display_touch::setFreq);
    connect(txNumeric, &Numeric::changed, this, &Display_touch::setTXFreq);
    connect(filterGraph, &FilterGraph::freqChanged, this, &Display_touch::setFreq);

    constructed = true;
    resize(readSizeSetting(settings, "Size", QSize(DefaultWidth, DefaultHeight), QSize(MinimumWidth, MinimumHeight),
        QSize(MaximumWidth, MaximumHeight)));
    // The toolkit sends no resize event when the stored size is the size the
    // window already has; lay the scene out once in any case.
    resizeDisp(size());
    // Restoring the stored size drops the full-screen state; touch-screen
    // mode promises a full-screen window.
    if (touchscreenMode)
        setWindowState(windowState() | Qt::WindowFullScreen);
}

Display_touch::~Display_touch()
{
    writeSettings();
    // The scene deletes its items; the descriptors they point to are members
    // and outlive them.
    delete scene;
    delete updateTimer;
}

void Display_touch::setupForm()
{
    if (objectName().isEmpty())
        setObjectName("Display_touch");
    resize(DefaultWidth, DefaultHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(MinimumWidth, MinimumHeight);

    auto* centralWidget = new QWidget(this);
    centralWidget->setObjectName("centralWidget");
    auto* gridLayout = new QGridLayout(centralWidget);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    view = new QGraphicsView(centralWidget);
    view->setObjectName("graphicsView");
    // The window handles every key itself; a focused view would swallow the
    // arrow keys for scrolling before they reach keyPressEvent.
    view->setFocusPolicy(Qt::NoFocus);
    gridLayout->addWidget(view, 0, 0, 1, 1);
    setCentralWidget(centralWidget);
    setWindowTitle(QCoreApplication::translate("Display_touch", "ORVO"));
    QMetaObject::connectSlotsByName(this);
    show();
}

void Display_touch::createFixedItems()
{
    fftGraph = new FFTGraph(settings, 0, 0);
    filterGraph = new FilterGraph(settings, 0, 0);
    sMeter = new SMeter(settings);
    rxNumeric = new Numeric(settings, "RX", 0, 0, rxFreq, FrequencyDigits, 0, MaxFrequency);
    txNumeric = new Numeric(settings, "TX", 0, 0, txFreq, FrequencyDigits, 0, MaxFrequency);
    inputNumeric = new Numeric(settings, "", 0, 0, 0, TypedDigits, 0, NumberEntry::Maximum);
    clock = new Clock(settings, 0, 0);
    // Later items lie above earlier ones: the scale over the spectrum.
    for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*> {
             fftGraph, filterGraph, sMeter, rxNumeric, txNumeric, inputNumeric, clock })
        scene->addItem(item);

    fixedItems[FixedSMeter].item = sMeter;
    fixedItems[FixedRxNumeric].item = rxNumeric;
    fixedItems[FixedTxNumeric].item = txNumeric;
    fixedItems[FixedInputNumeric].item = inputNumeric;
    fixedItems[FixedFilterGraph].item = filterGraph;
    fixedItems[FixedFFTGraph].item = fftGraph;
    fixedItems[FixedClock].item = clock;
}

// ---- Layouts ----

void Display_touch::buildLayout(int n)
{
    // Only two layouts exist: every number but 0 is the bottom panel, so
    // building and resizing always agree on the one shown.
    const int number = n == 0 ? 0 : 1;
    if (number == currentLayout)
        return;
    currentLayout = number;
    clearLayoutItems();
    fillLayoutSlots(touchLayout(number));

    currentMenu = rootMenu();
    for (int p = 0; p < MenuButtonCount; ++p) {
        const MenuEntry& entry = currentMenu->entries[p];
        ButtonDescriptor& button = buttons[menuButtonBase + p];
        button.texts.append(entry.label ? QString::fromUtf8(entry.label->text) : QString());
        button.values[0] = p;
    }
    createLayoutItems();
}

void Display_touch::clearLayoutItems()
{
    auto remove = [this](auto& slot) {
        if (slot.command == 0)
            return;
        if (slot.item) {
            scene->removeItem(slot.item);
            delete slot.item;
            slot.item = nullptr;
        }
        slot.command = 0;
    };
    for (int i = 0; i < SlotCount; ++i) {
        remove(buttons[i]);
        remove(analogs[i]);
        remove(labels[i]);
    }
}

namespace {

// Every descriptor kind carries its rectangle as four fields.
template <typename Descriptor> void place(Descriptor& descriptor, const LayoutRect& rect)
{
    descriptor.x = rect.x;
    descriptor.y = rect.y;
    descriptor.width = rect.width;
    descriptor.height = rect.height;
}

// A layout row's slot starts afresh with the row's name, command and place.
template <typename Descriptor, typename Row> Descriptor& fillSlot(Descriptor& descriptor, const Row& row)
{
    descriptor = Descriptor();
    descriptor.name = QString::fromUtf8(row.name);
    descriptor.command = row.command;
    place(descriptor, row.rect);
    return descriptor;
}

} // namespace

void Display_touch::fillLayoutSlots(const TouchLayout& table)
{
    for (int i = 0; i < FixedItemCount; ++i)
        place(fixedItems[i], table.fixedItems[i]);
    for (int i = 0; i < table.labelCount; ++i) {
        const LayoutLabel& row = table.labels[i];
        fillSlot(labels[row.slot], row).value = row.value;
    }
    for (int i = 0; i < table.analogCount; ++i) {
        const LayoutAnalog& row = table.analogs[i];
        AnalogDescriptor& d = fillSlot(analogs[row.slot], row);
        d.min = row.min;
        d.max = row.max;
        d.value = row.value;
    }
    for (int i = 0; i < table.buttonCount; ++i) {
        const LayoutButton& row = table.buttons[i];
        fillSlot(buttons[row.slot], row).index = row.index;
    }
    menuButtonBase = table.menuButtonBase;
    for (int p = 0; p < MenuButtonCount; ++p) {
        ButtonDescriptor& d = buttons[menuButtonBase + p];
        d = ButtonDescriptor();
        d.command = MENU;
        place(d, { table.menuButtons[p].x, table.menuButtons[p].y, table.menuButtonWidth, table.menuButtonHeight });
    }
}

void Display_touch::createLayoutItems()
{
    for (ButtonDescriptor& d : buttons) {
        if (d.command == 0)
            continue;
        d.item = new TextButton(settings, &d);
        scene->addItem(d.item);
        d.item->setPos(d.x, d.y);
        connect(d.item, &TextButton::pressed, this, &Display_touch::buttonPressed);
    }
    for (AnalogDescriptor& d : analogs) {
        if (d.command == 0)
            continue;
        d.item = new Analog(settings, &d);
        scene->addItem(d.item);
        d.item->setPos(d.x, d.y);
        connect(d.item, &Analog::changed, this, &Display_touch::analogChanged);
    }
    for (LabelDescriptor& d : labels) {
        if (d.command == 0)
            continue;
        d.item = new Label(settings, &d);
        scene->addItem(d.item);
        d.item->setPos(d.x, d.y);
    }
}

void Display_touch::resizeEvent(QResizeEvent* event)
{
    resizeDisp(event->size());
}

void Display_touch::resizeDisp(QSize size)
{
    const int w = size.width();
    const int h = size.height();
    if (!constructed || !sMeter)
        return;
    scene->setSceneRect(0, 0, w - 4, h - 4);
    if (currentLayout == 0)
        layOutScaled(w, h);
    else
        layOutBottom(w, h);
}

void Display_touch::layOutScaled(int w, int h)
{
    const QTransform scale = QTransform::fromScale(w / double(DesignWidth), h / double(DesignHeight));
    auto place = [&](auto& slot) {
        if (slot.command == 0 || !slot.item)
            return;
        slot.item->setPos(w * slot.x / DesignWidth, h * slot.y / DesignHeight);
        slot.item->setTransform(scale);
    };
    for (int i = 0; i < SlotCount; ++i) {
        place(buttons[i]);
        place(analogs[i]);
        place(labels[i]);
    }
    for (int i = 0; i < FixedItemCount; ++i) {
        FixedItemSlot& f = fixedItems[i];
        if (!f.item)
            continue;
        f.item->setPos(w * f.x / DesignWidth, h * f.y / DesignHeight);
        if (i == FixedFilterGraph || i == FixedFFTGraph) {
            // The graphs draw at full resolution instead of being stretched.
            f.item->setSize(w * f.width / DesignWidth, h * f.height / DesignHeight);
            f.item->setTransform(QTransform());
        } else {
            f.item->setSize(f.width, f.height);
            f.item->setTransform(scale);
        }
    }
}

void Display_touch::layOutBottom(int w, int h)
{
    const int drop = h - DesignHeight;
    auto place = [&](auto& slot) {
        if (slot.command != 0 && slot.item)
            slot.item->setPos(slot.x, slot.y + drop);
    };
    for (int i = 0; i < SlotCount; ++i) {
        place(buttons[i]);
        place(analogs[i]);
        place(labels[i]);
    }
    for (FixedItemSlot& f : fixedItems) {
        if (!f.item)
            continue;
        if (f.y > BottomPanelTop) {
            f.item->setPos(f.x, f.y + drop);
            f.item->setSize(f.width, f.height);
        } else {
            f.item->setPos(w * f.x / DesignWidth, h * f.y / DesignHeight);
            f.item->setSize(w * f.width / DesignWidth, h * f.height / DesignHeight);
        }
    }
}

// ---- Commands ----

void Display_touch::start() { }

void Display_touch::emitCommand(int id, int par)
{
    debugPrint(2, "<-- Display: %s, Par: %i", printable(commandName(id), id).constData(), par);
    emit command(CommandOrigin::Display, id, par);
}

void Display_touch::displaySet(int origin, int id, int par)
{
    debugPrint(2, "%s -> Display: %s, Par: %i", printable(originName(origin), origin).constData(),
        printable(commandName(id), id).constData(), par);
    if (origin != CommandOrigin::Control)
        emitCommand(id, par);
    if (hasValueSlot(id))
        updateItems(id, par);
    performAction(origin, id, par);
}

void Display_touch::updateItems(int id, int value)
{
    commandValues[id] = value;
    for (LabelDescriptor& d : labels) {
        if (d.command == 0)
            break;
        if (d.command == id) {
            if (d.item)
                d.item->setValue(value);
            break;
        }
    }
    for (ButtonDescriptor& d : buttons) {
        if (d.command == 0)
            break;
        if (d.command == id && d.item)
            d.item->setValue(value);
    }
    for (AnalogDescriptor& d : analogs) {
        if (d.command == 0)
            break;
        if (d.command == id) {
            if (d.item)
                d.item->setValue(value);
            break;
        }
    }
    if (!currentMenu)
        return;
    for (int p = 0; p < MenuButtonCount; ++p) {
        const MenuEntry& entry = currentMenu->entries[p];
        TextButton* button = buttons[menuButtonBase + p].item;
        if (!entry.label || !button)
            continue;
        button->setActiveState(menuEntryActive(entry));
    }
}

bool Display_touch::menuEntryActive(const MenuEntry& entry) const
{
    return entry.label && entry.command != NONE && hasValueSlot(entry.command)
        && commandValues[entry.command] == entry.label->value;
}

void Display_touch::performAction(int origin, int id, int par)
{
    Q_UNUSED(origin)
    switch (id) {
    case AGC:
    case ANT:
    case FFT_TIME:
    case FILTER_TX_HI:
    case FILTER_TX_LO:
    case GAIN:
    case PRESEL:
    case PREAMP:
    case SAMPLE_RATE:
    case TX_POWER:
    case MIC:
    case TWO_TONE_TEST:
    case TX_DELAY:
    case NB_LEVEL:
    case NOTCH:
    case SQUELCH:
    case AUDIO_COMP:
    case QTRADIO_MODE:
    case QTRADIO_RX:
    case EXIT:
    case CONNECT_INFO:
        break;
    case DISP_MODE:
        fftGraph->setDisplayMode(par);
        filterGraph->setDisplayMode(par);
        break;
    case FFT_SAMPLE_RATE:
        fftSampleRate = par;
        filterGraph->setSampleRate(par);
        break;
    case FFT_SIZE:
        setFFTSize(par);
        break;
    case FILTER_RX_HI:
    case FILTER_RX_LO:
    case MODE:
        filterGraph->setFilter(rxFreq, commandValues[FILTER_RX_LO], commandValues[FILTER_RX_HI], commandValues[MODE]);
        break;
    case RX_FREQ:
        freqChanged(par);
        break;
    case SMETER_MODE:
        sMeter->setMode(par);
        break;
    case STEP:
        step = par;
        filterGraph->setStep(par);
        break;
    case TX: {
        txState = par;
        // Transmitting shows the level, receiving the signal strength.
        const int meterMode = par != 0 ? 1 : 0;
        updateItems(SMETER_MODE, meterMode);
        sMeter->setMode(meterMode);
        break;
    }
    case TX_RX:
        txFollowsRx = par != 0;
        if (txFollowsRx)
            setTXFreq(rxFreq);
        break;
    case TX_FREQ:
        txFreq = par;
        txNumeric->setValue(par);
        break;
    case VOLUME:
        volume = par;
        break;
    case WATERFALL_MAX:
        fftGraph->setMax(par);
        break;
    case WATERFALL_MIN:
        fftGraph->setMin(par);
        break;
    case DISP_COLOR:
        fftGraph->settingsChanged(par);
        break;
    case MENU:
        selectMenu(par);
        break;
    case SWR:
        sMeter->setSwr(par / 1000.0);
        break;
    case RSSI:
        sMeter->setRssi(par);
        break;
    case NUMBER:
        typeNumber(par);
        break;
    case STORE_MEMORY:
        storeMemory(slotOrTypedNumber(par));
        inputNumber.clear();
        break;
    case FREQ_STEP_DOWN:
        stepFrequency(false);
        break;
    case FREQ_STEP_UP:
        stepFrequency(true);
        break;
    case RECALL_MEMORY:
        setMemory(slotOrTypedNumber(par));
        inputNumber.clear();
        break;
    case BAND:
        storeBand();
        setBand(slotOrTypedNumber(par));
        inputNumber.clear();
        break;
    case INPUT_FREQ:
        // The keypad's unit key always means kHz. With nothing typed the
        // entry just closes: the radio stays where it is.
        if (!inputNumber.isEmpty())
            setFreq(inputNumber.value() * 1000);
        clearTypedNumber();
        break;
    case ADC_OV:
        sMeter->setOverload(par == 1);
        break;
    case IN_LEVEL:
        sMeter->setInLevel(par);
        break;
    case TXPOWER_PEEK_LEVEL:
        sMeter->setPowerPeak(par / 16384.0);
        break;
    case TXPOWER_AV_LEVEL:
        sMeter->setPowerAverage(par / 16384.0);
        break;
    case CONNECT:
        connected = par != 0;
        break;
    case CONNECT_SERVER:
        displaySet(CommandOrigin::Display, CONNECT_INFO, par);
        displaySet(CommandOrigin::Display, CONNECT, connected ? 1 : 0);
        break;
    default:
        debugPrint(1, "Display: unhandled command: %s, par %i", printable(commandName(id), id).constData(), par);
        break;
    }
}

int Display_touch::slotOrTypedNumber(int par) const
{
    return par == 0 ? inputNumber.value() : par;
}

void Display_touch::buttonPressed(int id, int value)
{
    displaySet(CommandOrigin::Display, id, value);
}

void Display_touch::analogChanged(int id, int value)
{
    displaySet(CommandOrigin::Display, id, value);
}

void Display_touch::smtrPressed(int, int) { }

// ---- Menus and number entry ----

void Display_touch::selectMenu(int position)
{
    if (position < 0 || position >= MenuButtonCount || !currentMenu)
        return;
    const MenuEntry entry = currentMenu->entries[position];
    if (entry.command != NONE)
        displaySet(CommandOrigin::Display, entry.command, entry.label ? entry.label->value : 0);
    if (entry.next)
        showMenu(entry.next);
    // "<- back" on every submenu and "Freq" on the Root page.
    if (position == 0)
        clearTypedNumber();
}

void Display_touch::showMenu(const Menu* menu)
{
    currentMenu = menu;
    for (int i = 0; i < MenuButtonCount; ++i) {
        const MenuEntry& entry = menu->entries[i];
        ButtonDescriptor& button = buttons[menuButtonBase + i];
        const QString text = entry.label ? QString::fromUtf8(entry.label->text) : QString();
        if (button.texts.isEmpty())
            button.texts.append(text);
        else
            button.texts[0] = text;
        if (!button.item)
            continue;
        button.item->setActiveState(menuEntryActive(entry));
        button.item->refresh();
    }
}

void Display_touch::typeNumber(int key)
{
    if (inputNumber.press(key))
        inputNumeric->setValue(inputNumber.value());
}

void Display_touch::clearTypedNumber()
{
    inputNumber.clear();
    inputNumeric->setValue(0);
}

// ---- Tuning ----

void Display_touch::stepFrequency(bool up)
{
    // A step of 0 would divide by zero: it means no step.
    if (step <= 0)
        return;
    setFreq(up ? stepUp(rxFreq, step) : stepDown(rxFreq, step));
}

void Display_touch::setFreq(int hz)
{
    storeBand();
    filterGraph->setFrequency(hz);
    displaySet(CommandOrigin::Display, RX_FREQ, hz);
    if (txFollowsRx)
        displaySet(CommandOrigin::Display, TX_FREQ, hz);
}

void Display_touch::setTXFreq(int hz)
{
    displaySet(CommandOrigin::Display, TX_FREQ, hz);
    if (txFollowsRx)
        displaySet(CommandOrigin::Display, RX_FREQ, hz);
}

void Display_touch::freqChanged(int hz)
{
    const int old = rxFreq;
    rxFreq = hz;
    fftGraph->scrollVert(waterfallShift.shift(old, hz, fftSize, fftSampleRate));
    rxNumeric->setValue(rxFreq);
    filterGraph->setFrequency(rxFreq);
    filterGraph->setFilter(rxFreq, commandValues[FILTER_RX_LO], commandValues[FILTER_RX_HI], commandValues[MODE]);
    // Frames computed for the old frequency must not land on the shifted
    // waterfall; every retune restarts the pause.
    fftEnabled = false;
    updateTimer->start(SpectrumPauseMs);
}

// The spectrum graph bounds the size; the scale and the waterfall shift
// take the size it accepted, so that all three count the same bins.
void Display_touch::setFFTSize(int bins)
{
    fftGraph->setFFTSize(bins);
    fftSize = fftGraph->fftSize();
    filterGraph->setFFTSize(fftSize);
}

void Display_touch::updateOn()
{
    updateTimer->stop();
    fftEnabled = true;
}

void Display_touch::fftData(QByteArray frame)
{
    if (fftEnabled)
        fftGraph->fftDataReady(frame);
}

// ---- Keyboard ----

void Display_touch::keyPressEvent(QKeyEvent* event)
{
    const int position = menuPositionOfScanCode(event->nativeScanCode());
    if (position >= 0) {
        displaySet(CommandOrigin::DisplayKey, MENU, position);
        return;
    }
    const int key = event->key();
    qDebug() << key << event->nativeScanCode();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        displaySet(CommandOrigin::DisplayKey, NUMBER, key - Qt::Key_0);
        return;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        displaySet(CommandOrigin::DisplayKey, MENU, key - Qt::Key_F1);
        return;
    }
    switch (key) {
    case Qt::Key_Space:
        displaySet(CommandOrigin::DisplayKey, TX, txState == 0 ? 1 : 0);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Right:
        displaySet(CommandOrigin::DisplayKey, FREQ_STEP_UP, 0);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Left:
        displaySet(CommandOrigin::DisplayKey, FREQ_STEP_DOWN, 0);
        break;
    case Qt::Key_Delete:
        displaySet(CommandOrigin::DisplayKey, NUMBER, NumberEntry::DeleteKey);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        displaySet(CommandOrigin::DisplayKey, INPUT_FREQ, 0);
        break;
    case Qt::Key_F:
        toggleFullScreen();
        break;
    // Both arrows raise the volume; only the volume-down key lowers it.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_VolumeUp:
        changeVolume(+1);
        break;
    case Qt::Key_VolumeDown:
        changeVolume(-1);
        break;
    default:
        break;
    }
}

void Display_touch::toggleFullScreen()
{
    setWindowState(fullScreen == 0 ? Qt::WindowFullScreen : Qt::WindowNoState);
    fullScreen = ~fullScreen;
}

void Display_touch::changeVolume(int delta)
{
    if ((delta > 0 && volume >= MaxVolume) || (delta < 0 && volume <= 0))
        return;
    volume += delta;
    displaySet(CommandOrigin::DisplayKey, VOLUME, volume);
}

// ---- Server lists ----

void Display_touch::setServers(QStringList names, QStringList infos)
{
    fillServerRows(names, infos);
    if (!currentMenu)
        return;
    for (int p = 0; p < MenuButtonCount; ++p) {
        ButtonDescriptor& button = buttons[menuButtonBase + p];
        if (button.command == 0)
            continue;
        const LabelEntry* label = currentMenu->entries[p].label;
        const QString text = label ? QString::fromUtf8(label->text) : QString();
        if (button.texts.isEmpty())
            button.texts.append(text);
        else
            button.texts[0] = text;
        if (button.item)
            button.item->refresh();
    }
}

// ---- Memories ----

MemorySlot Display_touch::currentState() const
{
    MemorySlot state;
    state.mode = commandValues[MODE];
    state.rxFreq = rxFreq;
    state.txFreq = txFreq;
    state.filterLo = commandValues[FILTER_RX_LO];
    state.filterHi = commandValues[FILTER_RX_HI];
    state.preamp = commandValues[PREAMP];
    state.ant = commandValues[ANT];
    return state;
}

void Display_touch::storeMemory(int n)
{
    memories.store(n, currentState());
}

void Display_touch::setMemory(int n)
{
    if (MemoryBank::isSlot(n))
        recallMemory(n);
}

void Display_touch::recallMemory(int n)
{
    recallSlot(memories.slot(n));
}

void Display_touch::storeBand()
{
    // Band 12 has no slot: its state is not kept.
    bandMemories.store(bandOfFrequency(rxFreq), currentState());
}

void Display_touch::setBand(int n)
{
    if (MemoryBank::isSlot(n))
        recallBand(n);
}

void Display_touch::recallBand(int n)
{
    recallSlot(bandMemories.slot(n));
}

void Display_touch::recallSlot(const MemorySlot& slot)
{
    // Copied: every value below is reported to the controller, which may call
    // back into the display before the recall is complete.
    const MemorySlot s = slot;
    displaySet(CommandOrigin::Display, MODE, s.mode);
    displaySet(CommandOrigin::Display, RX_FREQ, s.rxFreq);
    displaySet(CommandOrigin::Display, TX_FREQ, s.txFreq);
    displaySet(CommandOrigin::Display, FILTER_RX_HI, s.filterHi);
    displaySet(CommandOrigin::Display, FILTER_RX_LO, s.filterLo);
    displaySet(CommandOrigin::Display, PREAMP, s.preamp);
    displaySet(CommandOrigin::Display, ANT, s.ant);
}

void Display_touch::readSettings()
{
    settings->beginGroup("display_touch");
    memories.read(settings, "Mem");
    bandMemories.read(settings, "MemBand");
    settings->endGroup();
}

void Display_touch::writeSettings()
{
    settings->beginGroup("display_touch");
    memories.write(settings, "Mem");
    bandMemories.write(settings, "MemBand");
    settings->endGroup();
    settings->setValue("Size", QSize(width(), height()));
}
