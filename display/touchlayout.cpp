#include "display/touchlayout.h"

#include "core/commands.h"
#include "core/commandtable.h"

namespace {

// A slider of the command's bounds (core/commandtable.h).
constexpr LayoutAnalog slider(int slot, const char* name, CommandId command, LayoutRect rect)
{
    const SliderBounds& bounds = commandTable[command].slider;
    return { slot, name, command, bounds.min, bounds.max, bounds.start, rect };
}

// Layout 0: a complete panel that scales with the window.
const LayoutLabel scaledLabels[] = {
    { 0, "Server", CONNECT_INFO, 0, { 0, 464, 1280, 16 } },
};

const LayoutAnalog scaledAnalogs[] = {
    slider(0, "Max", WATERFALL_MAX, { 736, 8, 48, 144 }),
    slider(1, "Min", WATERFALL_MIN, { 736, 160, 48, 144 }),
    slider(2, "Vol", VOLUME, { 736, 312, 48, 144 }),
};

const LayoutButton scaledButtons[] = {
    { 0, "OFF", EXIT, 0, { 8, 320, 80, 40 } },
    { 1, "Connect", CONNECT, 0, { 8, 416, 80, 40 } },
    { 14, "FFT Width", FFT_SAMPLE_RATE, 0, { 600, 128, 128, 40 } },
    { 15, "Antenna", ANT, 0, { 600, 176, 128, 40 } },
    { 16, "Notch", NOTCH, 0, { 600, 224, 128, 40 } },
    { 17, "Mode", MODE, 0, { 600, 272, 128, 40 } },
    { 18, "Step", STEP, 2, { 600, 320, 128, 40 } },
    { 19, "", FREQ_STEP_UP, 0, { 600, 368, 128, 40 } },
    { 20, "", FREQ_STEP_DOWN, 0, { 600, 416, 128, 40 } },
    // Between OFF and Connect; while recording it shows "REC" and the time.
    { 21, "Rec", RECORD, 0, { 8, 368, 80, 40 } },
};

// Layout 1: the spectrum fills the window, the controls line the bottom edge.
const LayoutLabel bottomLabels[] = {
    { 0, "Server", CONNECT_INFO, 0, { 8, 456, 1280, 16 } },
};

const LayoutAnalog bottomAnalogs[] = {
    slider(0, "Vol", VOLUME, { 76, 344, 40, 104 }),
    slider(1, "Max", WATERFALL_MAX, { 120, 344, 40, 104 }),
    slider(2, "Min", WATERFALL_MIN, { 164, 344, 40, 104 }),
};

const LayoutButton bottomButtons[] = {
    { 0, "OFF", EXIT, 0, { 8, 416, 64, 32 } },
    { 1, "Zoom", FFT_SIZE, 2, { 208, 344, 64, 32 } },
    { 2, "Display", DISP_MODE, 0, { 208, 380, 64, 32 } },
    { 3, "Color", DISP_COLOR, 0, { 208, 416, 64, 32 } },
    { 4, "Mode", MODE, 0, { 276, 344, 64, 32 } },
    { 5, "Filter hi", FILTER_RX_HI, 4, { 276, 380, 64, 32 } },
    { 6, "Filter lo", FILTER_RX_LO, 3, { 276, 416, 64, 32 } },
    { 7, "Preamp", PREAMP, 0, { 344, 344, 64, 32 } },
    { 8, "AGC", AGC, 1, { 344, 380, 64, 32 } },
    { 9, "Notch", NOTCH, 0, { 344, 416, 64, 32 } },
    { 10, "Step", STEP, 2, { 412, 344, 64, 32 } },
    { 11, "", FREQ_STEP_UP, 0, { 412, 380, 64, 32 } },
    { 12, "", FREQ_STEP_DOWN, 0, { 412, 416, 64, 32 } },
    { 13, "Antenna", ANT, 0, { 480, 344, 64, 32 } },
    { 14, "FFT Width", FFT_SAMPLE_RATE, 0, { 480, 380, 64, 32 } },
    { 15, "Connect", CONNECT, 0, { 480, 416, 64, 32 } },
    { 16, "QtRadio", QTRADIO_MODE, 0, { 548, 344, 64, 32 } },
    { 17, "Qt RX", QTRADIO_RX, 0, { 548, 380, 64, 32 } },
    // Above OFF, after the twelve menu buttons.
    { 30, "Rec", RECORD, 0, { 8, 380, 64, 32 } },
};

template <typename T, int N> constexpr int countOf(const T (&)[N])
{
    return N;
}

const TouchLayout scaledLayout = {
    {
        { 600, 8, 128, 56 }, // S-meter
        { 8, 8, 288, 56 }, // receive readout
        { 304, 8, 288, 56 }, // transmit readout
        { 600, 104, 128, 16 }, // typed number
        { 8, 72, 584, 240 }, // filter graph, exactly over the FFT graph
        { 8, 72, 584, 240 }, // FFT graph
        { 600, 72, 128, 24 }, // clock
    },
    scaledLabels,
    countOf(scaledLabels),
    scaledAnalogs,
    countOf(scaledAnalogs),
    scaledButtons,
    countOf(scaledButtons),
    2,
    120,
    40,
    // A calculator keypad: a column at x 96 (11, 1, 0 from the top) beside a
    // 3 x 3 block (8 9 10 / 5 6 7 / 2 3 4).
    { { 96, 416 }, { 96, 368 }, { 220, 416 }, { 344, 416 }, { 468, 416 }, { 220, 368 }, { 344, 368 }, { 468, 368 },
        { 220, 320 }, { 344, 320 }, { 468, 320 }, { 96, 320 } },
};

const TouchLayout bottomLayout = {
    {
        { 648, 288, 128, 48 }, // S-meter
        { 8, 288, 240, 48 }, // receive readout
        { 256, 288, 240, 48 }, // transmit readout
        { 504, 288, 136, 24 }, // typed number
        { 0, 0, 800, 480 }, // filter graph over the whole window
        { 0, 0, 800, 480 }, // FFT graph over the whole window
        { 504, 320, 136, 16 }, // clock
    },
    bottomLabels,
    countOf(bottomLabels),
    bottomAnalogs,
    countOf(bottomAnalogs),
    bottomButtons,
    countOf(bottomButtons),
    18,
    80,
    36,
    // A 3 x 4 keypad right of the design width: 8 9 10 / 5 6 7 / 2 3 4 / 0 1 11.
    { { 816, 412 }, { 900, 412 }, { 816, 372 }, { 900, 372 }, { 984, 372 }, { 816, 332 }, { 900, 332 }, { 984, 332 },
        { 816, 292 }, { 900, 292 }, { 984, 292 }, { 984, 412 } },
};

} // namespace

const TouchLayout& touchLayout(int number)
{
    return number == 0 ? scaledLayout : bottomLayout;
}
