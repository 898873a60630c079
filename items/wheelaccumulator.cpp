#include "items/wheelaccumulator.h"

#include <QtGlobal>

int WheelAccumulator::add(int delta)
{
    if ((delta > 0 && remainder < 0) || (delta < 0 && remainder > 0))
        remainder = 0;
    // Summed wide: a delta near the int limit must not overflow.
    const qint64 sum = qint64(remainder) + delta;
    remainder = int(sum % NotchDelta);
    return int(sum / NotchDelta);
}
