#include "audio/captureclock.h"

#include <algorithm>

CaptureClock::CaptureClock(int nominalRate)
    : nominalRate(nominalRate > 0 ? nominalRate : 1)
{
}

void CaptureClock::reset()
{
    started = false;
    samples = 0;
    windowHasPoint = false;
    minima.clear();
    currentRatio = 1.0;
}

void CaptureClock::arrived(qint64 count, double t)
{
    if (!started) {
        started = true;
        firstTime = t;
        windowStart = t;
    }
    samples += count;
    // How late the block's last sample is against the nominal rate; it grows
    // with time when the card is slow and shrinks when it is fast.
    const double offset = (t - firstTime) - double(samples) / nominalRate;
    if (t - windowStart >= WindowSeconds) {
        closeWindow();
        windowStart = t;
    }
    if (!windowHasPoint || offset < windowMin.offset) {
        windowMin = { t - firstTime, offset };
        windowHasPoint = true;
    }
}

void CaptureClock::closeWindow()
{
    if (!windowHasPoint)
        return;
    minima.push_back(windowMin);
    windowHasPoint = false;
    if (int(minima.size()) > MaxWindows)
        minima.pop_front();
    if (int(minima.size()) < MinWindows)
        return;
    double meanT = 0;
    double meanOffset = 0;
    for (const Point& p : minima) {
        meanT += p.t;
        meanOffset += p.offset;
    }
    meanT /= double(minima.size());
    meanOffset /= double(minima.size());
    double sxy = 0;
    double sxx = 0;
    for (const Point& p : minima) {
        sxy += (p.t - meanT) * (p.offset - meanOffset);
        sxx += (p.t - meanT) * (p.t - meanT);
    }
    if (sxx <= 0)
        return;
    // offset = t (1 - actual / nominal): the slope gives the actual rate.
    const double slope = sxy / sxx;
    const double actualOverNominal = std::clamp(1.0 - slope, 1.0 - MaxDeviation, 1.0 + MaxDeviation);
    currentRatio = 1.0 / actualOverNominal;
}
