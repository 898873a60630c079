#pragma once

#include "station.h"

// A double-sideband AM transmitter with its carrier, modulated either by a
// steady tone or by a simple repeating melody.
class AmStation : public Station {
public:
    AmStation(const QString& name, double frequencyHz, double powerDbm, double toneHz, bool melody,
        double fadeDepthDb = 5, double fadePeriodS = 29);

    StationKind kind() const override { return StationKind::Am; }
    double lowEdge() const override { return -4000; }
    double highEdge() const override { return 4000; }
    double toneHz() const { return tone; }

    static constexpr double modulationDepth = 0.7;
    static constexpr double noteS = 0.35;

protected:
    void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const override;

private:
    double modulation(double t) const;

    double tone;
    bool melody;
};
