#include "audio/driftcontroller.h"

#include <algorithm>
#include <cmath>

DriftController::DriftController(double targetSeconds)
    : targetLevel(targetSeconds)
{
}

void DriftController::reset()
{
    smoothed = 0;
    primed = false;
    integralTerm = 0;
    currentRatio = 1;
}

double DriftController::update(double levelSeconds, double elapsedSeconds)
{
    // Blocks released together by a burst arrive without time in between:
    // their rising levels are the burst itself, not the clocks.
    if (!(elapsedSeconds > 0))
        return currentRatio;
    if (elapsedSeconds > StallSeconds) {
        primed = false;
        return currentRatio;
    }
    if (!primed) {
        primed = true;
        smoothed = levelSeconds;
        return currentRatio;
    }
    const double weight = 1.0 - std::exp(-elapsedSeconds / SmoothingSeconds);
    smoothed += weight * (levelSeconds - smoothed);

    const double offset = smoothed - targetLevel;
    const double error = std::copysign(std::max(std::abs(offset) - DeadBandSeconds, 0.0), offset);
    const double integral
        = std::clamp(integralTerm + IntegralGain * error * elapsedSeconds, -MaxDeviation, MaxDeviation);
    const double unbounded = 1.0 - (ProportionalGain * error + integral);
    const double wanted = std::clamp(unbounded, 1.0 - MaxDeviation, 1.0 + MaxDeviation);
    const double step = MaxSlewPerSecond * elapsedSeconds;
    const bool gliding = std::abs(wanted - currentRatio) > step;
    const bool bounded = wanted != unbounded;
    if (!gliding && !bounded)
        integralTerm = integral;
    currentRatio += std::clamp(wanted - currentRatio, -step, step);
    return currentRatio;
}
