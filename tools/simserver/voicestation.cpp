/*
 * Synthesises a single-sideband voice from a per-syllable recipe. syllable() derives one
 * syllable's voicing, pitch, glide and normalised harmonic weights from the station seed and the
 * syllable index alone. render() walks the block's sample times and recomputes the syllable only
 * when a time crosses into a new one. Each sample sums the harmonics, shapes them with a
 * squared-sine envelope, scales by the ramped amplitude and mixes onto the offset carrier. Since a
 * syllable depends only on seed and index, how a stretch of time is split across render() calls
 * does not change which syllables it holds.
 */
#include "voicestation.h"

#include "phaserotator.h"

#include <cmath>

VoiceStation::VoiceStation(const QString& name, double frequencyHz, double powerDbm, Sideband sideband, double pitchHz,
    double fadeDepthDb, double fadePeriodS)
    : Station(name, frequencyHz, powerDbm, fadeDepthDb, fadePeriodS)
    , side(sideband)
    , pitch(pitchHz)
    , seed(static_cast<quint64>(frequencyHz))
{
}

VoiceStation::Syllable VoiceStation::syllable(qint64 index) const
{
    Syllable s {};
    s.start = index * syllableS;
    // The double modulo keeps the position in 0..17 for negative indices too: index -1 gives ((-1
    // % 18) + 18) % 18 = 17.
    const qint64 inPhrase = ((index % syllablesPerPhrase) + syllablesPerPhrase) % syllablesPerPhrase;
    // The last pauseSyllables positions of each phrase (13 to 17) are always silent.
    s.voiced = inPhrase < syllablesPerPhrase - pauseSyllables && unit(seed, index, 1) < 0.85;
    if (!s.voiced)
        return s;
    s.pitch = pitch * (0.85 + 0.3 * unit(seed, index, 2));
    s.glide = -0.4 + 0.6 * unit(seed, index, 3);
    const double f1 = 300 + 500 * unit(seed, index, 4);
    const double f2 = 900 + 1400 * unit(seed, index, 5);
    double sum = 0;
    s.harmonics = 0;
    for (int h = 1; h <= maxHarmonics; ++h) {
        const double f = h * s.pitch;
        // Harmonics above 2800 Hz are dropped: with a pitch of 150 Hz, harmonic 18 (2700 Hz) is
        // kept and harmonic 19 (2850 Hz) ends the loop, leaving 18.
        if (f > 2800)
            break;
        double w = 0;
        // Harmonics below 200 Hz keep a zero weight but still count towards s.harmonics.
        if (f >= 200) {
            const double d1 = (f - f1) / 160;
            const double d2 = (f - f2) / 220;
            w = std::exp(-d1 * d1) + 0.6 * std::exp(-d2 * d2) + 0.08;
        }
        s.weights[h - 1] = static_cast<float>(w);
        sum += w * w;
        s.harmonics = h;
    }
    // Scales the weights so their squares sum to 1; when every kept harmonic is below 200 Hz the
    // sum is 0 and the syllable renders as silence.
    const float norm = sum > 0 ? static_cast<float>(1.0 / std::sqrt(sum)) : 0.0f;
    for (int h = 0; h < s.harmonics; ++h)
        s.weights[h] *= norm;
    return s;
}

void VoiceStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    PhaseRotator carrier(offsetHz * t0, offsetHz / fs);
    const float da = (a1 - a0) / n;
    const double direction = side == Sideband::Upper ? 1.0 : -1.0;
    // The syllable in force at the block's first sample; the loop below replaces it only when the
    // floor of t / syllableS changes.
    qint64 current = static_cast<qint64>(std::floor(t0 / syllableS));
    Syllable s = syllable(current);
    for (int i = 0; i < n; ++i) {
        const Complex c = carrier.next();
        const double t = t0 + i / fs;
        const qint64 index = static_cast<qint64>(std::floor(t / syllableS));
        if (index != current) {
            current = index;
            s = syllable(current);
        }
        if (!s.voiced)
            continue;
        const double dt = t - s.start;
        // a smooth syllable envelope, silent at both ends
        const double env = std::sin(PhaseRotator::twoPi / 2 * dt / syllableS);
        // The phase is the integral of an instantaneous pitch of s.pitch * (1 + glide * dt), so
        // the pitch moves steadily across the syllable.
        const double phase = PhaseRotator::twoPi * s.pitch * (dt + 0.5 * s.glide * dt * dt);
        // Negating the imaginary part for the lower sideband puts every harmonic at negative
        // frequency.
        const Complex step(static_cast<float>(std::cos(phase)), static_cast<float>(direction * std::sin(phase)));
        Complex harmonic = step;
        Complex sum(0, 0);
        for (int h = 0; h < s.harmonics; ++h) {
            sum += s.weights[h] * harmonic;
            // harmonic holds step to the power h + 2 here, so each harmonic costs one complex
            // multiply instead of a cos and sin.
            harmonic *= step;
        }
        // Adds rather than stores, so stations can be summed into one buffer; the amplitude ramps
        // linearly from a0 at i = 0 towards a1.
        out[i] += (a0 + da * i) * static_cast<float>(env * env) * sum * c;
    }
}
