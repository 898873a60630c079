/*
 * Holds FFTW buffers and a plan sized to the bin count, rebuilt only when setSize changes the
 * count. process turns blocks() consecutive windowed blocks into one frame of averaged, centred
 * power bytes. release() frees whatever is held and serves both the destructor and a resize.
 */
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
    // The plan is null until the first setSize, so it is destroyed only when present.
    if (plan)
        fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(in);
    fftwf_free(spectrum);
    plan = nullptr;
    in = nullptr;
    spectrum = nullptr;
}

void SpectrumAnalyzer::setSize(int bins)
{
    // Sizes are clamped to 16..8192. An unchanged size keeps the existing plan and buffers.
    bins = std::clamp(bins, minSize, maxSize);
    if (bins == binCount)
        return;
    release();
    binCount = bins;
    in = static_cast<Complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
    spectrum = static_cast<Complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
    // FFTW_ESTIMATE builds the plan without timing trial transforms, so a resize stays cheap.
    plan = fftwf_plan_dft_1d(bins, reinterpret_cast<fftwf_complex*>(in), reinterpret_cast<fftwf_complex*>(spectrum),
        FFTW_FORWARD, FFTW_ESTIMATE);
    window.resize(bins);
    powerBins.assign(bins, 0.0f);
    // The window sum is the FFT gain for a bin-centred sine. Dividing by its square makes that
    // sine's bin read its own power.
    double sum = 0;
    for (int i = 0; i < bins; ++i) {
        const double x = PhaseRotator::twoPi * i / bins;
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        window[i] = static_cast<float>(w);
        sum += w;
    }
    // a sine of power P in the middle of a bin reads P
    normalisation = static_cast<float>(1.0 / (sum * sum));
}

int SpectrumAnalyzer::blocks() const
{
    // Example: 1024 bins gives 8 blocks. 16 bins would give 512 and is clamped to 16, while 8192
    // bins would give 1 and is clamped to 2.
    return std::clamp(8192 / std::max(binCount, 1), 2, 16);
}

void SpectrumAnalyzer::process(const Complex* samples, uint8_t* out)
{
    const int n = binCount;
    const int count = blocks();
    std::fill(powerBins.begin(), powerBins.end(), 0.0f);
    for (int b = 0; b < count; ++b) {
        const Complex* block = samples + static_cast<size_t>(b) * n;
        for (int i = 0; i < n; ++i)
            in[i] = block[i] * window[i];
        fftwf_execute(static_cast<fftwf_plan>(plan));
        // FFT bin k is frequency k for k < n/2 and k - n above: rotate so the
        // lowest frequency comes first
        const int half = n / 2;
        // Example with n = 8: FFT bin 0 (DC) lands at index 4, bin 4 (the most negative frequency)
        // at index 0, and bin 7 at index 3.
        for (int k = 0; k < n; ++k)
            powerBins[(k + half) % n] += std::norm(spectrum[k]);
    }
    const float scale = normalisation / count;
    for (int i = 0; i < n; ++i) {
        powerBins[i] *= scale;
        // A power of 1e-9 mW is -90 dBm and gives the byte 90. Zero power, which has no logarithm,
        // is written as 255, the lowest level a byte can show.
        const float db = powerBins[i] > 0 ? -10.0f * std::log10(powerBins[i]) : 255.0f;
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(db), 0L, 255L));
    }
}
