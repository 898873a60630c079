#include "audio/driftcontroller.h"

#include <algorithm>
#include <cmath>

DriftController::DriftController(double nominalRate)
    : nominalRate(nominalRate)
    , clock(nominalRate)
{
    reset();
}

void DriftController::reset()
{
    clock.reset();
    started = false;
    clockKnownAt = -1;
    largestBlock = 0;
    safety = SafetySeconds;
    allowance = 0;
    wander = 0;
    primed = false;
    smoothed = 0;
    currentRatio = startRatio;
    concealedSinceArrival = false;
}

void DriftController::setStartRatio(double ratio)
{
    startRatio = ratio;
    if (!started && !clock.valid())
        currentRatio = ratio;
}

double DriftController::clockRatio() const
{
    if (!clock.valid())
        return startRatio;
    const double fitted = nominalRate / clock.rate();
    const double error = clock.rateError();
    if (error <= TrustedError)
        return fitted;
    // An early fit is noisy: it moves the pitch only once it says
    // something the start ratio does not.
    const double errors = std::abs(fitted / startRatio - 1) / error;
    const double weight = std::clamp((errors - SignificantErrors / 2) / (SignificantErrors / 2), 0.0, 1.0);
    return startRatio + weight * (fitted - startRatio);
}

// Geometric glide from the young to the settled value with the stream's age.
double DriftController::phase(double young, double settled) const
{
    const double age = phaseAge();
    const double w = std::clamp((age - YoungSeconds) / (SettledSeconds - YoungSeconds), 0.0, 1.0);
    return young * std::pow(settled / young, w);
}

void DriftController::updateAllowance(double elapsed, double lateness)
{
    // Large blocks come from a server that sends at its own cadence, and
    // such servers' clocks wander (a real one by ±0.3 % within a minute,
    // faster than the ratio may follow): half a block stays in hand whatever
    // the lateness says, a whole one with 250 ms blocks.
    const double floor = std::max(MinAllowanceSeconds, 0.5 * largestBlock + 2.0 * largestBlock * largestBlock);
    allowance = floor + std::max(allowance - floor, 0.0) * std::exp(-elapsed / AllowanceMemorySeconds);
    if (lateness < StallSeconds)
        allowance = std::max(allowance, lateness);
    safety = SafetySeconds + (safety - SafetySeconds) * std::exp(-elapsed / SafetyMemorySeconds);
    wander *= std::exp(-elapsed / AllowanceMemorySeconds);
}

double DriftController::arrival(double seconds, int samples, double levelSeconds, bool playing)
{
    if (started && seconds - lastArrival > NewStreamSeconds) {
        // A new stream: the same server, most likely, so its clock is kept;
        // the queue and the phase start again.
        started = false;
        primed = false;
    }
    const double elapsed = started ? std::max(seconds - lastArrival, 0.0) : 0.0;
    const double blockSeconds = samples / nominalRate;
    if (!started) {
        started = true;
        streamStart = seconds;
        clockKnownAt = clock.valid() ? seconds : -1;
        largestBlock = 0;
        // Until lateness is measured: half a block, at least 50 ms.
        allowance = std::max({ allowance, 0.05, 0.5 * blockSeconds });
    }
    lastArrival = seconds;
    largestBlock = std::max(largestBlock, blockSeconds);
    clock.arrival(seconds, samples);
    if (clockKnownAt < 0 && clock.valid())
        clockKnownAt = seconds;

    const bool stall = clock.segmentStarted();
    if (concealedSinceArrival && !stall)
        safety = std::min(safety + UnderrunStepSeconds, MaxSafetySeconds);
    concealedSinceArrival = false;
    const double lateness = clock.lateness();
    updateAllowance(elapsed, lateness);

    // The level the queue would have had with the block on time. A stall's
    // first block and a burst being cut say nothing about it.
    const double onTime = levelSeconds + lateness;
    if (!playing || stall || levelSeconds > trimLevel()) {
        primed = false;
    } else if (!primed) {
        primed = true;
        smoothed = onTime;
    } else {
        smoothed += (1.0 - std::exp(-elapsed / LevelSmoothingSeconds)) * (onTime - smoothed);
        if (phaseAge() > SettledSeconds)
            wander = std::max(wander, safety + allowance - smoothed);
    }

    const double band = phase(YoungBand, SettledBand);
    const double offset = smoothed - target();
    const double deadBand = phase(YoungDeadBand, SettledDeadBand);
    const double error = std::copysign(std::max(std::abs(offset) - deadBand, 0.0), offset);
    const double correction = primed ? std::clamp(-phase(YoungGain, SettledGain) * error, -band, band) : 0.0;
    const double wanted = clockRatio() * (1.0 + correction);
    // A block after a long gap (a busy machine's GUI thread) does not make up
    // the gap's share of the glide at once: the ratio moves at most its slew
    // in any second.
    const double step = phase(YoungSlew, SettledSlew) * std::min(elapsed, 0.25);
    currentRatio += std::clamp(wanted - currentRatio, -step, step);
    return currentRatio;
}
