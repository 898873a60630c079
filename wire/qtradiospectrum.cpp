/*
 * Re-centres spectrum frames. shiftBins() turns the LO offset into a bin count, recentred() moves
 * the bytes by that count and fills the gap with medianLevel(), and measuredBins() reports which
 * bins of the result are real. These agree because each computes the shift from the same size.
 */
#include "wire/qtradiospectrum.h"

#include <array>
#include <cstring>

int QtRadioSpectrum::shiftBins(int loOffsetHz, int bins, uint32_t sampleRate)
{
    if (sampleRate == 0 || bins <= 0)
        return 0;
    // 64-bit: an offset of 32767 Hz times 65535 bins does not fit in an int.
    const int64_t product = int64_t(loOffsetHz) * bins;
    const int64_t rate = sampleRate;
    // Adding the rate to the doubled product before dividing by twice the rate rounds half away
    // from zero: 9000 * 4096 gives twice = 73920000, and 73920000 / 384000 = 192.5, which
    // truncates to 192.
    const int64_t twice = 2 * product + (product < 0 ? -rate : rate);
    const int64_t shift = twice / (2 * rate);
    // An offset beyond the rate is clamped, so at most every bin becomes filler.
    if (shift > bins)
        return bins;
    if (shift < -bins)
        return -bins;
    return int(shift);
}

QByteArray QtRadioSpectrum::recentred(const char* bins, int size, int loOffsetHz, uint32_t sampleRate)
{
    const int shift = shiftBins(loOffsetHz, size, sampleRate);
    if (shift == 0)
        return QByteArray(bins, size);

    // Bin j of the result shows what the server measured in bin j + shift.
    QByteArray out(size, char(medianLevel(bins, size)));
    // When |shift| >= size nothing is kept, and the frame is all median.
    const int kept = size - (shift > 0 ? shift : -shift);
    if (kept > 0) {
        // For a positive shift the top shift bins are filler; for a negative one the copy starts
        // at -shift, so the bottom bins are filler.
        if (shift > 0)
            std::memcpy(out.data(), bins + shift, size_t(kept));
        else
            std::memcpy(out.data() - shift, bins, size_t(kept));
    }
    return out;
}

QtRadioSpectrum::Measured QtRadioSpectrum::measuredBins(int size, int loOffsetHz, uint32_t sampleRate)
{
    if (size <= 0)
        return { 0, 0 };
    const int shift = shiftBins(loOffsetHz, size, sampleRate);
    // A shift of 192 with 4096 bins gives measured bins {0, 3904}.
    if (shift >= 0)
        return { 0, size - shift };
    return { -shift, size };
}

uint8_t QtRadioSpectrum::medianLevel(const char* bins, int size)
{
    if (size <= 0)
        return 0;
    std::array<int, 256> counts {};
    for (int i = 0; i < size; ++i)
        ++counts[uint8_t(bins[i])];
    // This picks the lower median: for 4 bins, half is 2; for 5 bins, half is 3.
    const int half = (size + 1) / 2;
    int seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += counts[size_t(level)];
        if (seen >= half)
            return uint8_t(level);
    }
    return 255;
}
