/*
 * Renders an AM station as a carrier rotated to its offset from the tuned centre, ramped from a0
 * toward a1, and scaled by 1 plus 0.7 times a steady tone or a melody.
 */
#include "amstation.h"

#include "phaserotator.h"

#include <cmath>

AmStation::AmStation(const QString& name, double frequencyHz, double powerDbm, double toneHz, bool melody,
    double fadeDepthDb, double fadePeriodS)
    : Station(name, frequencyHz, powerDbm, fadeDepthDb, fadePeriodS)
    , tone(toneHz)
    , melody(melody)
{
}

double AmStation::modulation(double t) const
{
    if (!melody)
        return std::cos(PhaseRotator::twoPi * PhaseRotator::fraction(tone * t));
    // a pentatonic tune over the tone as its root, two notes to the beat
    static constexpr double scale[] = { 1.0, 9.0 / 8, 5.0 / 4, 3.0 / 2, 5.0 / 3, 2.0 };
    // The note index counts 0.35 s steps: at t = 1.0 it is 2, so that note began at 0.7 s and dt
    // is 0.3.
    const qint64 note = static_cast<qint64>(std::floor(t / noteS));
    // note % 32 gives the note's place in a 32-note cycle of 11.2 s, which is hashed with the
    // frequency to pick one of the six steps.
    const double f = tone * scale[hash(static_cast<quint64>(frequency()), note % 32) % 6];
    const double dt = t - note * noteS;
    const double phase = PhaseRotator::twoPi * f * dt;
    // Each note decays to e^-3, about 5 %, of its starting level by the next note.
    const double decay = std::exp(-3.0 * dt / noteS);
    return decay * (0.75 * std::cos(phase) + 0.25 * std::cos(2 * phase));
}

void AmStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    PhaseRotator carrier(offsetHz * t0, offsetHz / fs);
    const float da = (a1 - a0) / n;
    for (int i = 0; i < n; ++i) {
        const float envelope = static_cast<float>(1.0 + modulationDepth * modulation(t0 + i / fs));
        out[i] += (a0 + da * i) * envelope * carrier.next();
    }
}
