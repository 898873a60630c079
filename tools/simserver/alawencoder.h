#pragma once

#include <QByteArray>
#include <cstdint>

// G.711 A-law compression of signed 16-bit samples, the inverse of the
// client's expansion: encoding a decoded byte gives the byte back.
class AlawEncoder {
public:
    static uint8_t encode(int16_t sample);
    // Samples in -1..1, scaled to 16 bits and clipped; appends to out.
    static void encodeBlock(const float* samples, int count, QByteArray& out);
};
