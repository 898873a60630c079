/*
 * Declares an FM station modulated by one tone, with a given peak deviation, that fades by default
 * 4 dB over 31 s.
 */
#pragma once

#include "station.h"

// A narrow-band FM transmitter modulated by a steady tone.
class FmStation : public Station {
public:
    FmStation(const QString& name, double frequencyHz, double powerDbm, double toneHz, double deviationHz,
        double fadeDepthDb = 4, double fadePeriodS = 31);

    StationKind kind() const override { return StationKind::Fm; }
    // The occupied band is deviation plus twice the tone on each side: 2500 Hz of deviation and a
    // 1000 Hz tone span ±4500 Hz.
    double lowEdge() const override { return -(deviation + 2 * tone); }
    double highEdge() const override { return deviation + 2 * tone; }
    double toneHz() const { return tone; }

protected:
    void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const override;

private:
    // Modulating tone frequency, Hz.
    double tone;
    // Peak frequency deviation, Hz.
    double deviation;
};
