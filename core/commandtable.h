#pragma once

// Everything the program knows about each command id, one row per id: its
// printable name (also the name a stored value is saved under), whether the
// state store keeps it, its start value and the range the store clamps to,
// and where the window's sliders start and stop. The store, the label table,
// the touch layouts and the window read these rows; nothing else writes a
// default or a bound. The choices a button or menu offers are the command's
// label row (core/labeltable.cpp), indexed by the same id.

#include "core/audioformat.h"
#include "core/commands.h"
#include "core/radiolimits.h"

// The frequency the radio starts on before anything was stored, Hz.
constexpr int StartFrequency = 7100000;

// DISP_MODE values: the spectrum view of the graph and the scale above it.
namespace DisplayMode {
enum Value : int {
    Water = 0,
    Fft = 1,
    Dual = 2,
    Dual2 = 3,
};
} // namespace DisplayMode

// A slider's range and where it stands before the first value arrives. A
// command without a slider has an empty range (min == max == 0).
struct SliderBounds {
    int min;
    int max;
    int start;
};

struct CommandSpec {
    const char* name;
    bool stored;
    int defaultValue;
    int min;
    int max;
    SliderBounds slider;
};

namespace CommandTableRows {
// An event: never stored, compared or replayed.
constexpr CommandSpec event(const char* name)
{
    return { name, false, 0, 0, 0, { 0, 0, 0 } };
}

// A state value kept in the store within [min, max].
constexpr CommandSpec state(const char* name, int defaultValue, int min, int max, SliderBounds slider = { 0, 0, 0 })
{
    return { name, true, defaultValue, min, max, slider };
}

// The waterfall sliders span the levels a spectrum byte can show; the store
// keeps any level within +-256 dB.
constexpr SliderBounds WaterfallMaxSlider { -120, -20, -50 };
constexpr SliderBounds WaterfallMinSlider { -140, -50, -120 };
constexpr SliderBounds VolumeSlider { 0, 255, 30 };
} // namespace CommandTableRows

// Indexed by id, NONE to LAST. Ranges not given otherwise are 0 to 1.
inline constexpr CommandSpec commandTable[CommandCount] = {
    CommandTableRows::state("NONE", 0, 0, 1),
    CommandTableRows::state("AGC", 2, 0, 4),
    CommandTableRows::state("ANT", 0, 0, 1),
    CommandTableRows::state("DISP_MODE", DisplayMode::Dual, 0, 4),
    CommandTableRows::state("FFT_SAMPLE_RATE", 192000, 8000, 192000),
    CommandTableRows::state("FFT_SIZE", 1024, 256, MaxFFTSize),
    CommandTableRows::state("FFT_TIME", 100, 20, 9999),
    CommandTableRows::state("FILTER_RX_HI", 3000, 1500, 3900),
    CommandTableRows::state("FILTER_RX_LO", 300, 50, 1000),
    CommandTableRows::state("FILTER_TX_HI", 3000, 1500, 3900),
    CommandTableRows::state("FILTER_TX_LO", 300, 50, 1000),
    CommandTableRows::state("GAIN", 0, 0, 255),
    CommandTableRows::state("MODE", 0, 0, 6),
    CommandTableRows::state("PRESEL", 0, 0, 10),
    CommandTableRows::state("PREAMP", 0, -30, 30),
    CommandTableRows::state("RX_FREQ", StartFrequency, 0, MaxFrequency),
    CommandTableRows::state("SAMPLE_RATE", AudioFormat::SampleRate, AudioFormat::SampleRate, 16000),
    CommandTableRows::state("SMETER_MODE", 0, 0, 1),
    CommandTableRows::state("STEP", 100, 1, 1000000),
    CommandTableRows::state("TX", 0, 0, 1),
    CommandTableRows::state("TX_RX", 1, 0, 1),
    CommandTableRows::state("TX_FREQ", StartFrequency, 0, MaxFrequency),
    CommandTableRows::state("TX_POWER", 100, 0, 100),
    CommandTableRows::state("VOLUME", 30, 0, 255, CommandTableRows::VolumeSlider),
    // Unity gain: the level the sending program chose reaches the server as
    // it is; Transmit/enabled, not the level, keeps the microphone off the air.
    CommandTableRows::state("MIC", 255, 0, 255),
    CommandTableRows::state("WATERFALL_MAX", -20, -256, 256, CommandTableRows::WaterfallMaxSlider),
    CommandTableRows::state("WATERFALL_MIN", -140, -256, 256, CommandTableRows::WaterfallMinSlider),
    CommandTableRows::state("TWO_TONE_TEST", 0, 0, 6),
    CommandTableRows::state("TX_DELAY", 0, 0, 1000),
    CommandTableRows::state("NB_LEVEL", 255, 0, 255),
    CommandTableRows::state("NOTCH", 0, 0, 1),
    CommandTableRows::state("SQUELCH", 0, 0, 1),
    CommandTableRows::state("DISP_COLOR", 1, 0, 4),
    CommandTableRows::state("AUDIO_COMP", 0, 0, 4),
    CommandTableRows::state("QTRADIO_MODE", 0, 0, 1),
    CommandTableRows::state("QTRADIO_RX", 0, 0, 7),
    CommandTableRows::event("INIT_END"),
    CommandTableRows::event("EXIT"),
    CommandTableRows::event("MENU"),
    CommandTableRows::event("SWR"),
    CommandTableRows::event("RSSI"),
    CommandTableRows::event("NUMBER"),
    CommandTableRows::event("STORE_MEMORY"),
    CommandTableRows::event("FREQ_STEP_DOWN"),
    CommandTableRows::event("FREQ_STEP_UP"),
    CommandTableRows::event("RECALL_MEMORY"),
    CommandTableRows::event("BAND"),
    CommandTableRows::event("INPUT_FREQ"),
    CommandTableRows::event("ADC_OV"),
    CommandTableRows::event("IN_LEVEL"),
    CommandTableRows::event("TXPOWER_PEEK_LEVEL"),
    CommandTableRows::event("TXPOWER_AV_LEVEL"),
    CommandTableRows::event("LAYOUT_CHANGED"),
    CommandTableRows::event("CONNECT"),
    CommandTableRows::event("CONNECT_SERVER"),
    CommandTableRows::event("CONNECT_INFO"),
    CommandTableRows::event("AUTO_RANGE"),
    CommandTableRows::event("RECORD"),
    CommandTableRows::event("LAST"),
};

// The row of an id; ids outside NONE to LAST have none.
constexpr const CommandSpec* commandSpec(int id)
{
    return (id >= 0 && id < CommandCount) ? &commandTable[id] : nullptr;
}

// The start value of a command (0 for an event or an unknown id).
constexpr int commandDefault(int id)
{
    return commandSpec(id) ? commandSpec(id)->defaultValue : 0;
}

// Whether the store keeps, compares and replays the id: NONE to QTRADIO_RX.
constexpr bool isStateCommand(int id)
{
    return id >= 0 && id < StateCommandCount;
}

// Whether a command id exists at all (LAST only counts them).
constexpr bool isKnownCommand(int id)
{
    return id >= 0 && id < LAST;
}

// The state commands come first and are the table's stored rows, so the
// boundary INIT_END and the table agree.
constexpr bool storedRowsLeadTheTable()
{
    for (int id = 0; id < CommandCount; ++id) {
        if (commandTable[id].stored != (id < StateCommandCount))
            return false;
    }
    return true;
}
static_assert(storedRowsLeadTheTable(), "the stored rows are exactly the ids below INIT_END");
static_assert(
    commandTable[TX_FREQ].defaultValue == commandTable[RX_FREQ].defaultValue, "transmit starts where receive starts");

// The rows are matched to the ids by position alone; a row inserted or
// dropped in the wrong place shifts every id after it. Each key id checks that
// its row carries its own name.
constexpr bool namesEqual(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
static_assert(namesEqual(commandTable[NONE].name, "NONE"), "the first row is NONE");
static_assert(namesEqual(commandTable[RX_FREQ].name, "RX_FREQ"), "the RX_FREQ row stands at RX_FREQ");
static_assert(namesEqual(commandTable[TX].name, "TX"), "the TX row stands at TX");
static_assert(namesEqual(commandTable[MIC].name, "MIC"), "the MIC row stands at MIC");
static_assert(namesEqual(commandTable[QTRADIO_RX].name, "QTRADIO_RX"), "the last stored row is QTRADIO_RX");
static_assert(namesEqual(commandTable[LAST].name, "LAST"), "the last row is LAST");
