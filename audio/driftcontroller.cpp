#include "audio/driftcontroller.h"

#include <algorithm>
#include <cmath>

DriftController::DriftController(double targetSeconds)
    : target_(targetSeconds)
{
}

void DriftController::reset()
{
    smoothed_ = 0;
    primed_ = false;
    integral_ = 0;
    ratio_ = 1;
}

double DriftController::update(double levelSeconds, double elapsedSeconds)
{
    // Blocks released together by a burst arrive without time in between:
    // their rising levels are the burst itself, not the clocks.
    if (!(elapsedSeconds > 0))
        return ratio_;
    if (elapsedSeconds > StallSeconds) {
        primed_ = false;
        return ratio_;
    }
    if (!primed_) {
        primed_ = true;
        smoothed_ = levelSeconds;
        return ratio_;
    }
    const double weight = 1.0 - std::exp(-elapsedSeconds / SmoothingSeconds);
    smoothed_ += weight * (levelSeconds - smoothed_);

    const double offset = smoothed_ - target_;
    const double error = std::copysign(std::max(std::abs(offset) - DeadBandSeconds, 0.0), offset);
    const double integral = std::clamp(integral_ + IntegralGain * error * elapsedSeconds, -MaxDeviation, MaxDeviation);
    const double unbounded = 1.0 - (ProportionalGain * error + integral);
    const double wanted = std::clamp(unbounded, 1.0 - MaxDeviation, 1.0 + MaxDeviation);
    const double step = MaxSlewPerSecond * elapsedSeconds;
    const bool gliding = std::abs(wanted - ratio_) > step;
    const bool bounded = wanted != unbounded;
    if (!gliding && !bounded)
        integral_ = integral;
    ratio_ += std::clamp(wanted - ratio_, -step, step);
    return ratio_;
}
