/*
 * Base of every simulated signal. addTo turns the level in dBm into an amplitude, evaluates fading
 * at the start and end of the block, and hands that ramp and the carrier's offset from the
 * receiver centre to the subclass's render. hash and unit give repeatable pseudo-random values
 * keyed by integers, so every receiver and every run sees the same values.
 */
#include "station.h"

#include "phaserotator.h"

#include <cmath>

// A non-positive fade period falls back to 1 s, so fading never divides by zero. The fade phase
// comes from the frequency, so stations fade out of step with each other but identically on every
// run.
Station::Station(const QString& name, double frequencyHz, double powerDbm, double fadeDepthDb, double fadePeriodS)
    : stationName(name)
    , carrierHz(frequencyHz)
    , levelDbm(powerDbm)
    , fadeDepthDb(fadeDepthDb)
    , fadePeriod(fadePeriodS > 0 ? fadePeriodS : 1.0)
    , fadePhase(unit(static_cast<quint64>(frequencyHz)) * PhaseRotator::twoPi)
{
}

Station::~Station() = default;

bool Station::overlaps(double lowHz, double highHz) const
{
    return carrierHz + highEdge() >= lowHz && carrierHz + lowEdge() <= highHz;
}

void Station::addTo(Complex* out, int n, double t0, double fs, double centreHz, float amplitude) const
{
    if (n <= 0)
        return;
    // Example: -50 dBm gives an amplitude of 10^(-2.5), about 0.00316, before the caller's scale.
    const float scale = amplitude * static_cast<float>(std::pow(10.0, levelDbm / 20.0));
    const float a0 = scale * fading(t0);
    // Fading is sampled only at the block's two ends and ramped linearly between them, which holds
    // as long as fading is slow next to a block.
    const float a1 = scale * fading(t0 + n / fs);
    render(out, n, t0, fs, carrierHz - centreHz, a0, a1);
}

float Station::fading(double t) const
{
    if (fadeDepthDb <= 0)
        return 1.0f;
    // Two incommensurate periods so the pattern does not visibly repeat.
    const double w = PhaseRotator::twoPi / fadePeriod;
    const double s = 0.6 * std::sin(w * t + fadePhase) + 0.4 * std::sin(w * 2.71 * t + 2 * fadePhase);
    // s spans -1..1, so depth spans 0..fadeDepthDb. With 20 dB depth and s = -1 the factor is
    // 10^(-1) = 0.1.
    const double depth = fadeDepthDb * (0.5 - 0.5 * s);
    return static_cast<float>(std::pow(10.0, -depth / 20.0));
}

quint64 Station::hash(quint64 a, quint64 b, quint64 c)
{
    // splitmix64 over the three keys
    quint64 x = a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL) * 0xBF58476D1CE4E5B9ULL
        ^ (c + 0x85157AF5ULL) * 0x94D049BB133111EBULL;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

double Station::unit(quint64 a, quint64 b, quint64 c)
{
    // Keeping the top 53 bits and dividing by 2^53 gives a double in [0, 1) with every value
    // exactly representable.
    return static_cast<double>(hash(a, b, c) >> 11) / static_cast<double>(1ULL << 53);
}
