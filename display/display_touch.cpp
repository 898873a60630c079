#include "display/display_touch.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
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
#include "display/sceneview.h"
#include "display/tuningstep.h"
#include "items/analog.h"
#include "items/clock.h"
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
    fftGraph->setMin(commandSpec(WATERFALL_MIN)->slider.start);
    fftGraph->setMax(commandSpec(WATERFALL_MAX)->slider.start);
    autoRange.restart({ commandSpec(WATERFALL_MIN)->slider.start, commandSpec(WATERFALL_MAX)->slider.start });
    frameClock.start();
    recordTimer = new QTimer(this);
    connect(recordTimer, &QTimer::timeout, this, &Display_touch::showRecordingTime);

    buildLayout(layoutNumber);
    updateItems(AUTO_RANGE, autoRangeOn ? 1 : 0);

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
    switch (id) {
    case ANT:
    case GAIN:
    case PRESEL:
    case PREAMP:
    case QTRADIO_MODE:
    case QTRADIO_RX:
        // The levels of the spectrum change with these: the colour range
        // follows at once instead of over seconds.
        followNewConditions();
        break;
    case AGC:
    case FILTER_TX_HI:
    case FILTER_TX_LO:
    case SAMPLE_RATE:
    case TX_POWER:
    case MIC:
    case TWO_TONE_TEST:
    case TX_DELAY:
    case NB_LEVEL:
    case NOTCH:
    case SQUELCH:
    case AUDIO_COMP:
    case EXIT:
        break;
    case CONNECT_INFO:
        // A server chosen replaces whatever status was shown.
        statusText.clear();
        showStatusLine();
        break;
    case FFT_TIME:
        framePacer.setFrameInterval(par);
        break;
    case DISP_MODE:
        fftGraph->setDisplayMode(par);
        filterGraph->setDisplayMode(par);
        break;
    case FFT_SAMPLE_RATE:
        fftSampleRate = par;
        filterGraph->setSampleRate(par);
        followNewConditions();
        break;
    case FFT_SIZE:
        setFFTSize(par);
        followNewConditions();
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
        // Keyed is unmistakable: the transmit readout turns red.
        txNumeric->setMarked(par != 0);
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
    case WATERFALL_MIN:
        waterfallEndChanged(origin, id, par);
        break;
    case AUTO_RANGE:
        setAutoRange(par != 0);
        break;
    case RECORD:
        recordingChanged(par != 0);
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
        framePacer.post(RSSI, [this, par] { sMeter->setRssi(par); });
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
        followNewConditions();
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
        if (par != 0 && !connected)
            followNewConditions();
        connected = par != 0;
        // A meter frozen on the last reading would claim a signal that is no
        // longer measured; it replaces any reading still waiting for a frame.
        if (!connected)
            framePacer.post(RSSI, [this] { sMeter->clearRssi(); });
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
        followNewConditions();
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
    if (autoRangeOn
        && autoRange.addFrame(
            reinterpret_cast<const uchar*>(frame.constData()), std::min(frame.size(), fftSize), frameClock.elapsed()))
        applyAutoRange();
    fftGraph->fftDataReady(frame, measuredFirst, measuredEnd);
}

// ---- Colour range ----

QString Display_touch::autoRangeKey(const QString& identity)
{
    QString key;
    for (const QChar c : identity)
        key += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '-' ? c : QChar('_');
    return QStringLiteral("AutoRange/") + key;
}

void Display_touch::setServerIdentity(const QString& identity)
{
    if (identity == serverIdentity)
        return;
    writeAutoRangeSettings();
    serverIdentity = identity;
    readAutoRangeSettings();
}

void Display_touch::readAutoRangeSettings()
{
    if (serverIdentity.isEmpty())
        return;
    const QString key = autoRangeKey(serverIdentity);
    const bool on = settings->value(key + "/enabled", true).toBool();
    bool minOk = false;
    bool maxOk = false;
    const int min = settings->value(key + "/min").toInt(&minOk);
    const int max = settings->value(key + "/max").toInt(&maxOk);
    // A damaged pair is ignored.
    const bool stored = minOk && maxOk && min < max && min >= -256 && max <= 256;
    if (on) {
        // The range last used with this server is the best first guess.
        if (stored)
            autoRange.restart({ min, max });
        autoRangeOn = false;
        setAutoRange(true);
        return;
    }
    autoRangeOn = true;
    setAutoRange(false);
    // This server's own fixed range; the store takes it over.
    if (stored) {
        for (const auto& [id, value] : { std::pair { WATERFALL_MAX, max }, std::pair { WATERFALL_MIN, min } }) {
            if (commandValues[id] != value)
                displaySet(CommandOrigin::Display, id, value);
        }
    }
}

void Display_touch::writeAutoRangeSettings() const
{
    if (serverIdentity.isEmpty())
        return;
    const QString key = autoRangeKey(serverIdentity);
    settings->setValue(key + "/enabled", autoRangeOn);
    const AutoRange::Range range = autoRangeOn
        ? autoRange.range()
        : AutoRange::Range { commandValues[WATERFALL_MIN], commandValues[WATERFALL_MAX] };
    if (range.min < range.max) {
        settings->setValue(key + "/min", range.min);
        settings->setValue(key + "/max", range.max);
    }
}

void Display_touch::setAutoRange(bool on)
{
    const bool changed = on != autoRangeOn;
    autoRangeOn = on;
    updateItems(AUTO_RANGE, on ? 1 : 0);
    if (on) {
        // From the range on the screen, or the one last used with this
        // server, quickly to the noise of the next frames.
        autoRange.restart();
        applyAutoRange();
    } else if (changed) {
        // The range on the screen stays; the store keeps it from now on.
        emitCommand(WATERFALL_MIN, commandValues[WATERFALL_MIN]);
        emitCommand(WATERFALL_MAX, commandValues[WATERFALL_MAX]);
    }
    writeAutoRangeSettings();
}

void Display_touch::followNewConditions()
{
    if (autoRangeOn)
        autoRange.restart();
}

void Display_touch::applyAutoRange()
{
    const AutoRange::Range range = autoRange.range();
    // Max first: a new Min above the old Max would push Max up by itself.
    fftGraph->setMax(range.max);
    fftGraph->setMin(range.min);
    updateItems(WATERFALL_MAX, range.max);
    updateItems(WATERFALL_MIN, range.min);
    writeAutoRangeSettings();
}

void Display_touch::waterfallEndChanged(int origin, int id, int par)
{
    if (autoRangeOn) {
        if (origin == CommandOrigin::Control) {
            // A stored value replayed while the range is automatic: the
            // sliders go back to the range in use.
            applyAutoRange();
            return;
        }
        // The user took the range in hand: the other end stays where it is
        // shown, and the store learns it.
        const int other = id == WATERFALL_MIN ? WATERFALL_MAX : WATERFALL_MIN;
        autoRangeOn = false;
        updateItems(AUTO_RANGE, 0);
        emitCommand(AUTO_RANGE, 0);
        emitCommand(other, commandValues[other]);
    }
    if (id == WATERFALL_MAX)
        fftGraph->setMax(par);
    else
        fftGraph->setMin(par);
    writeAutoRangeSettings();
}

// ---- Recording ----

void Display_touch::recordingChanged(bool on)
{
    if (on && !recordTimer->isActive()) {
        recordClock.start();
        recordTimer->start(1000);
    } else if (!on) {
        recordTimer->stop();
    }
    showRecordingTime();
}

QString Display_touch::recordingMark() const
{
    if (!recordTimer->isActive())
        return QString();
    // Short enough for the smallest button: "REC 0:07", "REC 1:02:03".
    const qint64 seconds = recordClock.elapsed() / 1000;
    const QString minutesAndSeconds
        = QStringLiteral("%1:%2").arg(seconds / 60 % 60).arg(seconds % 60, 2, 10, QChar('0'));
    if (seconds < 3600)
        return QStringLiteral("REC ") + minutesAndSeconds;
    return QStringLiteral("REC %1:%2").arg(seconds / 3600).arg(minutesAndSeconds.rightJustified(5, QChar('0')));
}

void Display_touch::showRecordingTime()
{
    const QString mark = recordingMark();
    const LabelEntry* row = labelRow(RECORD);
    const QString onText = mark.isEmpty() ? QString::fromUtf8(row[1].text) : mark;
    sceneLayout->relabel(RECORD, 1, onText);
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
