#pragma once

// The command vocabulary: every request and report travels as a triple
// (origin, command id, parameter). Ids 1 to 35 carry state; INIT_END and
// above are events. The printable names double as the persisted names of
// stored values, so they are part of the settings format.

#include <cstdint>

namespace CommandOrigin {
enum Value : int {
    Display = 0,
    Sdr = 1,
    Control = 2,
    Key = 3,
    DisplayKey = 4,
};
constexpr int Count = 5;
} // namespace CommandOrigin

enum CommandId : int {
    NONE = 0,
    AGC,
    ANT,
    DISP_MODE,
    FFT_SAMPLE_RATE,
    FFT_SIZE,
    FFT_TIME,
    FILTER_RX_HI,
    FILTER_RX_LO,
    FILTER_TX_HI,
    FILTER_TX_LO,
    GAIN,
    MODE,
    PRESEL,
    PREAMP,
    RX_FREQ,
    SAMPLE_RATE,
    SMETER_MODE,
    STEP,
    TX,
    TX_RX,
    TX_FREQ,
    TX_POWER,
    VOLUME,
    MIC,
    WATERFALL_MAX,
    WATERFALL_MIN,
    TWO_TONE_TEST,
    TX_DELAY,
    NB_LEVEL,
    NOTCH,
    SQUELCH,
    DISP_COLOR,
    AUDIO_COMP,
    QTRADIO_MODE,
    QTRADIO_RX,
    INIT_END,
    EXIT,
    MENU,
    SWR,
    RSSI,
    NUMBER,
    STORE_MEMORY,
    FREQ_STEP_DOWN,
    FREQ_STEP_UP,
    RECALL_MEMORY,
    BAND,
    INPUT_FREQ,
    ADC_OV,
    IN_LEVEL,
    TXPOWER_PEEK_LEVEL,
    TXPOWER_AV_LEVEL,
    LAYOUT_CHANGED,
    CONNECT,
    CONNECT_SERVER,
    CONNECT_INFO,
    // 1: the waterfall's colour range follows the noise floor; 0: the Min and
    // Max sliders set it. Kept per server by the display, not in the store.
    AUTO_RANGE,
    // 1: start recording what is heard into a WAV file; 0: stop.
    RECORD,
    LAST,
};

constexpr int CommandCount = LAST + 1; // printable names, NONE to LAST
constexpr int StateCommandCount = INIT_END; // ids 0 to 35 live in the state store

// Printable name of an id or origin; nullptr outside the tables.
const char* commandName(int id);
const char* originName(int origin);

// One choice of a command: what a button or menu position shows and the
// parameter sent when it is taken.
struct LabelEntry {
    char text[128];
    int32_t value;
};

constexpr int LabelTableRows = LAST; // one row per id; LAST has none
constexpr int LabelRowSize = 32;

// The label table, constant. The CONNECT_SERVER row holds the server slots
// 0 to 31 as values (each shown "-"); the names and information lines of the
// servers a directory lists belong to the window's server menu, and the
// CONNECT_INFO row stays empty.
extern const LabelEntry labelTable[LabelTableRows][LabelRowSize];

// The row of a command id, or nullptr when the id has no row.
const LabelEntry* labelRow(int id);

// Number of entries of a row before the first one with an empty text.
int labelRowLength(int id);

struct Menu;

// One position of a touch menu. A null label is an empty position.
struct MenuEntry {
    const LabelEntry* label;
    int command;
    const Menu* next;
};

constexpr int MenuPositions = 12;

// Twelve positions followed by one all-empty entry that ends the array.
struct Menu {
    MenuEntry entries[MenuPositions + 1];
};

// The Root page of the touch menu tree; every other page is reached
// through the `next` links.
const Menu* rootMenu();

// Submenu titles: label entries outside the table, each with value 0. The
// two "-> next" records are distinct objects, one on the Root page and one
// shared by the server pages.
enum class MenuTitle : int {
    Freq,
    Display,
    Band,
    FiltLo,
    FiltHi,
    Att,
    Agc,
    Server,
    MRecall,
    MStore,
    FftSize,
    Settings,
    QtRadio,
    QtRadioRx,
    FftRate,
    Color,
    Notch,
    Step,
    Mode,
    Ant,
    FftTime,
    NextRoot,
    NextServer,
};
constexpr int MenuTitleCount = static_cast<int>(MenuTitle::NextServer) + 1;
const LabelEntry* titleEntry(MenuTitle title);

// Every page of the touch menu tree, named by its role.
enum class MenuPage : int {
    Root,
    Root2,
    NumberPad,
    Display,
    Band,
    FilterLow,
    FilterHigh,
    Attenuator,
    Agc,
    Servers1,
    Servers2,
    Servers3,
    MemoryRecall,
    MemoryStore,
    FftSize,
    Settings,
    FftTime,
    QtRadio,
    QtRadioRx,
    FftRate,
    Color,
    Notch,
    Step,
    Mode,
    Antenna,
};
constexpr int MenuPageCount = static_cast<int>(MenuPage::Antenna) + 1;
const Menu* menuPage(MenuPage page);
