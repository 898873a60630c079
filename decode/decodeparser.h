#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "decode/decode.h"

// Reads the decoders' standard output, one line at a time; pure.
//   jt9 -8:  "143015 -12  0.3 1234 ~  CQ K1ABC FN42"   (FT4 marks with "+")
//   wsprd:   "1400 -20 -0.0   0.001510  0  K1ABC FN42 33"
// wsprd is run with a dial frequency of 0, so its frequency column is the
// audio frequency in MHz. Anything else (the decoders' own end marks, empty
// lines, damaged or truncated lines) is no decode.
class DecodeParser {
public:
    static std::optional<Decode> parse(DecodeMode mode, const QByteArray& line);
    // A line the decoder prints when it is done, not a decode and not junk.
    static bool isEndMark(const QByteArray& line);
    // The RF frequency of a signal at an audio offset: above the dial in an
    // upper-sideband mode, below it in a lower one.
    static qint64 rfFrequency(qint64 dialHz, int mode, int offsetHz);
    // The label a decode goes by: the calling callsign (the second word of
    // "CQ K1ABC FN42" or "W9XYZ K1ABC -12"), or the first call.
    static QString shortLabel(const Decode& decode);
    // Slot length on the UTC clock, milliseconds.
    static int periodMs(DecodeMode mode);
    static const char* name(DecodeMode mode);
};
