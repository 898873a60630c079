/*
 * Moves a frequency onto the step grid in 64-bit arithmetic and clamps the result to int. With
 * step 100: stepUp(1250) gives 1300, stepDown(1250) gives 1200, and stepDown(1200) gives 1100.
 */
#include "display/tuningstep.h"

#include <climits>

namespace {
int clampToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
} // namespace

int stepUp(int frequency, int step)
{
    if (step <= 0)
        return frequency;
    const long long g = static_cast<long long>(frequency) + step;
    return clampToInt(g - g % step);
}

int stepDown(int frequency, int step)
{
    if (step <= 0)
        return frequency;
    if (frequency % step != 0)
        return frequency - frequency % step;
    const long long g = static_cast<long long>(frequency) - step;
    return clampToInt(g - g % step);
}
