#pragma once

#include <cmath>
#include <complex>

// A unit phasor advanced by a fixed angle per sample. Kept in double
// precision and renormalised now and then, so that long blocks at 192 kHz
// neither drift in amplitude nor in frequency.
class PhaseRotator {
public:
    PhaseRotator(double startCycles, double cyclesPerSample)
        : value(std::polar(1.0, twoPi * fraction(startCycles)))
        , step(std::polar(1.0, twoPi * fraction(cyclesPerSample)))
    {
    }

    std::complex<float> next()
    {
        const std::complex<float> out(static_cast<float>(value.real()), static_cast<float>(value.imag()));
        value *= step;
        if (++count == renormaliseEvery) {
            count = 0;
            value /= std::abs(value);
        }
        return out;
    }

    // The fractional part keeps the angle small, so that absolute times of
    // days still give exact phases.
    static double fraction(double cycles) { return cycles - std::floor(cycles); }

    static constexpr double twoPi = 6.283185307179586476925286766559;

private:
    static constexpr int renormaliseEvery = 512;
    std::complex<double> value;
    std::complex<double> step;
    int count = 0;
};
