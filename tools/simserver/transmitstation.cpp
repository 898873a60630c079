/*
 * Turns microphone blocks into a single-sideband envelope on the band's timeline. append runs each
 * sample through a 63-tap Hilbert filter and pairs the result with the input delayed by the
 * filter's middle, so both parts line up, and stores them by timeline index. render, reached
 * through Station::addTo for each receiver block, interpolates this envelope at every sample time
 * and mixes it to the receiver's offset. A rolling trim keeps two to three seconds of envelope.
 */
#include "transmitstation.h"

#include "phaserotator.h"

#include <cmath>

namespace {
// Keeps this much of the past for receivers asking for slightly older times.
constexpr int keptSamples = TransmitStation::sampleRate;
} // namespace

TransmitStation::TransmitStation(const QString& name, double frequencyHz, bool lowerSideband)
    : Station(name, frequencyHz, fullScaleDbm, 0, 1)
    , lower(lowerSideband)
{
    // Odd taps of 2 / (pi k), Blackman-windowed: a 90 degree shift from
    // about 150 Hz to 3850 Hz.
    const int middle = hilbertTaps / 2;
    for (int n = 0; n < hilbertTaps; ++n) {
        const int k = n - middle;
        // middle is 31. Taps at even k stay zero, as in the ideal Hilbert response.
        if (k % 2 == 0)
            continue;
        const double window = 0.42 - 0.5 * std::cos(PhaseRotator::twoPi * n / (hilbertTaps - 1))
            + 0.08 * std::cos(2 * PhaseRotator::twoPi * n / (hilbertTaps - 1));
        // twoPi / 2 is pi, so each tap is 2 / (pi k) times the window. k = 1 gives about 0.637
        // before windowing.
        taps[n] = static_cast<float>(2.0 / (PhaseRotator::twoPi / 2 * k) * window);
    }
}

void TransmitStation::append(const float* samples, int count, double now)
{
    // The next sample's place on the timeline; a late block starts anew.
    const double next = startTime + double(firstIndex + qint64(envelope.size())) / sampleRate;
    // next is the time the next sample would be radiated on the current timeline. On the first
    // block, or when that time has already passed, firstIndex moves past the old samples so
    // indices keep rising, and startTime is set so that index firstIndex falls at now + 0.06 s.
    // Example: firstIndex 16000 at now = 10 s gives startTime 10.06 - 2 = 8.06.
    if (!started || next < now) {
        started = true;
        firstIndex += qint64(envelope.size());
        envelope.clear();
        startTime = now + delayS - double(firstIndex) / sampleRate;
    }
    const int middle = hilbertTaps / 2;
    for (int i = 0; i < count; ++i) {
        history[historyPos] = samples[i];
        historyPos = (historyPos + 1) % hilbertTaps;
        // history[historyPos] is now the oldest sample.
        float quadrature = 0;
        // The newest sample sits just before historyPos, so n counts back in time from it.
        for (int n = 0; n < hilbertTaps; ++n)
            quadrature += taps[n] * history[(historyPos + hilbertTaps - 1 - n) % hilbertTaps];
        const float inPhase = history[(historyPos + hilbertTaps - 1 - middle) % hilbertTaps];
        // Negating the quadrature mirrors the spectrum, which puts the audio below the carrier for
        // the lower sideband.
        envelope.emplace_back(inPhase, lower ? -quadrature : quadrature);
    }
    received += count;
    // The trim starts above 24000 samples (3 s) and cuts back to 16000 (2 s), so the erase runs
    // about once a second rather than on every block.
    if (envelope.size() > size_t(3 * keptSamples)) {
        const size_t drop = envelope.size() - size_t(2 * keptSamples);
        envelope.erase(envelope.begin(), envelope.begin() + qint64(drop));
        firstIndex += qint64(drop);
    }
}

double TransmitStation::endTime() const
{
    return startTime + double(firstIndex + qint64(envelope.size())) / sampleRate;
}

Complex TransmitStation::envelopeAt(double t) const
{
    const double position = (t - startTime) * sampleRate - double(firstIndex);
    // Interpolation also reads k + 1, hence the size - 1 limit. Times outside the kept envelope
    // are silent.
    if (position < 0 || position >= double(envelope.size()) - 1)
        return Complex(0, 0);
    const auto k = static_cast<size_t>(position);
    const auto frac = static_cast<float>(position - double(k));
    return envelope[k] * (1.0f - frac) + envelope[k + 1] * frac;
}

void TransmitStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    // Before any audio has arrived there is no timeline, so nothing is added.
    if (!started)
        return;
    // Both the starting phase and the step scale with offsetHz, so consecutive blocks continue one
    // rotation.
    PhaseRotator carrier(offsetHz * t0, offsetHz / fs);
    const float da = (a1 - a0) / n;
    for (int i = 0; i < n; ++i) {
        const Complex c = carrier.next();
        const Complex e = envelopeAt(t0 + i / fs);
        // Silent samples are skipped and leave out unchanged.
        if (e != Complex(0, 0))
            out[i] += (a0 + da * i) * e * c;
    }
}
