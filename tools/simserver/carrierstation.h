#pragma once

#include "station.h"

// An unmodulated carrier, such as a spurious signal or a tuning reference.
class CarrierStation : public Station {
public:
    CarrierStation(
        const QString& name, double frequencyHz, double powerDbm, double fadeDepthDb = 0, double fadePeriodS = 20);

    StationKind kind() const override { return StationKind::Carrier; }
    double lowEdge() const override { return -10; }
    double highEdge() const override { return 10; }

protected:
    void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const override;
};
