#pragma once

#include "station.h"

#include <complex>
#include <vector>

// A single-sideband transmission of a recorded audio file, looped: the
// audio appears above (upper sideband) or below (lower) the dial frequency,
// as a transceiver in USB or LSB sends it. Sample 0 of the file plays at
// every multiple of loopS of band time, and the rest of a loop longer than
// the file is silent; so a 15 s FT8 recording on a 15 s loop starts with
// every slot when band time 0 lies on a slot boundary.
//
// The file is turned once, at construction, into its analytic signal (its
// spectrum's positive half) on a table at tableRate, by one FFT over the
// whole file, which also converts any file rate; rendering interpolates the
// table linearly. Power is the file's mean power: the powerDbm given is that
// of the file's RMS level, whatever its absolute level.
class FileStation : public Station {
public:
    enum class Sideband { Lower, Upper };

    static constexpr int tableRate = 24000;
    static constexpr double maxSeconds = 600;

    // samples (-1..1) at rate; loopS 0 loops the file's own length.
    FileStation(const QString& name, double dialHz, double powerDbm, Sideband sideband,
        const std::vector<float>& samples, int rate, double loopS = 0);

    StationKind kind() const override { return StationKind::File; }
    double lowEdge() const override { return side == Sideband::Lower ? -tableRate / 2.0 : 0; }
    double highEdge() const override { return side == Sideband::Lower ? 0 : tableRate / 2.0; }
    Sideband sideband() const { return side; }
    // Length of one loop, s.
    double loopSeconds() const { return loopLength; }
    // Length of the file, s.
    double fileSeconds() const { return static_cast<double>(spectrumTable.size()) / tableRate; }

    // The smallest whole number of periods that holds seconds (at least one).
    static double loopOver(double seconds, double period);

protected:
    void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const override;

private:
    std::complex<float> at(double seconds) const;

    Sideband side;
    std::vector<std::complex<float>> spectrumTable;
    double loopLength;
};
