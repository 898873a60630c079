/*
 * Turns the Morse element list into a keyed carrier. keyLevel maps any time onto one repeat of
 * text plus pause and gives a 0..1 envelope. render multiplies that envelope by a rotating phasor
 * at the station's offset and by an amplitude ramp, and adds the result into the caller's buffer.
 */
#include "morsestation.h"

#include "phaserotator.h"

#include <algorithm>
#include <cmath>

namespace {
// Rise and fall time of each key edge, 5 ms. The falling edge runs this long past the element's
// nominal end.
constexpr double edgeS = 0.005;
}

// The dit length comes from wpm: 20 wpm gives 1.2 / 20 = 0.06 s, and a wpm below 1 counts as 1.
// The period is the text's units in seconds plus the pause.
MorseStation::MorseStation(const QString& name, double frequencyHz, double powerDbm, const QString& text, double wpm,
    double pauseS, double fadeDepthDb, double fadePeriodS)
    : Station(name, frequencyHz, powerDbm, fadeDepthDb, fadePeriodS)
    , message(text)
    , code(text)
    , dit(1.2 / std::max(wpm, 1.0)) // PARIS timing: 50 units a word
    , period(code.lengthUnits() * dit + pauseS)
    , startOffset(unit(static_cast<quint64>(frequencyHz), 7) * period)
{
}

float MorseStation::keyLevel(double t) const
{
    if (code.elements().empty() || period <= 0)
        return 0.0f;
    // Adding the offset before the modulo shifts where this station is within its repeat. For
    // non-negative sums, fmod keeps the position in [0, period).
    const double position = std::fmod(t + startOffset, period);
    const double units = position / dit;
    const auto& elements = code.elements();
    // the last element starting at or before this position
    auto it = std::upper_bound(
        elements.begin(), elements.end(), units, [](double u, const MorseCode::Element& e) { return u < e.start; });
    if (it == elements.begin())
        return 0.0f;
    --it;
    const double start = it->start * dit;
    const double end = (it->start + it->length) * dit;
    if (position >= end + edgeS)
        return 0.0f;
    // This is a raised cosine: ramp(0) = 0, ramp(0.5) = 0.5, ramp(1) = 1. At 20 wpm a dah starting
    // at unit 4 spans 0.24 s to 0.42 s, so at 0.4225 s it is 2.5 ms into its fall and the level is
    // 0.5.
    auto ramp = [](double x) { return static_cast<float>(0.5 - 0.5 * std::cos(PhaseRotator::twoPi / 2 * x)); };
    if (position < start + edgeS)
        return ramp((position - start) / edgeS);
    if (position > end)
        return ramp(1.0 - (position - end) / edgeS);
    return 1.0f;
}

void MorseStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    PhaseRotator carrier(offsetHz * t0, offsetHz / fs);
    // The amplitude moves linearly from a0 by (a1 - a0) / n per sample. Samples with the key up
    // are left as they are in out.
    const float da = (a1 - a0) / n;
    for (int i = 0; i < n; ++i) {
        const Complex c = carrier.next();
        const float key = keyLevel(t0 + i / fs);
        if (key > 0.0f)
            out[i] += (a0 + da * i) * key * c;
    }
}
