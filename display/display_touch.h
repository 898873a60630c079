#pragma once

#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QSize>
#include <QStringList>

#include "core/commands.h"
#include "core/commandtable.h"
#include "core/repeatfilter.h"
#include "display/colourrange.h"
#include "display/display_base.h"
#include "display/framepacer.h"
#include "display/keymap.h"
#include "display/memorybank.h"
#include "display/menupanel.h"
#include "display/numberentry.h"
#include "display/recordingmark.h"
#include "display/scenelayout.h"
#include "display/sceneview.h"
#include "display/servermenumodel.h"
#include "display/waterfallshift.h"

class Clock;
class DecodeLabels;
struct Decode;
class FFTGraph;
class FilterGraph;
class Numeric;
class QGraphicsScene;
class QGraphicsView;
class QKeyEvent;
class QResizeEvent;
class QSettings;
class QTimer;
class SMeter;

// The graphical display: one graphics view over one scene holding the
// spectrum, the frequency scale, the meter, the readouts, the clock and the
// buttons, sliders and labels of a layout. Every change it makes or shows
// passes through displaySet; every user action leaves it as command().
class Display_touch : public Display_base {
    Q_OBJECT

public:
    static constexpr int ValueCount = LabelTableRows; // every id below LAST keeps a value

    // Starts with layout layoutNumber (see buildLayout()); a touch-screen
    // window fills the screen.
    Display_touch(QSettings* settings, int layoutNumber, bool touchscreen);
    ~Display_touch() override;

    // Builds the items of layout n (0 scaled, anything else bottom panel);
    // building the layout already shown does nothing.
    void buildLayout(int n);

    // Read-only views of the window's state.
    const ButtonDescriptor& buttonSlot(int slot) const { return sceneLayout->button(slot); }
    const AnalogDescriptor& analogSlot(int slot) const { return sceneLayout->analog(slot); }
    const LabelDescriptor& labelSlot(int slot) const { return sceneLayout->label(slot); }
    const SceneLayout::FixedItemSlot& fixedItem(int index) const { return sceneLayout->fixedItem(index); }
    FFTGraph* spectrumGraph() const { return fftGraph; }
    SMeter* signalMeter() const { return sMeter; }
    FilterGraph* frequencyScale() const { return filterGraph; }
    DecodeLabels* decodeLabelItem() const { return decodeLabels; }
    QGraphicsView* graphicsView() const { return view; }
    int commandValue(int id) const { return hasValueSlot(id) ? commandValues[id] : 0; }
    int receiveFrequency() const { return rxFreq; }
    int transmitFrequency() const { return txFreq; }
    int typedNumber() const { return inputNumber.value(); }
    int tuningStep() const { return step; }
    double binRemainder() const { return waterfallShift.remainder(); }
    bool spectrumEnabled() const { return fftEnabled; }
    const Menu* shownMenu() const { return menuPanel.shown(); }
    int menuButtonSlot() const { return sceneLayout->menuButtonBase(); }
    int layoutNumber() const { return sceneLayout->number(); }
    const MemorySlot& memory(int n) const { return memories.slot(n); }
    const MemorySlot& bandMemory(int n) const { return bandMemories.slot(n); }
    const ServerMenuModel& serverMenu() const { return servers; }

    // Puts the memories, the band memory and the window size into the
    // settings store (written to the file by its owner).
    void writeSettings();

    // Whether the waterfall's colour range follows the noise floor now.
    bool autoRangeEnabled() const { return colourRange->enabled(); }
    // What the record buttons show while recording, "REC" and the time.
    QString recordingMark() const { return recording.text(); }
    const AutoRange& automaticRange() const { return colourRange->automatic(); }

signals:
    void command(int origin, int id, int par) override;

public slots:
    void displaySet(int origin, int id, int par) override;
    void setServers(QStringList names, QStringList infos) override;
    // The status line ("Server:") shows text until the next status or server
    // selection; an empty text shows the selected server's information again.
    void showStatus(const QString& text);
    void fftData(QByteArray frame) override;
    // The next frame holds measurements only in bins first to end.
    void fftMeasured(int first, int end);
    void start() override;
    // The server the spectrum comes from (back-end, address and port): the
    // colour range is chosen and kept for each one.
    void setServerIdentity(const QString& identity);
    // A decode of the received audio: its label goes on the spectrum.
    void showDecode(const Decode& decode);

private slots:
    void analogChanged(int id, int value);
    void buttonPressed(int id, int value);
    void freqChanged(int hz);
    void readSettings();
    void setBand(int n);
    void setFFTSize(int bins);
    void setMemory(int n);
    void smtrPressed(int x, int y);
    void storeBand();
    void storeMemory(int n);
    void updateOn();
    void setFreq(int hz);
    void setTXFreq(int hz);
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void resizeDisp(QSize size);

private:
    static bool hasValueSlot(int id) { return id >= 0 && id < ValueCount; }

    void setupForm();
    void createFixedItems();
    void connectLayoutItems();

    void emitCommand(int id, int par);
    void updateItems(int id, int value);
    void performAction(int origin, int id, int par);
    void selectMenu(int position);
    void pressKey(const KeyMap::Action& action);
    void typeNumber(int key);
    void clearTypedNumber();
    int slotOrTypedNumber(int par) const;
    void stepFrequency(bool up);
    void toggleFullScreen();
    void changeVolume(int delta);
    void showStatusLine();

    void transmitChanged(int par);
    void connectionChanged(bool on);
    void showRecordingMark(const QString& mark);

    MemorySlot currentState() const;
    void recallMemory(int n);
    void recallBand(int n);
    void recallSlot(const MemorySlot& slot);

    QSettings* settings;
    FFTGraph* fftGraph = nullptr;
    FilterGraph* filterGraph = nullptr;
    SMeter* sMeter = nullptr;
    Numeric* rxNumeric = nullptr;
    Numeric* txNumeric = nullptr;
    Numeric* inputNumeric = nullptr;
    Clock* clock = nullptr;
    // A child of the frequency scale, in its coordinates.
    DecodeLabels* decodeLabels = nullptr;
    QGraphicsScene* scene = nullptr;
    SceneView* view = nullptr;
    QTimer* updateTimer = nullptr;

    MemoryBank bandMemories { "memBand %1" };
    MemoryBank memories { "mem %1" };
    // Created with the scene; the descriptors it holds outlive the items
    // the scene deletes.
    std::unique_ptr<SceneLayout> sceneLayout;
    int commandValues[ValueCount] = {};
    ServerMenuModel servers;
    MenuPanel menuPanel { commandValues, &servers };
    // What the status line shows instead of the server's information; the
    // router's texts (reconnecting, transmit refusals and time-outs).
    QString statusText;

    bool fftEnabled = true;
    // The measured bins of the next frame; a frame without a report is
    // measured throughout.
    int nextMeasuredFirst = 0;
    int nextMeasuredEnd = MaxFFTSize;
    int fftSampleRate = 122880000;
    int fftSize = 1024;
    int rxFreq = commandDefault(RX_FREQ);
    NumberEntry inputNumber;
    bool txFollowsRx = true;
    // The first STEP arrives with the controller's replay; until then step
    // like the frequency scale does.
    int step = 100;
    int txFreq = commandDefault(TX_FREQ);
    int txState = 0;
    int fullScreen = 0;
    bool constructed = false;
    int volume = 0;
    bool connected = false;
    WaterfallShift waterfallShift;
    // The meter waits for the next spectrum frame's paint pass.
    FramePacer framePacer;
    // A value shown again and again (the S-meter) is logged once a second.
    RepeatFilter shownLines = RepeatFilter::forCommandLines();
    QElapsedTimer logClock;
    // Created with the spectrum graph it draws through.
    std::unique_ptr<ColourRange> colourRange;
    RecordingMark recording;
};
