#pragma once

#include <vector>

#include <QtGlobal>

#include "decode/decode.h"

// Where on the bands each digital mode lives, and whether the receiver hears
// it: decoding starts by itself when the passband covers the middle of a
// known sub-band (dial + 1500 Hz) in an upper-sideband mode.
class DecodePlan {
public:
    // The dial frequencies (Hz) of a mode's sub-bands.
    static const std::vector<qint64>& dials(DecodeMode mode);
    // Whether a receiver at dialHz in mode, with the passband low..high
    // (signed offsets from the dial), hears the mode's sub-band.
    static bool hears(DecodeMode mode, qint64 dialHz, int sideband, int low, int high);
};
