#include "core/commands.h"

namespace {
const char* const commandNames[CommandCount] = {
    "NONE",
    "AGC",
    "ANT",
    "DISP_MODE",
    "FFT_SAMPLE_RATE",
    "FFT_SIZE",
    "FFT_TIME",
    "FILTER_RX_HI",
    "FILTER_RX_LO",
    "FILTER_TX_HI",
    "FILTER_TX_LO",
    "GAIN",
    "MODE",
    "PRESEL",
    "PREAMP",
    "RX_FREQ",
    "SAMPLE_RATE",
    "SMETER_MODE",
    "STEP",
    "TX",
    "TX_RX",
    "TX_FREQ",
    "TX_POWER",
    "VOLUME",
    "MIC",
    "WATERFALL_MAX",
    "WATERFALL_MIN",
    "TWO_TONE_TEST",
    "TX_DELAY",
    "NB_LEVEL",
    "NOTCH",
    "SQUELCH",
    "DISP_COLOR",
    "AUDIO_COMP",
    "QTRADIO_MODE",
    "QTRADIO_RX",
    "INIT_END",
    "EXIT",
    "MENU",
    "SWR",
    "RSSI",
    "NUMBER",
    "STORE_MEMORY",
    "FREQ_STEP_DOWN",
    "FREQ_STEP_UP",
    "RECALL_MEMORY",
    "BAND",
    "INPUT_FREQ",
    "ADC_OV",
    "IN_LEVEL",
    "TXPOWER_PEEK_LEVEL",
    "TXPOWER_AV_LEVEL",
    "LAYOUT_CHANGED",
    "CONNECT",
    "CONNECT_SERVER",
    "CONNECT_INFO",
    "LAST",
};

const char* const originNames[CommandOrigin::Count] = { "Display", "Sdr", "Control", "Key", "DisplayKey" };
} // namespace

const char* commandName(int id)
{
    return (id >= 0 && id < CommandCount) ? commandNames[id] : nullptr;
}

const char* originName(int origin)
{
    return (origin >= 0 && origin < CommandOrigin::Count) ? originNames[origin] : nullptr;
}

LabelEntry* labelRow(int id)
{
    return (id >= 0 && id < LabelTableRows) ? labelTable[id] : nullptr;
}

int labelRowLength(int id)
{
    const LabelEntry* row = labelRow(id);
    if (!row)
        return 0;
    int n = 0;
    while (n < LabelRowSize && row[n].text[0] != '\0')
        ++n;
    return n;
}
