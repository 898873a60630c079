/*
 * Turns samples into A-law bytes: encodeBlock scales floats to 16 bits and hands each one to
 * alawEncode.
 */
#include "alawencoder.h"

#include <algorithm>
#include <cmath>

#include "wire/alaw.h"

uint8_t AlawEncoder::encode(int16_t sample)
{
    return alawEncode(sample);
}

void AlawEncoder::encodeBlock(const float* samples, int count, QByteArray& out)
{
    const int start = out.size();
    out.resize(start + count);
    for (int i = 0; i < count; ++i) {
        // Clamping before scaling keeps 1.0 at 32767, inside int16_t.
        const long s = std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
        out[start + i] = static_cast<char>(encode(static_cast<int16_t>(s)));
    }
}
