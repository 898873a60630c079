#pragma once

// G.711 A-law: expansion of received bytes to signed 16-bit linear samples,
// and compression of captured samples for transmitting.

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

// One linear sample to its A-law byte (G.711's own rounding); encoding a
// decoded byte gives the byte back.
uint8_t alawEncode(int16_t sample);

// Compresses little-endian 16-bit samples (an odd trailing byte is ignored)
// into one A-law byte each.
QByteArray alawEncodeFromPcm(const QByteArray& pcm);
