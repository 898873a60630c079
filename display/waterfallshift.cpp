#include "display/waterfallshift.h"

#include <climits>
#include <cmath>

int WaterfallShift::shift(int oldHz, int newHz, int fftSize, int sampleRate)
{
    if (sampleRate == 0)
        return 0;
    const double d = fftSize * (static_cast<double>(oldHz) - newHz) / sampleRate;
    const double whole = std::floor(d);
    const double r = d - whole + binRemainder;
    double bins = whole;
    if (r >= 1.0) {
        const double carry = std::floor(r);
        binRemainder = r - carry;
        bins = std::floor(d + carry);
    } else {
        binRemainder = r;
    }
    // A shift wider than any waterfall clears it all the same; keep the
    // conversion defined for absurd rates.
    if (bins > INT_MAX)
        return INT_MAX;
    if (bins < -INT_MAX)
        return -INT_MAX;
    return static_cast<int>(bins);
}
