#include "core/commands.h"

#include "core/commandtable.h"

// One initializer per row, in id order; a row ends before its first entry
// with an empty text. The CONNECT_SERVER row holds the slot numbers the
// server menus send; the texts the menus show for them are the window's.
const LabelEntry labelTable[LabelTableRows][LabelRowSize] = {
    /* 0 NONE */ { { "<- back", 0 } },
    /* 1 AGC */ { { "fixed", 0 }, { "long", 1 }, { "slow", 2 }, { "medium", 3 }, { "fast", 4 } },
    /* 2 ANT */ { { "1", 0 }, { "2", 1 } },
    /* 3 DISP_MODE */ { { "Water", 0 }, { "FFT", 1 }, { "Dual", 2 }, { "Dual2", 3 } },
    /* 4 FFT_SAMPLE_RATE */ { { "192k", 192000 }, { "16k", 16000 } },
    /* 5 FFT_SIZE */ { { "256", 256 }, { "512", 512 }, { "1024", 1024 }, { "2048", 2048 }, { "4096", 4096 } },
    /* 6 FFT_TIME */ { { "50 ms", 50 }, { "100 ms", 100 }, { "200 ms", 200 }, { "500 ms", 500 }, { "1 s", 1000 } },
    /* 7 FILTER_RX_HI */
    { { "1500", 1500 }, { "1800", 1800 }, { "2100", 2100 }, { "2400", 2400 }, { "2700", 2700 }, { "3000", 3000 },
        { "3300", 3300 }, { "3600", 3600 }, { "3900", 3900 } },
    /* 8 FILTER_RX_LO */
    { { "50", 50 }, { "100", 100 }, { "200", 200 }, { "300", 300 }, { "500", 500 }, { "700", 700 }, { "1000", 1000 } },
    /* 9 FILTER_TX_HI */ {},
    /* 10 FILTER_TX_LO */ {},
    // An "ANALOG" row steps a number bounded by the values of entries 0 and 1.
    /* 11 GAIN */ { { "ANALOG", 101 } },
    // AM comes before FM; mode 4 has no entry.
    /* 12 MODE */ { { "LSB", 0 }, { "USB", 1 }, { "DSB", 2 }, { "CW", 3 }, { "AM", 6 }, { "FM", 5 } },
    /* 13 PRESEL */
    { { "off", 0 }, { "auto", 1 }, { "160 m", 2 }, { "80 m", 3 }, { "40 m", 4 }, { "30 m", 5 }, { "20 m", 6 },
        { "17 m", 7 }, { "15 m", 8 }, { "12 m", 9 }, { "10 m", 10 }, { "6 m", 11 }, { "Transverter", 12 },
        { "-", 13 } },
    /* 14 PREAMP */
    { { "-30 dB", -30 }, { "-20 dB", -20 }, { "-10 dB", -10 }, { "0 dB", 0 }, { "10 dB", 10 }, { "20 dB", 20 },
        { "30 dB", 30 } },
    /* 15 RX_FREQ */ {},
    /* 16 SAMPLE_RATE */ {},
    /* 17 SMETER_MODE */ { { "rssi", 0 }, { "level", 1 }, { "power", 2 }, { "swr", 3 } },
    /* 18 STEP */
    { { "1 Hz", 1 }, { "10 Hz", 10 }, { "50 Hz", 50 }, { "100 Hz", 100 }, { "500 Hz", 500 }, { "1 kHz", 1000 },
        { "5 kHz", 5000 }, { "9 kHz", 9000 }, { "10 kHz", 10000 }, { "12.5 kHz", 12500 }, { "20 kHz", 20000 },
        { "25 kHz", 25000 } },
    /* 19 TX */ { { "off", 0 }, { "on", 1 } },
    /* 20 TX_RX */ { { " ", 0 }, { " ", 1 } },
    /* 21 TX_FREQ */ {},
    /* 22 TX_POWER */ { { "ANALOG", 256 } },
    /* 23 VOLUME */ { { "ANALOG", 256 } },
    /* 24 MIC */ { { "ANALOG", 256 } },
    /* 25 WATERFALL_MAX */
    { { "ANALOG", CommandTableRows::WaterfallMaxSlider.max }, { "", CommandTableRows::WaterfallMaxSlider.min } },
    /* 26 WATERFALL_MIN */
    { { "ANALOG", CommandTableRows::WaterfallMinSlider.min }, { "", CommandTableRows::WaterfallMinSlider.max } },
    /* 27 TWO_TONE_TEST */
    { { "Audio", 0 }, { "T2 -40 dB", 1 }, { "T2 -30 dB", 2 }, { "T2 -20 dB", 3 }, { "T2 -10 dB", 4 }, { "T2 0 dB", 5 },
        { "T1 0 dB", 6 } },
    // The values are the back-end's delay codes, not milliseconds.
    /* 28 TX_DELAY */
    { { "0ms", 0 }, { "50ms", 1 }, { "100ms", 2 }, { "150ms", 3 }, { "200ms", 4 }, { "250ms", 5 }, { "300ms", 6 },
        { "400ms", 8 }, { "500ms", 10 }, { "700ms", 12 }, { "900ms", 15 } },
    /* 29 NB_LEVEL */ { { "ANALOG", 256 } },
    /* 30 NOTCH */ { { "off", 0 }, { "on", 1 } },
    /* 31 SQUELCH */ { { "ANALOG", 256 } },
    /* 32 DISP_COLOR */ { { "sw", 0 }, { "1", 1 }, { "2", 2 } },
    /* 33 AUDIO_COMP */
    { { "off", 0 }, { "6-6 dB", 1 }, { "12-12 dB", 2 }, { "20-20 dB", 3 }, { "6-12 dB", 4 }, { "12-20 dB", 5 } },
    /* 34 QTRADIO_MODE */ { { "off", 0 }, { "on", 1 } },
    /* 35 QTRADIO_RX */
    { { "0", 0 }, { "1", 1 }, { "2", 2 }, { "3", 3 }, { "4", 4 }, { "5", 5 }, { "6", 6 }, { "7", 7 } },
    /* 36 INIT_END */ {},
    /* 37 EXIT */ { { "exit", 0 } },
    /* 38 MENU */ {},
    /* 39 SWR */ {},
    /* 40 RSSI */ {},
    /* 41 NUMBER */
    { { "0", 0 }, { "1", 1 }, { "2", 2 }, { "3", 3 }, { "4", 4 }, { "5", 5 }, { "6", 6 }, { "7", 7 }, { "8", 8 },
        { "9", 9 } },
    /* 42 STORE_MEMORY */
    { { "0", 0 }, { "1", 1 }, { "2", 2 }, { "3", 3 }, { "4", 4 }, { "5", 5 }, { "6", 6 }, { "7", 7 }, { "8", 8 },
        { "9", 9 }, { "10", 10 }, { "11", 11 } },
    /* 43 FREQ_STEP_DOWN */ { { "down", 0 } },
    /* 44 FREQ_STEP_UP */ { { "up", 0 } },
    /* 45 RECALL_MEMORY */
    { { "0", 0 }, { "1", 1 }, { "2", 2 }, { "3", 3 }, { "4", 4 }, { "5", 5 }, { "6", 6 }, { "7", 7 }, { "8", 8 },
        { "9", 9 }, { "10", 10 }, { "11", 11 } },
    /* 46 BAND */
    { { "no band", 0 }, { "160 m", 1 }, { "80 m", 2 }, { "40 m", 3 }, { "30 m", 4 }, { "20 m", 5 }, { "17 m", 6 },
        { "15 m", 7 }, { "12 m", 8 }, { "10 m", 9 }, { "6 m", 10 } },
    /* 47 INPUT_FREQ */ { { "Hz", 0 }, { "kHz", 1 }, { "Mhz", 2 } },
    /* 48 ADC_OV */ {},
    /* 49 IN_LEVEL */ {},
    /* 50 TXPOWER_PEEK_LEVEL */ {},
    /* 51 TXPOWER_AV_LEVEL */ {},
    /* 52 LAYOUT_CHANGED */ {},
    /* 53 CONNECT */ { { " ", 0 }, { " ", 1 } },
    /* 54 CONNECT_SERVER */
    { { "-", 0 }, { "-", 1 }, { "-", 2 }, { "-", 3 }, { "-", 4 }, { "-", 5 }, { "-", 6 }, { "-", 7 }, { "-", 8 },
        { "-", 9 }, { "-", 10 }, { "-", 11 }, { "-", 12 }, { "-", 13 }, { "-", 14 }, { "-", 15 }, { "-", 16 },
        { "-", 17 }, { "-", 18 }, { "-", 19 }, { "-", 20 }, { "-", 21 }, { "-", 22 }, { "-", 23 }, { "-", 24 },
        { "-", 25 }, { "-", 26 }, { "-", 27 }, { "-", 28 }, { "-", 29 }, { "-", 30 }, { "-", 31 } },
    /* 55 CONNECT_INFO */ {},
    /* 56 AUTO_RANGE */ { { "fixed range", 0 }, { "auto range", 1 } },
    /* 57 RECORD */ { { "off", 0 }, { "on", 1 } },
};
