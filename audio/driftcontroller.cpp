#include "audio/driftcontroller.h"

#include <algorithm>
#include <cmath>

DriftController::DriftController(double nominalRate)
    : nominal_(nominalRate)
    , clock_(nominalRate)
{
    reset();
}

void DriftController::reset()
{
    clock_.reset();
    started_ = false;
    clockKnownAt_ = -1;
    largestBlock_ = 0;
    safety_ = SafetySeconds;
    allowance_ = 0;
    wander_ = 0;
    primed_ = false;
    level_ = 0;
    ratio_ = 1;
    concealedSinceArrival_ = false;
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
    const double floor = std::max(MinAllowanceSeconds, 0.5 * largestBlock_ + 2.0 * largestBlock_ * largestBlock_);
    allowance_ = floor + std::max(allowance_ - floor, 0.0) * std::exp(-elapsed / AllowanceMemorySeconds);
    if (lateness < StallSeconds)
        allowance_ = std::max(allowance_, lateness);
    safety_ = SafetySeconds + (safety_ - SafetySeconds) * std::exp(-elapsed / SafetyMemorySeconds);
    wander_ *= std::exp(-elapsed / AllowanceMemorySeconds);
}

double DriftController::arrival(double seconds, int samples, double levelSeconds, bool playing)
{
    if (started_ && seconds - last_ > NewStreamSeconds) {
        // A new stream: the same server, most likely, so its clock is kept;
        // the queue and the phase start again.
        started_ = false;
        primed_ = false;
    }
    const double elapsed = started_ ? std::max(seconds - last_, 0.0) : 0.0;
    const double blockSeconds = samples / nominal_;
    if (!started_) {
        started_ = true;
        streamStart_ = seconds;
        clockKnownAt_ = clock_.valid() ? seconds : -1;
        largestBlock_ = 0;
        // Until lateness is measured: half a block, at least 50 ms.
        allowance_ = std::max({ allowance_, 0.05, 0.5 * blockSeconds });
    }
    last_ = seconds;
    largestBlock_ = std::max(largestBlock_, blockSeconds);
    clock_.arrival(seconds, samples);
    if (clockKnownAt_ < 0 && clock_.valid())
        clockKnownAt_ = seconds;

    const bool stall = clock_.segmentStarted();
    if (concealedSinceArrival_ && !stall)
        safety_ = std::min(safety_ + UnderrunStepSeconds, MaxSafetySeconds);
    concealedSinceArrival_ = false;
    const double lateness = clock_.lateness();
    updateAllowance(elapsed, lateness);

    // The level the queue would have had with the block on time. A stall's
    // first block and a burst being cut say nothing about it.
    const double onTime = levelSeconds + lateness;
    if (!playing || stall || levelSeconds > trimLevel()) {
        primed_ = false;
    } else if (!primed_) {
        primed_ = true;
        level_ = onTime;
    } else {
        level_ += (1.0 - std::exp(-elapsed / LevelSmoothingSeconds)) * (onTime - level_);
        if (phaseAge() > SettledSeconds)
            wander_ = std::max(wander_, safety_ + allowance_ - level_);
    }

    const double band = phase(YoungBand, SettledBand);
    const double offset = level_ - target();
    const double deadBand = phase(YoungDeadBand, SettledDeadBand);
    const double error = std::copysign(std::max(std::abs(offset) - deadBand, 0.0), offset);
    const double correction = primed_ ? std::clamp(-phase(YoungGain, SettledGain) * error, -band, band) : 0.0;
    const double wanted = clockRatio() * (1.0 + correction);
    // A block after a long gap (a busy machine's GUI thread) does not make up
    // the gap's share of the glide at once: the ratio moves at most its slew
    // in any second.
    const double step = phase(YoungSlew, SettledSlew) * std::min(elapsed, 0.25);
    ratio_ += std::clamp(wanted - ratio_, -step, step);
    return ratio_;
}
