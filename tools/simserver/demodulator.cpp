#include "demodulator.h"

#include "phaserotator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <liquid/liquid.h>

namespace {
constexpr int filterTaps = 255;
constexpr int agcChunk = 32;
// The AGC loop holds the average level at 1; the output is scaled down from
// there so speech peaks mostly fit, and the limiter keeps the rest under the
// peak limit.
constexpr float agcScale = 0.2f;
constexpr float agcPeakLimit = 0.8f;
constexpr int limiterWindow = 48;
// The AGC brings the strongest signals to full level but never lifts the
// passband by more than this, so an empty band stays a quiet hiss.
constexpr float maxAgcGain = 3.0e4f;
// Fixed gain: an S9 signal (-73 dBm) plays at the AGC's average level.
constexpr float fixedGain = 4467.0f;
} // namespace

struct Demodulator::Liquid {
    firfilt_cccf filter = nullptr;
    agc_crcf agc = nullptr;
    freqdem fm = nullptr;
    iirfilt_rrrf dcBlock = nullptr;
    firdecim_rrrf decimator = nullptr;
};

Demodulator::Demodulator()
    : dsp(new Liquid)
{
    dsp->agc = agc_crcf_create();
    dsp->fm = freqdem_create(static_cast<float>(fmDeviationHz / inputRate));
    dsp->dcBlock = iirfilt_rrrf_create_dc_blocker(0.002f);
    dsp->decimator = firdecim_rrrf_create_kaiser(decimation, 16, 60.0f);
    // the Kaiser design passes DC with a gain of the decimation factor
    firdecim_rrrf_set_scale(dsp->decimator, 1.0f / decimation);
    rebuildFilter();
    setAgc(agc);
}

Demodulator::~Demodulator()
{
    firfilt_cccf_destroy(dsp->filter);
    agc_crcf_destroy(dsp->agc);
    freqdem_destroy(dsp->fm);
    iirfilt_rrrf_destroy(dsp->dcBlock);
    firdecim_rrrf_destroy(dsp->decimator);
    delete dsp;
}

void Demodulator::setMode(int mode)
{
    demodMode = std::clamp(mode, 0, static_cast<int>(Drm));
}

void Demodulator::setFilter(int lowHz, int highHz)
{
    const int limit = inputRate / 2 - 100;
    lowHz = std::clamp(lowHz, -limit, limit);
    highHz = std::clamp(highHz, -limit, limit);
    if (lowHz > highHz)
        std::swap(lowHz, highHz);
    if (highHz - lowHz < 50)
        highHz = lowHz + 50;
    if (lowHz == low && highHz == high)
        return;
    low = lowHz;
    high = highHz;
    rebuildFilter();
}

void Demodulator::rebuildFilter()
{
    // a Kaiser low-pass of half the passband width moved to its centre
    float prototype[filterTaps];
    const float cutoff = static_cast<float>(high - low) / 2.0f / inputRate;
    liquid_firdes_kaiser(filterTaps, std::clamp(cutoff, 0.001f, 0.499f), 60.0f, 0.0f, prototype);
    float sum = 0;
    for (float h : prototype)
        sum += h;
    const double centre = (low + high) / 2.0 / inputRate;
    std::complex<float> taps[filterTaps];
    for (int i = 0; i < filterTaps; ++i) {
        const double phase = PhaseRotator::twoPi * centre * (i - (filterTaps - 1) / 2);
        taps[i] = std::polar(prototype[i] / sum, static_cast<float>(phase));
    }
    if (dsp->filter)
        firfilt_cccf_destroy(dsp->filter);
    dsp->filter = firfilt_cccf_create(taps, filterTaps);
}

void Demodulator::setAgc(int setting)
{
    agc = std::clamp(setting, 0, 4);
    if (agc == 0) {
        agc_crcf_set_gain(dsp->agc, fixedGain);
        agc_crcf_lock(dsp->agc);
        return;
    }
    // loop bandwidths per sample: slow to very fast
    static constexpr float bandwidth[] = { 0.0f, 2e-4f, 6e-4f, 2e-3f, 6e-3f };
    agc_crcf_unlock(dsp->agc);
    agc_crcf_set_bandwidth(dsp->agc, bandwidth[agc]);
}

float Demodulator::detect(Complex y)
{
    switch (demodMode) {
    case Cwl:
    case Cwu: {
        // beat the centred passband against a carrier offset by the pitch
        const double step = (demodMode == Cwu ? 1 : -1) * cwPitchHz / inputRate;
        pitchPhase = PhaseRotator::fraction(pitchPhase + step);
        const Complex bfo = std::polar(1.0f, static_cast<float>(PhaseRotator::twoPi * pitchPhase));
        return (y * bfo).real();
    }
    case Am:
    case Sam:
        return 2.0f * std::abs(y);
    case Fm: {
        float out = 0;
        freqdem_demodulate(dsp->fm, y, &out);
        return 0.5f * out;
    }
    default:
        // single and double sideband: the filter already chose the sideband
        return y.real();
    }
}

double Demodulator::process(const Complex* in, int n, float* audio)
{
    if (static_cast<int>(filtered.size()) < n) {
        filtered.resize(n);
        detected.resize(n);
        limitGain.resize(n);
    }
    double power = 0;
    for (int i = 0; i < n; ++i) {
        firfilt_cccf_push(dsp->filter, in[i]);
        firfilt_cccf_execute(dsp->filter, &filtered[i]);
        power += std::norm(filtered[i]);
    }
    // The AGC loop holds the average level at its speed; its gain never lifts
    // an empty passband above a quiet hiss.
    for (int i = 0; i < n; ++i) {
        agc_crcf_execute(dsp->agc, filtered[i], &filtered[i]);
        filtered[i] *= agcScale;
        if (agc != 0 && (i % agcChunk) == agcChunk - 1 && agc_crcf_get_gain(dsp->agc) > maxAgcGain)
            agc_crcf_set_gain(dsp->agc, maxAgcGain);
    }
    if (agc != 0)
        applyPeakLimit(n);
    for (int i = 0; i < n; ++i) {
        float x = detect(filtered[i]);
        if (demodMode == Am || demodMode == Sam)
            iirfilt_rrrf_execute(dsp->dcBlock, x, &x);
        detected[i] = std::clamp(x, -1.0f, 1.0f);
    }
    for (int i = 0; i + decimation <= n; i += decimation)
        firdecim_rrrf_execute(dsp->decimator, &detected[i], &audio[i / decimation]);
    return n > 0 ? power / n : 0.0;
}

void Demodulator::applyPeakLimit(int n)
{
    // A look-ahead limiter for what the loop is too slow for (syllable and
    // key-down onsets): the gain needed to keep the peak of a window around
    // each sample under the limit, smoothed over the window, so the gain
    // glides down before a peak instead of clipping or clicking on it.
    for (int i = 0; i < n; ++i) {
        const float level = std::abs(filtered[i]);
        limitGain[i] = level > agcPeakLimit ? agcPeakLimit / level : 1.0f;
    }
    const int w = limiterWindow;
    // minimum over [i - w, i + w]
    std::vector<float>& m = limitMin;
    m.assign(n, 1.0f);
    for (int i = 0; i < n; ++i) {
        if (limitGain[i] >= 1.0f)
            continue;
        for (int k = std::max(0, i - w); k <= std::min(n - 1, i + w); ++k)
            m[k] = std::min(m[k], limitGain[i]);
    }
    // moving average over w samples, centred
    double sum = 0;
    int count = 0;
    int lo = 0;
    int hi = -1;
    for (int i = 0; i < n; ++i) {
        while (hi < std::min(n - 1, i + w / 2)) {
            sum += m[++hi];
            ++count;
        }
        while (lo < i - w / 2) {
            sum -= m[lo++];
            --count;
        }
        filtered[i] *= static_cast<float>(sum / count);
    }
}
