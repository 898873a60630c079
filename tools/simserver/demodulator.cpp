#include "demodulator.h"

#include "phaserotator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <liquid/liquid.h>

namespace {
constexpr int filterTaps = 255;
constexpr int agcChunk = 64;
// The AGC brings the strongest signals to full level but never lifts the
// passband by more than this, so an empty band stays a quiet hiss.
constexpr float maxAgcGain = 3.0e4f;
// Fixed gain: an S9 signal (-73 dBm) reaches full level.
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
        return 0.5f * (y * bfo).real();
    }
    case Am:
    case Sam:
        return 0.7f * std::abs(y);
    case Fm: {
        float out = 0;
        freqdem_demodulate(dsp_->fm, y, &out);
        return 0.5f * out;
    }
    default:
        // single and double sideband: the filter already chose the sideband
        return 0.5f * y.real();
    }
}

double Demodulator::process(const Complex* in, int n, float* audio)
{
    if (static_cast<int>(detected_.size()) < n)
        detected_.resize(n);
    double power = 0;
    for (int start = 0; start < n; start += agcChunk) {
        const int end = std::min(n, start + agcChunk);
        for (int i = start; i < end; ++i) {
            Complex filtered;
            firfilt_cccf_push(dsp_->filter, in[i]);
            firfilt_cccf_execute(dsp_->filter, &filtered);
            power += std::norm(filtered);
            Complex levelled;
            agc_crcf_execute(dsp_->agc, filtered, &levelled);
            float x = detect(levelled);
            if (mode_ == Am || mode_ == Sam)
                iirfilt_rrrf_execute(dsp_->dcBlock, x, &x);
            detected_[i] = std::clamp(x, -1.0f, 1.0f);
        }
        if (agc_ != 0 && agc_crcf_get_gain(dsp_->agc) > maxAgcGain)
            agc_crcf_set_gain(dsp_->agc, maxAgcGain);
    }
    for (int i = 0; i + decimation <= n; i += decimation)
        firdecim_rrrf_execute(dsp_->decimator, &detected_[i], &audio[i / decimation]);
    return n > 0 ? power / n : 0.0;
}
