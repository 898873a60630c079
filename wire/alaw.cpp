/*
 * Converts between G.711 A-law bytes and 16-bit linear samples. Single bytes are expanded
 * arithmetically, while blocks go through a 256-entry table built from that same expansion on
 * first use. Encoding finds the segment from its upper bounds and keeps four mantissa bits. The
 * block functions read and write samples as little-endian byte pairs.
 */
#include "wire/alaw.h"

#include <array>

int16_t alawDecode(uint8_t alaw)
{
    // XOR with 0x55 undoes the even-bit inversion. For example, byte 0xFF gives x = 0xAA: sign bit
    // set, segment 2, mantissa 10, so t = (160 + 264) << 1 = +848.
    const int x = alaw ^ 0x55;
    const int mantissa = x & 0x0f;
    const int segment = (x >> 4) & 0x07;
    int t = mantissa * 16;
    if (segment == 0)
        t += 8;
    else if (segment == 1)
        t += 264;
    else
        t = (t + 264) << (segment - 1);
    return static_cast<int16_t>((x & 0x80) ? t : -t);
}

namespace {
// The expansion is a pure function of one byte, so a table built once
// replaces the per-sample arithmetic on the audio path.
const std::array<int16_t, 256>& decodeTable()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static const std::array<int16_t, 256> table = [] {
        std::array<int16_t, 256> t {};
        for (int i = 0; i < 256; ++i)
            t[i] = alawDecode(static_cast<uint8_t>(i));
        return t;
    }();
    return table;
}
} // namespace

void alawDecodeBlock(const uint8_t* in, size_t count, uint8_t* out)
{
    const auto& table = decodeTable();
    for (size_t i = 0; i < count; ++i) {
        // Casting to unsigned splits the two's-complement sample into its low and high bytes.
        const uint16_t s = static_cast<uint16_t>(table[in[i]]);
        out[2 * i] = static_cast<uint8_t>(s & 0xff);
        out[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
}

QByteArray alawDecodeToPcm(const char* in, int count)
{
    if (count <= 0)
        return QByteArray();
    QByteArray out(2 * count, Qt::Uninitialized);
    alawDecodeBlock(
        reinterpret_cast<const uint8_t*>(in), static_cast<size_t>(count), reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

uint8_t alawEncode(int16_t sample)
{
    // The 13-bit value the expansion above produces (16 bits less 3); the
    // sign goes into bit 7 and the even bits are inverted.
    int value = sample >> 3;
    // Mask 0xD5 both sets the sign bit for non-negative values and inverts the even bits.
    uint8_t mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // Negatives are mirrored so that -1 maps to 0 and shares a magnitude code with 0.
        value = -value - 1;
    }
    static constexpr int segmentEnds[8] = { 0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF };
    int segment = 0;
    while (segment < 8 && value > segmentEnds[segment])
        ++segment;
    if (segment >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    // Segments 0 and 1 share a step of 2 and each later segment doubles it. Sample 848 gives value
    // 106, which lands in segment 2, so the mantissa is (106 >> 2) & 15 = 10 and the byte is 0x2A
    // ^ 0xD5 = 0xFF, matching the decode example.
    const int mantissa = segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
    return static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
}

QByteArray alawEncodeFromPcm(const QByteArray& pcm)
{
    // Integer division drops an odd trailing byte.
    const int count = pcm.size() / 2;
    QByteArray out(count, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const uint8_t*>(pcm.constData());
    for (int i = 0; i < count; ++i) {
        const auto sample = static_cast<int16_t>(uint16_t(in[2 * i]) | uint16_t(in[2 * i + 1]) << 8);
        out[i] = static_cast<char>(alawEncode(sample));
    }
    return out;
}
