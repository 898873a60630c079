#include "transmitstation.h"

#include "phaserotator.h"

#include <cmath>

namespace {
// Keeps this much of the past for receivers asking for slightly older times.
constexpr int keptSamples = TransmitStation::sampleRate;
} // namespace

TransmitStation::TransmitStation(const QString& name, double frequencyHz, bool lowerSideband)
    : Station(name, frequencyHz, fullScaleDbm, 0, 1)
    , lower_(lowerSideband)
{
    // Odd taps of 2 / (pi k), Blackman-windowed: a 90 degree shift from
    // about 150 Hz to 3850 Hz.
    const int middle = hilbertTaps / 2;
    for (int n = 0; n < hilbertTaps; ++n) {
        const int k = n - middle;
        if (k % 2 == 0)
            continue;
        const double window = 0.42 - 0.5 * std::cos(PhaseRotator::twoPi * n / (hilbertTaps - 1))
            + 0.08 * std::cos(2 * PhaseRotator::twoPi * n / (hilbertTaps - 1));
        taps_[n] = static_cast<float>(2.0 / (PhaseRotator::twoPi / 2 * k) * window);
    }
}

void TransmitStation::append(const float* samples, int count, double now)
{
    // The next sample's place on the timeline; a late block starts anew.
    const double next = start_ + double(firstIndex_ + qint64(envelope_.size())) / sampleRate;
    if (!started_ || next < now) {
        started_ = true;
        firstIndex_ += qint64(envelope_.size());
        envelope_.clear();
        start_ = now + delayS - double(firstIndex_) / sampleRate;
    }
    const int middle = hilbertTaps / 2;
    for (int i = 0; i < count; ++i) {
        history_[historyPos_] = samples[i];
        historyPos_ = (historyPos_ + 1) % hilbertTaps;
        // history_[historyPos_] is now the oldest sample.
        float quadrature = 0;
        for (int n = 0; n < hilbertTaps; ++n)
            quadrature += taps_[n] * history_[(historyPos_ + hilbertTaps - 1 - n) % hilbertTaps];
        const float inPhase = history_[(historyPos_ + hilbertTaps - 1 - middle) % hilbertTaps];
        envelope_.emplace_back(inPhase, lower_ ? -quadrature : quadrature);
    }
    received_ += count;
    if (envelope_.size() > size_t(3 * keptSamples)) {
        const size_t drop = envelope_.size() - size_t(2 * keptSamples);
        envelope_.erase(envelope_.begin(), envelope_.begin() + qint64(drop));
        firstIndex_ += qint64(drop);
    }
}

double TransmitStation::endTime() const
{
    return start_ + double(firstIndex_ + qint64(envelope_.size())) / sampleRate;
}

Complex TransmitStation::envelopeAt(double t) const
{
    const double position = (t - start_) * sampleRate - double(firstIndex_);
    if (position < 0 || position >= double(envelope_.size()) - 1)
        return Complex(0, 0);
    const auto k = static_cast<size_t>(position);
    const auto frac = static_cast<float>(position - double(k));
    return envelope_[k] * (1.0f - frac) + envelope_[k + 1] * frac;
}

void TransmitStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    if (!started_)
        return;
    PhaseRotator carrier(offsetHz * t0, offsetHz / fs);
    const float da = (a1 - a0) / n;
    for (int i = 0; i < n; ++i) {
        const Complex c = carrier.next();
        const Complex e = envelopeAt(t0 + i / fs);
        if (e != Complex(0, 0))
            out[i] += (a0 + da * i) * e * c;
    }
}
