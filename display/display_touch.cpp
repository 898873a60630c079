#include "display/display_touch.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <unordered_map>
#include <utility>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QResizeEvent>
#include <QSettings>
#include <QTimer>

#include "core/bandplan.h"
#include "core/debug.h"
#include "core/radiolimits.h"
#include "core/settingsutil.h"
#include "decode/decode.h"
#include "decode/decodeparser.h"
#include "display/sceneview.h"
#include "display/tuningstep.h"
#include "items/analog.h"
#include "items/clock.h"
#include "items/decodelabels.h"
#include "items/fftgraph.h"
#include "items/filtergraph.h"
#include "items/itemstyle.h"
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

// Debug lines name origins and ids; anything without a name prints its number.
QByteArray printable(const char* name, int value)
{
    return name ? QByteArray(name) : QByteArray::number(value);
}

} // namespace

Display_touch::Display_touch(QSettings* settings, int layoutNumber, bool touchscreen)
    : settings(settings)
    , updateTimer(new QTimer())
{
    logClock.start();
    bandMemories.setBandDefaults();
    memories.setMemoryDefaults();
    std::fill(std::begin(commandValues), std::end(commandValues), 0);
    readSettings();

    setupForm();
    if (touchscreen)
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
    // No item draws antialiased beyond its bounding rectangle, and every item
    // sets the pen, brush and font it draws with: the view need neither widen
    // each repainted rectangle nor save and restore the painter around items.
    view->setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing | QGraphicsView::DontSavePainterState);
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    sceneLayout = std::make_unique<SceneLayout>(scene, settings);

    createFixedItems();
    view->setScene(scene);
    colourRange = std::make_unique<ColourRange>(settings, fftGraph,
        ColourRange::Hooks { [this](int id, int value) { updateItems(id, value); },
            [this](int id, int value) { emitCommand(id, value); },
            [this](int id, int value) { displaySet(CommandOrigin::Display, id, value); },
            [this](int id) { return commandValues[id]; } });
    connect(&recording, &RecordingMark::changed, this, &Display_touch::showRecordingMark);

    buildLayout(layoutNumber);
    updateItems(AUTO_RANGE, colourRange->enabled() ? 1 : 0);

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
    if (touchscreen)
        setWindowState(windowState() | Qt::WindowFullScreen);
}

Display_touch::~Display_touch()
{
    writeSettings();
    // The scene deletes its items; the descriptors they point to are members
    // and outlive them.
    view->removeOpaqueItem(fftGraph);
    view->removeOpaqueItem(sMeter);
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
    view = new SceneView(centralWidget);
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

    decodeLabels = new DecodeLabels([this](qint64 hz) { return filterGraph->xOf(hz); });
    decodeLabels->setParentItem(filterGraph);
    connect(decodeLabels, &DecodeLabels::tune, this, &Display_touch::setFreq);

    // Both paint every pixel of their rectangles.
    view->addOpaqueItem(fftGraph);
    view->addOpaqueItem(sMeter);

    sceneLayout->setFixedItem(FixedSMeter, sMeter);
    sceneLayout->setFixedItem(FixedRxNumeric, rxNumeric);
    sceneLayout->setFixedItem(FixedTxNumeric, txNumeric);
    sceneLayout->setFixedItem(FixedInputNumeric, inputNumeric);
    sceneLayout->setFixedItem(FixedFilterGraph, filterGraph);
    sceneLayout->setFixedItem(FixedFFTGraph, fftGraph);
    sceneLayout->setFixedItem(FixedClock, clock);
}

// ---- Layouts ----

void Display_touch::buildLayout(int n)
{
    if (!sceneLayout->fill(n))
        return;
    // The menu buttons take their titles before their items exist: a button
    // reads its texts when it is created.
    menuPanel.startOnRoot(sceneLayout->menuButtons());
    sceneLayout->createItems();
    connectLayoutItems();
    showStatusLine();
}

void Display_touch::connectLayoutItems()
{
    for (int i = 0; i < SceneLayout::SlotCount; ++i) {
        if (TextButton* button = sceneLayout->button(i).item)
            connect(button, &TextButton::pressed, this, &Display_touch::buttonPressed);
        if (Analog* slider = sceneLayout->analog(i).item)
            connect(slider, &Analog::changed, this, &Display_touch::analogChanged);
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
    sceneLayout->layOut(w, h);
    const QRectF scale = filterGraph->boundingRect();
    decodeLabels->setSize(int(scale.width()), int(scale.height()));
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
    if (debugLevel >= 2 && shownLines.admit(origin, id, par, logClock.elapsed()))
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
    sceneLayout->showValue(id, value);
    menuPanel.updateMarks();
}

void Display_touch::performAction(int origin, int id, int par)
{
    using Action = void (*)(Display_touch & d, int origin, int par);
    static const Action nothing = [](Display_touch&, int, int) {};
    // The levels of the spectrum change with these: the colour range follows
    // at once instead of over seconds.
    static const Action newConditions = [](Display_touch& d, int, int) { d.colourRange->followNewConditions(); };
    static const Action filter = [](Display_touch& d, int, int) {
        d.filterGraph->setFilter(
            d.rxFreq, d.commandValues[FILTER_RX_LO], d.commandValues[FILTER_RX_HI], d.commandValues[MODE]);
    };
    static const std::unordered_map<int, Action> actions = {
        { ANT, newConditions },
        { GAIN, newConditions },
        { PRESEL, newConditions },
        { PREAMP, newConditions },
        { QTRADIO_MODE, newConditions },
        { QTRADIO_RX, newConditions },
        { AGC, nothing },
        { FILTER_TX_HI, nothing },
        { FILTER_TX_LO, nothing },
        { SAMPLE_RATE, nothing },
        { TX_POWER, nothing },
        { MIC, nothing },
        { TWO_TONE_TEST, nothing },
        { TX_DELAY, nothing },
        { NB_LEVEL, nothing },
        { NOTCH, nothing },
        { SQUELCH, nothing },
        { AUDIO_COMP, nothing },
        { EXIT, nothing },
        { CONNECT_INFO,
            [](Display_touch& d, int, int) {
                // A server chosen replaces whatever status was shown.
                d.statusText.clear();
                d.showStatusLine();
            } },
        { FFT_TIME, [](Display_touch& d, int, int par) { d.framePacer.setFrameInterval(par); } },
        { DISP_MODE,
            [](Display_touch& d, int, int par) {
                d.fftGraph->setDisplayMode(par);
                d.filterGraph->setDisplayMode(par);
            } },
        { FFT_SAMPLE_RATE,
            [](Display_touch& d, int, int par) {
                d.fftSampleRate = par;
                d.filterGraph->setSampleRate(par);
                d.decodeLabels->relayout();
                d.colourRange->followNewConditions();
            } },
        { FFT_SIZE,
            [](Display_touch& d, int, int par) {
                d.setFFTSize(par);
                d.colourRange->followNewConditions();
            } },
        { FILTER_RX_HI, filter },
        { FILTER_RX_LO, filter },
        { MODE, filter },
        { RX_FREQ, [](Display_touch& d, int, int par) { d.freqChanged(par); } },
        { SMETER_MODE, [](Display_touch& d, int, int par) { d.sMeter->setMode(par); } },
        { STEP,
            [](Display_touch& d, int, int par) {
                d.step = par;
                d.filterGraph->setStep(par);
            } },
        { TX, [](Display_touch& d, int, int par) { d.transmitChanged(par); } },
        { TX_RX,
            [](Display_touch& d, int, int par) {
                d.txFollowsRx = par != 0;
                if (d.txFollowsRx)
                    d.setTXFreq(d.rxFreq);
            } },
        { TX_FREQ,
            [](Display_touch& d, int, int par) {
                d.txFreq = par;
                d.txNumeric->setValue(par);
            } },
        { VOLUME, [](Display_touch& d, int, int par) { d.volume = par; } },
        { WATERFALL_MAX,
            [](Display_touch& d, int origin, int par) {
                d.colourRange->endChanged(origin == CommandOrigin::Control, WATERFALL_MAX, par);
            } },
        { WATERFALL_MIN,
            [](Display_touch& d, int origin, int par) {
                d.colourRange->endChanged(origin == CommandOrigin::Control, WATERFALL_MIN, par);
            } },
        { AUTO_RANGE, [](Display_touch& d, int, int par) { d.colourRange->setEnabled(par != 0); } },
        { RECORD, [](Display_touch& d, int, int par) { d.recording.setRecording(par != 0); } },
        { DISP_COLOR, [](Display_touch& d, int, int par) { d.fftGraph->settingsChanged(par); } },
        { MENU, [](Display_touch& d, int, int par) { d.selectMenu(par); } },
        { SWR, [](Display_touch& d, int, int par) { d.sMeter->setSwr(par / 1000.0); } },
        { RSSI,
            [](Display_touch& d, int, int par) { d.framePacer.post(RSSI, [&d, par] { d.sMeter->setRssi(par); }); } },
        { NUMBER, [](Display_touch& d, int, int par) { d.typeNumber(par); } },
        { STORE_MEMORY,
            [](Display_touch& d, int, int par) {
                d.storeMemory(d.slotOrTypedNumber(par));
                d.inputNumber.clear();
            } },
        { FREQ_STEP_DOWN, [](Display_touch& d, int, int) { d.stepFrequency(false); } },
        { FREQ_STEP_UP, [](Display_touch& d, int, int) { d.stepFrequency(true); } },
        { RECALL_MEMORY,
            [](Display_touch& d, int, int par) {
                d.setMemory(d.slotOrTypedNumber(par));
                d.inputNumber.clear();
            } },
        { BAND,
            [](Display_touch& d, int, int par) {
                d.storeBand();
                d.setBand(d.slotOrTypedNumber(par));
                d.inputNumber.clear();
                d.colourRange->followNewConditions();
            } },
        { INPUT_FREQ,
            [](Display_touch& d, int, int) {
                // The keypad's unit key always means kHz. With nothing typed
                // the entry just closes: the radio stays where it is.
                if (!d.inputNumber.isEmpty())
                    d.setFreq(d.inputNumber.value() * 1000);
                d.clearTypedNumber();
            } },
        { ADC_OV, [](Display_touch& d, int, int par) { d.sMeter->setOverload(par == 1); } },
        { IN_LEVEL, [](Display_touch& d, int, int par) { d.sMeter->setInLevel(par); } },
        { TXPOWER_PEEK_LEVEL, [](Display_touch& d, int, int par) { d.sMeter->setPowerPeak(par / 16384.0); } },
        { TXPOWER_AV_LEVEL, [](Display_touch& d, int, int par) { d.sMeter->setPowerAverage(par / 16384.0); } },
        { CONNECT, [](Display_touch& d, int, int par) { d.connectionChanged(par != 0); } },
        { CONNECT_SERVER,
            [](Display_touch& d, int, int par) {
                d.displaySet(CommandOrigin::Display, CONNECT_INFO, par);
                d.displaySet(CommandOrigin::Display, CONNECT, d.connected ? 1 : 0);
            } },
    };
    const auto action = actions.find(id);
    if (action != actions.end())
        action->second(*this, origin, par);
    else
        debugPrint(1, "Display: unhandled command: %s, par %i", printable(commandName(id), id).constData(), par);
}

void Display_touch::transmitChanged(int par)
{
    txState = par;
    colourRange->setKeyed(par != 0);
    // Keyed is unmistakable: the transmit readout turns red.
    txNumeric->setMarked(par != 0);
    // Transmitting shows the level, receiving the signal strength.
    const int meterMode = par != 0 ? 1 : 0;
    updateItems(SMETER_MODE, meterMode);
    sMeter->setMode(meterMode);
}

void Display_touch::connectionChanged(bool on)
{
    if (on && !connected)
        colourRange->followNewConditions();
    connected = on;
    // A meter frozen on the last reading would claim a signal that is no
    // longer measured; it replaces any reading still waiting for a frame.
    if (!connected)
        framePacer.post(RSSI, [this] { sMeter->clearRssi(); });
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
    const MenuEntry* entry = menuPanel.entryAt(position);
    if (!entry)
        return;
    if (entry->command != NONE)
        displaySet(CommandOrigin::Display, entry->command, entry->label ? entry->label->value : 0);
    if (entry->next)
        menuPanel.show(entry->next);
    // "<- back" on every submenu and "Freq" on the Root page.
    if (position == 0)
        clearTypedNumber();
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
    // A jump beyond the spectrum shown is a new band as far as the noise goes.
    if (std::abs(static_cast<qint64>(hz) - old) > fftSampleRate / 2)
        colourRange->followNewConditions();
    fftGraph->scrollVert(waterfallShift.shift(old, hz, fftSize, fftSampleRate));
    rxNumeric->setValue(rxFreq);
    filterGraph->setFrequency(rxFreq);
    filterGraph->setFilter(rxFreq, commandValues[FILTER_RX_LO], commandValues[FILTER_RX_HI], commandValues[MODE]);
    decodeLabels->relayout();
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
    decodeLabels->relayout();
}

void Display_touch::updateOn()
{
    updateTimer->stop();
    fftEnabled = true;
}

void Display_touch::fftMeasured(int first, int end)
{
    nextMeasuredFirst = first;
    nextMeasuredEnd = end;
}

void Display_touch::fftData(QByteArray frame)
{
    framePacer.frame();
    // The measured bins belong to this frame only.
    const int measuredFirst = nextMeasuredFirst;
    const int measuredEnd = nextMeasuredEnd;
    nextMeasuredFirst = 0;
    nextMeasuredEnd = MaxFFTSize;
    if (!fftEnabled)
        return;
    // The range first, so that the row this frame adds is drawn with it.
    colourRange->frame(reinterpret_cast<const uchar*>(frame.constData()), std::min(frame.size(), fftSize));
    fftGraph->fftDataReady(frame, measuredFirst, measuredEnd);
}

// ---- Colour range and recording ----

void Display_touch::setServerIdentity(const QString& identity)
{
    colourRange->setServerIdentity(identity);
}

void Display_touch::showRecordingMark(const QString& mark)
{
    const QString onText = mark.isEmpty() ? QString::fromUtf8(labelRow(RECORD)[1].text) : mark;
    sceneLayout->relabel(RECORD, 1, onText);
}

void Display_touch::showDecode(const Decode& decode)
{
    decodeLabels->add(decode.rfHz, DecodeParser::shortLabel(decode), decode.slotStartMs);
}

// ---- Keyboard ----

void Display_touch::keyPressEvent(QKeyEvent* event)
{
    pressKey(KeyMap::actionFor(event->key(), event->nativeScanCode()));
}

void Display_touch::pressKey(const KeyMap::Action& action)
{
    switch (action.kind) {
    case KeyMap::Kind::Command:
        displaySet(CommandOrigin::DisplayKey, action.id, action.par);
        break;
    case KeyMap::Kind::ToggleTransmit:
        displaySet(CommandOrigin::DisplayKey, TX, txState == 0 ? 1 : 0);
        break;
    case KeyMap::Kind::ToggleFullScreen:
        toggleFullScreen();
        break;
    case KeyMap::Kind::ToggleRecord:
        displaySet(CommandOrigin::DisplayKey, RECORD, commandValues[RECORD] == 0 ? 1 : 0);
        break;
    case KeyMap::Kind::VolumeUp:
        changeVolume(+1);
        break;
    case KeyMap::Kind::VolumeDown:
        changeVolume(-1);
        break;
    case KeyMap::Kind::Nothing:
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
    servers.setServers(names, infos);
    menuPanel.relabel();
    showStatusLine();
}

void Display_touch::showStatus(const QString& text)
{
    statusText = text;
    showStatusLine();
}

// The "Server" line: a status while there is one, otherwise the information
// of the selected server slot (a value beyond the slots shows as a number).
void Display_touch::showStatusLine()
{
    const int slot = commandValues[CONNECT_INFO];
    if (!statusText.isEmpty())
        sceneLayout->showText(CONNECT_INFO, statusText);
    else if (ServerMenuModel::isSlot(slot))
        sceneLayout->showText(CONNECT_INFO, servers.info(slot));
    else
        sceneLayout->showValue(CONNECT_INFO, slot);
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
