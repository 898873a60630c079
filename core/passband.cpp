#include "core/passband.h"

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

std::optional<FilterSetting> filterForWidth(int mode, int width, int filterLow)
{
    switch (mode) {
    case Mode::Lsb:
    case Mode::Usb:
        return FilterSetting { FILTER_RX_HI, filterLow + width };
    case Mode::Cw:
        return FilterSetting { FILTER_RX_LO, width };
    case Mode::Dsb:
    case Mode::Fm:
    case Mode::Am:
        return FilterSetting { FILTER_RX_HI, width / 2 };
    default:
        return std::nullopt;
    }
}
