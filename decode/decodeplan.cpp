#include "decode/decodeplan.h"

#include <vector>

#include "core/passband.h"

namespace {
// The sub-band's signals lie between dial + 200 and dial + 3000 Hz; its
// middle is what a receiver must hear.
constexpr int Middle = 1500;
} // namespace

const std::vector<qint64>& DecodePlan::dials(DecodeMode mode)
{
    static const std::vector<qint64> ft8 { 1840000, 3573000, 5357000, 7074000, 10136000, 14074000, 18100000, 21074000,
        24915000, 28074000, 50313000, 144174000 };
    static const std::vector<qint64> ft4 { 3575000, 7047500, 10140000, 14080000, 18104000, 21140000, 24919000, 28180000,
        50318000, 144170000 };
    // WSPR's sub-band is 200 Hz wide around dial + 1500 Hz.
    static const std::vector<qint64> wspr { 474200, 1836600, 3568600, 5287200, 7038600, 10138700, 14095600, 18104600,
        21094600, 24924600, 28124600, 50293000, 144489000 };
    switch (mode) {
    case DecodeMode::Ft8:
        return ft8;
    case DecodeMode::Ft4:
        return ft4;
    case DecodeMode::Wspr:
        return wspr;
    }
    return ft8;
}

bool DecodePlan::hears(DecodeMode mode, qint64 dialHz, int sideband, int low, int high)
{
    if (sideband != Mode::Usb)
        return false;
    for (const qint64 dial : dials(mode)) {
        const qint64 middle = dial + Middle - dialHz;
        if (middle >= low && middle <= high)
            return true;
    }
    return false;
}
