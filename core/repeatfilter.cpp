#include "core/repeatfilter.h"

RepeatFilter::RepeatFilter(qint64 intervalMs)
    : intervalMs(intervalMs)
{
}

bool RepeatFilter::admit(int source, int id, int value, qint64 nowMs)
{
    const QPair<int, int> key(source, id);
    const auto last = lastShown.constFind(key);
    if (last != lastShown.constEnd() && last->value == value && nowMs - last->atMs < intervalMs)
        return false;
    lastShown.insert(key, Shown { value, nowMs });
    return true;
}
