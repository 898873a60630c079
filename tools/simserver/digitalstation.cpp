/*
 * Renders a cluster of 8-tone FSK signals above the dial without stored state. Every choice is
 * derived by hashing the seed with the signal, slot and symbol, so the same band time always gives
 * the same waveform: the signal's audio lane, whether it sends in a slot, each symbol's tone and
 * its level. render scales each signal by its own level and hands it to renderSignal. renderSignal
 * walks the block one slot and one symbol at a time, rebuilding the phase of all earlier symbols
 * so the tone never jumps in phase.
 */
#include "digitalstation.h"

#include "phaserotator.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double rampS = 0.01;
}

DigitalStation::DigitalStation(const QString& name, double dialHz, double powerDbm, int tones)
    : Station(name, dialHz, powerDbm, 0, 1)
    , toneCount(tones)
    , seed(static_cast<quint64>(dialHz))
{
}

double DigitalStation::signalOffset(int i) const
{
    // spread over the audio passband, each on its own 60 Hz lane
    const int lanes = 40;
    // The lane is 0 to 39, which puts the lowest tone between 300 and 2669 Hz; the top tone, 7 ×
    // 6.25 Hz higher, stays below 2713 Hz, inside the 3000 Hz high edge.
    const int lane = static_cast<int>(hash(seed, static_cast<quint64>(i), 11) % lanes);
    return 300 + lane * 60 + (i * 7) % 30;
}

bool DigitalStation::active(int signal, qint64 slot) const
{
    // C++ keeps the sign of %, so slot -3 gives -1, and adding 2 before the second % turns that
    // into 1; even signals send in even slots and odd signals in odd slots.
    if (((slot % 2) + 2) % 2 != signal % 2)
        return false;
    return unit(seed, static_cast<quint64>(signal), static_cast<quint64>(slot)) < 0.8;
}

int DigitalStation::tone(int signal, qint64 slot, int symbol) const
{
    // The hash is taken over seed plus signal rather than seed alone, and the result is a tone
    // number from 0 to 7.
    return static_cast<int>(
        hash(seed + static_cast<quint64>(signal), static_cast<quint64>(slot), static_cast<quint64>(symbol)) % 8);
}

void DigitalStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    for (int s = 0; s < toneCount; ++s) {
        // A unit value of 0 gives -12 dB and 1 gives +6 dB; at -12 dB the gain g is 10^(-0.6),
        // about 0.251.
        const double relDb = -12.0 + 18.0 * unit(seed, static_cast<quint64>(s), 3);
        const float g = static_cast<float>(std::pow(10.0, relDb / 20.0));
        renderSignal(out, n, t0, fs, offsetHz, a0 * g, a1 * g, s);
    }
}

void DigitalStation::renderSignal(
    Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1, int signal) const
{
    const double base = signalOffset(signal);
    // 79 symbols × 0.16 s is 12.64 s; starting 0.5 s into the slot, sending ends at 13.14 s,
    // leaving the rest of the 15 s slot silent.
    const double transmitS = symbols * symbolS;
    int i = 0;
    while (i < n) {
        const double t = t0 + i / fs;
        // floor rather than truncation keeps negative band times in the slot that really holds
        // them.
        const qint64 slot = static_cast<qint64>(std::floor(t / slotS));
        const double slotStart = slot * slotS;
        const double tau = t - slotStart - startS;
        const double slotEnd = slotStart + slotS;
        // samples up to the end of this slot
        const int slotEndSample = std::min(n, static_cast<int>(std::ceil((slotEnd - t0) * fs)));
        if (!active(signal, slot) || tau >= transmitS) {
            // max with i + 1 guarantees progress even if rounding puts the slot's end sample at or
            // before i.
            i = std::max(i + 1, slotEndSample);
            continue;
        }
        if (tau < 0) {
            // Before the transmission starts, skip straight to its first sample, or to the end of
            // the block if that comes first.
            const int startSample = static_cast<int>(std::ceil((slotStart + startS - t0) * fs));
            i = std::max(i + 1, std::min(n, startSample));
            continue;
        }
        // one symbol: a tone with the phase all earlier symbols left
        const int k = static_cast<int>(tau / symbolS);
        double cycles = 0;
        // Adds up the whole cycles of every earlier symbol; this is recomputed for each symbol, so
        // the cost grows with k.
        for (int j = 0; j < k; ++j)
            cycles += (base + tone(signal, slot, j) * toneSpacingHz) * symbolS;
        const double f = base + tone(signal, slot, k) * toneSpacingHz;
        cycles += f * (tau - k * symbolS);
        const double symbolEnd = slotStart + startS + (k + 1) * symbolS;
        // The run ends at this symbol's last sample or the block's end, and always covers at least
        // one sample.
        const int end = std::min(n, std::max(i + 1, static_cast<int>(std::ceil((symbolEnd - t0) * fs))));
        // The start phase adds the carrier offset's cycles at time t to the tone's accumulated
        // cycles; the step per sample is the sum of both frequencies.
        PhaseRotator rotator(offsetHz * t + cycles, (offsetHz + f) / fs);
        for (int m = i; m < end; ++m) {
            const double tt = t0 + m / fs - slotStart - startS;
            float env = 1.0f;
            // A raised-cosine ramp of rampS at each end of the transmission brings the amplitude
            // up from 0 and back down to 0 instead of stepping.
            if (tt < rampS)
                env = static_cast<float>(0.5 - 0.5 * std::cos(PhaseRotator::twoPi / 2 * std::max(0.0, tt) / rampS));
            else if (tt > transmitS - rampS)
                env = static_cast<float>(
                    0.5 - 0.5 * std::cos(PhaseRotator::twoPi / 2 * std::max(0.0, transmitS - tt) / rampS));
            // The amplitude moves linearly from a0 at sample 0 toward a1 across the block.
            out[m] += (a0 + (a1 - a0) * m / n) * env * rotator.next();
        }
        i = end;
    }
}
