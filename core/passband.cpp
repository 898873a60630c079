/*
 * Implements the header's mode rule in both directions: passbandOf turns the two stored filter
 * distances into signed edges around the carrier, and filterForWidth picks which stored value to
 * change, and to what, so that the same rule yields a requested width.
 */
#include "core/passband.h"

#include <algorithm>
#include <cstdint>
#include <limits>

std::optional<Passband> passbandOf(int mode, int filterLow, int filterHigh)
{
    switch (mode) {
    case Mode::Lsb:
        return Passband { -filterHigh, -filterLow };
    case Mode::Usb:
        return Passband { filterLow, filterHigh };
    case Mode::Dsb:
    case Mode::Fm:
    case Mode::Am:
        return Passband { -filterHigh, filterHigh };
    case Mode::Cw:
        return Passband { -(filterLow / 2), filterLow / 2 };
    default:
        return std::nullopt;
    }
}

namespace {
int saturatedSum(int a, int b)
{
    // Adds in 64 bits and clamps to the int range: 300 plus INT_MAX gives INT_MAX instead of
    // wrapping to a negative value.
    const int64_t sum = int64_t(a) + b;
    return int(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

std::optional<FilterSetting> filterForWidth(int mode, int width, int filterLow)
{
    switch (mode) {
    case Mode::Lsb:
    case Mode::Usb:
        // Rig control passes any width a program sends; the sum saturates
        // rather than overflows, and the store clamps it like any other.
        return FilterSetting { FILTER_RX_HI, saturatedSum(filterLow, width) };
    case Mode::Cw:
        return FilterSetting { FILTER_RX_LO, width };
    case Mode::Dsb:
    case Mode::Fm:
    case Mode::Am:
        // passbandOf spans -high to high for these modes, twice the stored value, so half the
        // width is stored: 5001 gives 2500, a 5000 Hz band.
        return FilterSetting { FILTER_RX_HI, width / 2 };
    default:
        return std::nullopt;
    }
}
