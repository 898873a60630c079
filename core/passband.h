#pragma once

// The receive modes and the rule that turns a mode and the two stored filter
// values (FILTER_RX_LO, FILTER_RX_HI) into the passband sent to the server
// and shaded on the spectrum. The stored values are positive distances from
// the carrier; the passband's edges are signed offsets from it:
//
//   LSB 300 3000  ->  -3000 .. -300       USB 300 3000  ->  300 .. 3000
//   AM  300 3000  ->  -3000 .. 3000       CW  500 3000  ->  -250 .. 250
//
// In CW the low value is the whole width, centred on the carrier.

#include "core/commands.h"

#include <optional>

// MODE values, as the label table's mode row numbers them (4 is unused).
namespace Mode {
enum Value : int {
    Lsb = 0,
    Usb = 1,
    Dsb = 2,
    Cw = 3,
    Fm = 5,
    Am = 6,
};
} // namespace Mode

struct Passband {
    int low = 0;
    int high = 0;

    int width() const { return high - low; }
};

// The passband of a mode; none for a mode value that names no mode.
std::optional<Passband> passbandOf(int mode, int filterLow, int filterHigh);

// One stored filter value to set: FILTER_RX_LO or FILTER_RX_HI, and its value.
struct FilterSetting {
    CommandId id = NONE;
    int value = 0;
};

// The rule the other way round: the filter value that gives a mode a passband
// of this width, keeping the other value (filterLow, where it matters). The
// width is only as exact as the rule allows: CW truncates to an even width,
// and the store may still clamp the value. None for an unknown mode.
std::optional<FilterSetting> filterForWidth(int mode, int width, int filterLow);
