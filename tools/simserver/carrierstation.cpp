/*
 * Renders a plain carrier: a rotator started at offsetHz·t0 and stepping offsetHz/fs per sample,
 * times an amplitude ramped linearly from a0 toward a1.
 */
#include "carrierstation.h"

#include "phaserotator.h"

CarrierStation::CarrierStation(
    const QString& name, double frequencyHz, double powerDbm, double fadeDepthDb, double fadePeriodS)
    : Station(name, frequencyHz, powerDbm, fadeDepthDb, fadePeriodS)
{
}

void CarrierStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    PhaseRotator carrier(offsetHz * t0, offsetHz / fs);
    const float da = (a1 - a0) / n;
    for (int i = 0; i < n; ++i)
        out[i] += (a0 + da * i) * carrier.next();
}
