#include "alawencoder.h"

#include <algorithm>
#include <cmath>

uint8_t AlawEncoder::encode(int16_t sample)
{
    // 13-bit magnitude; the sign goes into bit 7 and the even bits are
    // inverted as the standard asks
    int value = sample >> 3;
    uint8_t mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1;
    }
    static constexpr int segmentEnds[8] = { 0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF };
    int segment = 0;
    while (segment < 8 && value > segmentEnds[segment])
        ++segment;
    if (segment >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = segment << 4;
    code |= segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
    return static_cast<uint8_t>(code ^ mask);
}

void AlawEncoder::encodeBlock(const float* samples, int count, QByteArray& out)
{
    const int start = out.size();
    out.resize(start + count);
    for (int i = 0; i < count; ++i) {
        const long s = std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
        out[start + i] = static_cast<char>(encode(static_cast<int16_t>(s)));
    }
}
