/*
 * Throttles repeated readings per source and command id: admit lets a value through when it moved
 * by more than the id's step since the last one let through, or once intervalMs has passed since
 * then.
 */
#include "core/repeatfilter.h"

#include "core/commands.h"

RepeatFilter::RepeatFilter(qint64 intervalMs)
    : intervalMs(intervalMs)
{
}

RepeatFilter RepeatFilter::forCommandLines()
{
    RepeatFilter filter;
    filter.setStep(RSSI, SignalStrengthStep);
    return filter;
}

void RepeatFilter::setStep(int id, int step)
{
    steps.insert(id, step);
}

bool RepeatFilter::admit(int source, int id, int value, qint64 nowMs)
{
    const QPair<int, int> key(source, id);
    const auto last = lastShown.constFind(key);
    if (last != lastShown.constEnd()) {
        const qint64 change = qAbs(qint64(value) - qint64(last->value));
        // Ids without a step use 0, so only an unchanged value is held back; a rejected value
        // leaves the record as it was.
        if (change <= steps.value(id, 0) && nowMs - last->atMs < intervalMs)
            return false;
    }
    lastShown.insert(key, Shown { value, nowMs });
    return true;
}
