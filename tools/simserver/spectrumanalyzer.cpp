#include "spectrumanalyzer.h"

#include "phaserotator.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>

SpectrumAnalyzer::SpectrumAnalyzer() = default;

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    release();
}

void SpectrumAnalyzer::release()
{
    if (plan_)
        fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(spectrum_);
    plan_ = nullptr;
    in_ = nullptr;
    spectrum_ = nullptr;
}

void SpectrumAnalyzer::setSize(int bins)
{
    bins = std::clamp(bins, minSize, maxSize);
    if (bins == size_)
        return;
    release();
    size_ = bins;
    in_ = static_cast<Complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
    spectrum_ = static_cast<Complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
    plan_ = fftwf_plan_dft_1d(bins, reinterpret_cast<fftwf_complex*>(in_), reinterpret_cast<fftwf_complex*>(spectrum_),
        FFTW_FORWARD, FFTW_ESTIMATE);
    window_.resize(bins);
    power_.assign(bins, 0.0f);
    double sum = 0;
    for (int i = 0; i < bins; ++i) {
        const double x = PhaseRotator::twoPi * i / bins;
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        window_[i] = static_cast<float>(w);
        sum += w;
    }
    // a sine of power P in the middle of a bin reads P
    normalisation_ = static_cast<float>(1.0 / (sum * sum));
}

int SpectrumAnalyzer::blocks() const
{
    return std::clamp(8192 / std::max(size_, 1), 2, 16);
}

void SpectrumAnalyzer::process(const Complex* samples, uint8_t* out)
{
    const int n = size_;
    const int count = blocks();
    std::fill(power_.begin(), power_.end(), 0.0f);
    for (int b = 0; b < count; ++b) {
        const Complex* block = samples + static_cast<size_t>(b) * n;
        for (int i = 0; i < n; ++i)
            in_[i] = block[i] * window_[i];
        fftwf_execute(static_cast<fftwf_plan>(plan_));
        // FFT bin k is frequency k for k < n/2 and k - n above: rotate so the
        // lowest frequency comes first
        const int half = n / 2;
        for (int k = 0; k < n; ++k)
            power_[(k + half) % n] += std::norm(spectrum_[k]);
    }
    const float scale = normalisation_ / count;
    for (int i = 0; i < n; ++i) {
        power_[i] *= scale;
        const float db = power_[i] > 0 ? -10.0f * std::log10(power_[i]) : 255.0f;
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(db), 0L, 255L));
    }
}
