#pragma once

// G.711 A-law expansion to signed 16-bit linear samples.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// One A-law byte to one linear sample (-32256 to +32256).
int16_t alawDecode(uint8_t alaw);

// Decodes count A-law bytes into count little-endian 16-bit samples
// (2 * count bytes at out).
void alawDecodeBlock(const uint8_t* in, size_t count, uint8_t* out);

// Convenience for the back-ends: the audioRX payload of an A-law block.
QByteArray alawDecodeToPcm(const char* in, int count);
