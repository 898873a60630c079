#pragma once

#include "station.h"

#include <array>
#include <vector>

// What a client transmits, radiated into the band: its microphone audio
// (8000 samples/s) as a single-sideband signal at the transmit frequency.
// The audio becomes its analytic signal (a Hilbert filter), so the upper
// sideband puts a 1000 Hz tone 1000 Hz above the frequency and the lower
// sideband 1000 Hz below it.
//
// Unlike the built-in stations the signal is not a function of time alone:
// it exists only as it arrives. Sample k is radiated at start + k / 8000 s
// (band time), start lying a short delay after the first block arrived, so
// that blocks arriving with some jitter still find their place. A block that
// comes after its place has passed (the client fell behind) starts a new
// timeline at the same delay; the receivers hear the gap.
class TransmitStation : public Station {
public:
    static constexpr int sampleRate = 8000;
    static constexpr double delayS = 0.06;
    // Full-scale audio is radiated at this power.
    static constexpr double fullScaleDbm = -50;
    static constexpr int hilbertTaps = 63;

    TransmitStation(const QString& name, double frequencyHz, bool lowerSideband);

    StationKind kind() const override { return StationKind::Transmitted; }
    double lowEdge() const override { return lower ? -3000 : 0; }
    double highEdge() const override { return lower ? 0 : 3000; }

    // Samples in -1..1 that arrived at band time now.
    void append(const float* samples, int count, double now);
    // Band time at which the last sample received so far is radiated.
    double endTime() const;

protected:
    void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const override;

private:
    Complex envelopeAt(double t) const;

    bool lower;
    double startTime = 0;
    bool started = false;
    // envelope[i] is sample firstIndex + i of the timeline.
    std::vector<Complex> envelope;
    qint64 firstIndex = 0;
    qint64 received = 0;
    std::array<float, hilbertTaps> history {};
    int historyPos = 0;
    std::array<float, hilbertTaps> taps {};
};
