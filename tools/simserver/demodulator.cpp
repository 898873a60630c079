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
    : dsp_(new Liquid)
{
    dsp_->agc = agc_crcf_create();
    dsp_->fm = freqdem_create(static_cast<float>(fmDeviationHz / inputRate));
    dsp_->dcBlock = iirfilt_rrrf_create_dc_blocker(0.002f);
    dsp_->decimator = firdecim_rrrf_create_kaiser(decimation, 16, 60.0f);
    // the Kaiser design passes DC with a gain of the decimation factor
    firdecim_rrrf_set_scale(dsp_->decimator, 1.0f / decimation);
    rebuildFilter();
    setAgc(agc_);
}

Demodulator::~Demodulator()
{
    firfilt_cccf_destroy(dsp_->filter);
    agc_crcf_destroy(dsp_->agc);
    freqdem_destroy(dsp_->fm);
    iirfilt_rrrf_destroy(dsp_->dcBlock);
    firdecim_rrrf_destroy(dsp_->decimator);
    delete dsp_;
}

void Demodulator::setMode(int mode)
{
    mode_ = std::clamp(mode, 0, static_cast<int>(Drm));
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
    if (lowHz == low_ && highHz == high_)
        return;
    low_ = lowHz;
    high_ = highHz;
    rebuildFilter();
}

void Demodulator::rebuildFilter()
{
    // a Kaiser low-pass of half the passband width moved to its centre
    float prototype[filterTaps];
    const float cutoff = static_cast<float>(high_ - low_) / 2.0f / inputRate;
    liquid_firdes_kaiser(filterTaps, std::clamp(cutoff, 0.001f, 0.499f), 60.0f, 0.0f, prototype);
    float sum = 0;
    for (float h : prototype)
        sum += h;
    const double centre = (low_ + high_) / 2.0 / inputRate;
    std::complex<float> taps[filterTaps];
    for (int i = 0; i < filterTaps; ++i) {
        const double phase = PhaseRotator::twoPi * centre * (i - (filterTaps - 1) / 2);
        taps[i] = std::polar(prototype[i] / sum, static_cast<float>(phase));
    }
    if (dsp_->filter)
        firfilt_cccf_destroy(dsp_->filter);
    dsp_->filter = firfilt_cccf_create(taps, filterTaps);
}

void Demodulator::setAgc(int agc)
{
    agc_ = std::clamp(agc, 0, 4);
    if (agc_ == 0) {
        agc_crcf_set_gain(dsp_->agc, fixedGain);
        agc_crcf_lock(dsp_->agc);
        return;
    }
    // loop bandwidths per sample: slow to very fast
    static constexpr float bandwidth[] = { 0.0f, 2e-4f, 6e-4f, 2e-3f, 6e-3f };
    agc_crcf_unlock(dsp_->agc);
    agc_crcf_set_bandwidth(dsp_->agc, bandwidth[agc_]);
}

float Demodulator::detect(Complex y)
{
    switch (mode_) {
    case Cwl:
    case Cwu: {
        // beat the centred passband against a carrier offset by the pitch
        const double step = (mode_ == Cwu ? 1 : -1) * cwPitchHz / inputRate;
        pitchPhase_ = PhaseRotator::fraction(pitchPhase_ + step);
        const Complex bfo = std::polar(1.0f, static_cast<float>(PhaseRotator::twoPi * pitchPhase_));
        return (y * bfo).real();
    }
    case Am:
    case Sam:
        return 2.0f * std::abs(y);
    case Fm: {
        float out = 0;
        freqdem_demodulate(dsp_->fm, y, &out);
        return 0.5f * out;
    }
    default:
        // single and double sideband: the filter already chose the sideband
        return y.real();
    }
}

double Demodulator::process(const Complex* in, int n, float* audio)
{
    if (static_cast<int>(filtered_.size()) < n) {
        filtered_.resize(n);
        detected_.resize(n);
        limit_.resize(n);
    }
    double power = 0;
    for (int i = 0; i < n; ++i) {
        firfilt_cccf_push(dsp_->filter, in[i]);
        firfilt_cccf_execute(dsp_->filter, &filtered_[i]);
        power += std::norm(filtered_[i]);
    }
    // The AGC loop holds the average level at its speed; its gain never lifts
    // an empty passband above a quiet hiss.
    for (int i = 0; i < n; ++i) {
        agc_crcf_execute(dsp_->agc, filtered_[i], &filtered_[i]);
        filtered_[i] *= agcScale;
        if (agc_ != 0 && (i % agcChunk) == agcChunk - 1 && agc_crcf_get_gain(dsp_->agc) > maxAgcGain)
            agc_crcf_set_gain(dsp_->agc, maxAgcGain);
    }
    if (agc_ != 0)
        applyPeakLimit(n);
    for (int i = 0; i < n; ++i) {
        float x = detect(filtered_[i]);
        if (mode_ == Am || mode_ == Sam)
            iirfilt_rrrf_execute(dsp_->dcBlock, x, &x);
        detected_[i] = std::clamp(x, -1.0f, 1.0f);
    }
    for (int i = 0; i + decimation <= n; i += decimation)
        firdecim_rrrf_execute(dsp_->decimator, &detected_[i], &audio[i / decimation]);
    return n > 0 ? power / n : 0.0;
}

void Demodulator::applyPeakLimit(int n)
{
    // A look-ahead limiter for what the loop is too slow for (syllable and
    // key-down onsets): the gain needed to keep the peak of a window around
    // each sample under the limit, smoothed over the window, so the gain
    // glides down before a peak instead of clipping or clicking on it.
    for (int i = 0; i < n; ++i) {
        const float level = std::abs(filtered_[i]);
        limit_[i] = level > agcPeakLimit ? agcPeakLimit / level : 1.0f;
    }
    const int w = limiterWindow;
    // minimum over [i - w, i + w]
    std::vector<float>& m = limitMin_;
    m.assign(n, 1.0f);
    for (int i = 0; i < n; ++i) {
        if (limit_[i] >= 1.0f)
            continue;
        for (int k = std::max(0, i - w); k <= std::min(n - 1, i + w); ++k)
            m[k] = std::min(m[k], limit_[i]);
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
        filtered_[i] *= static_cast<float>(sum / count);
    }
}
