#pragma once

#include <QString>
#include <complex>

using Complex = std::complex<float>;

enum class StationKind { Carrier, Morse, Voice, Am, Fm, Digital, File, Transmitted };

// One transmitter on the simulated band. A station's signal is a pure
// function of absolute time, so that any receiver, at any sample rate and
// centre frequency, hears the same transmission at the same moment.
class Station {
public:
    Station(const QString& name, double frequencyHz, double powerDbm, double fadeDepthDb, double fadePeriodS);
    virtual ~Station();

    const QString& name() const { return stationName; }
    // The carrier (or suppressed carrier, or dial) frequency.
    double frequency() const { return carrierHz; }
    // Received power with the carrier or key down, before fading.
    double powerDbm() const { return levelDbm; }
    virtual StationKind kind() const = 0;
    // Extent of the signal relative to frequency().
    virtual double lowEdge() const = 0;
    virtual double highEdge() const = 0;

    bool overlaps(double lowHz, double highHz) const;

    // Adds n samples at rate fs of the signal as seen from a receiver mixed
    // down from centreHz, starting at time t0 s, scaled by amplitude.
    void addTo(Complex* out, int n, double t0, double fs, double centreHz, float amplitude) const;

    // Slow fading as an amplitude factor between 10^(-depth/20) and 1.
    float fading(double t) const;

protected:
    // Adds the complex envelope times the carrier rotating at offsetHz; the
    // amplitude ramps linearly from a0 to a1 over the block.
    virtual void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const = 0;

    // Deterministic pseudo-random numbers from integer keys.
    static quint64 hash(quint64 a, quint64 b = 0, quint64 c = 0);
    static double unit(quint64 a, quint64 b = 0, quint64 c = 0);

private:
    QString stationName;
    double carrierHz;
    double levelDbm;
    double fadeDepthDb;
    double fadePeriod;
    double fadePhase;
};
