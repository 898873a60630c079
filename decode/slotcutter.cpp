#include "decode/slotcutter.h"

#include <algorithm>
#include <cmath>

SlotCutter::SlotCutter(int periodMs, int sampleRate)
    : periodMs(periodMs)
    , rate(sampleRate)
    , slotSamples(int(qint64(periodMs) * sampleRate / 1000))
{
    buffer.reserve(size_t(slotSamples));
}

void SlotCutter::reset()
{
    anchored = false;
    buffer.clear();
}

qint64 SlotCutter::slotOf(qint64 ms) const
{
    // Floor division: the epoch is long past, but a test clock need not be.
    return (ms >= 0 ? ms / periodMs : (ms - periodMs + 1) / periodMs) * periodMs;
}

void SlotCutter::startAt(qint64 firstMs, qint64 slotStart, bool isPartial)
{
    anchored = true;
    anchorMs = firstMs;
    counted = 0;
    slotStartMs = slotStart;
    partial = isPartial;
    buffer.clear();
}

void SlotCutter::add(const qint16* samples, int count, qint64 arrivalMs, Output& out)
{
    if (count <= 0)
        return;
    const qint64 firstMs = arrivalMs - qint64(count) * 1000 / rate;
    if (!anchored) {
        startAt(firstMs, slotOf(firstMs), firstMs != slotOf(firstMs));
        partialReason = QStringLiteral("it started before the audio did");
    } else {
        const qint64 expectedMs = anchorMs + counted * 1000 / rate;
        if (firstMs - expectedMs > GapMs) {
            // Samples were lost: the slot under way has a hole.
            const QString gap = QStringLiteral("it lost samples to a gap in the audio");
            const qint64 holed = slotStartMs;
            const QString reason = partial ? partialReason : gap;
            if (!reason.isEmpty())
                out.skipped.push_back({ holed, reason });
            startAt(firstMs, slotOf(firstMs), true);
            // Said once per slot.
            partialReason = slotStartMs == holed ? QString() : gap;
        } else if (firstMs < expectedMs) {
            // This block came quicker than the one the anchor was taken
            // from: the earlier samples were late, not the clock.
            anchorMs -= expectedMs - firstMs;
        }
    }
    for (int i = 0; i < count; ++i) {
        const qint64 ms = anchorMs + (counted + i) * 1000 / rate;
        if (ms >= slotStartMs + periodMs) {
            finish(out);
            slotStartMs = slotOf(ms);
            partial = false;
        }
        if (buffer.size() < size_t(slotSamples))
            buffer.push_back(samples[i]);
    }
    counted += count;
}

void SlotCutter::finish(Output& out)
{
    if (partial) {
        if (!partialReason.isEmpty())
            out.skipped.push_back({ slotStartMs, partialReason });
    } else {
        // A moved anchor can leave a sample or two short: silence fills it.
        buffer.resize(size_t(slotSamples), 0);
        out.complete.push_back({ slotStartMs, std::move(buffer) });
        buffer = {};
        buffer.reserve(size_t(slotSamples));
    }
    buffer.clear();
}
