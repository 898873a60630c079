/*
 * Generates narrow-band FM with a sine tone. The phase deviation is index·sin(2π·tone·t), applied
 * as a unit complex value, then shifted to offsetHz by a PhaseRotator carrier and scaled by an
 * amplitude ramp.
 */
#include "fmstation.h"

#include "phaserotator.h"

#include <cmath>

FmStation::FmStation(const QString& name, double frequencyHz, double powerDbm, double toneHz, double deviationHz,
    double fadeDepthDb, double fadePeriodS)
    : Station(name, frequencyHz, powerDbm, fadeDepthDb, fadePeriodS)
    , tone(toneHz)
    , deviation(deviationHz)
{
}

void FmStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    PhaseRotator carrier(offsetHz * t0, offsetHz / fs);
    const float da = (a1 - a0) / n;
    // The modulation index is in radians: 2500 Hz deviation over a 1000 Hz tone gives 2.5.
    const double index = deviation / tone;
    for (int i = 0; i < n; ++i) {
        const double t = t0 + i / fs;
        const double phase = index * std::sin(PhaseRotator::twoPi * PhaseRotator::fraction(tone * t));
        const Complex m(static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase)));
        // The amplitude moves linearly from a0 toward a1 across the block.
        out[i] += (a0 + da * i) * m * carrier.next();
    }
}
