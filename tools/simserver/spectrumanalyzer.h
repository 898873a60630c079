#pragma once

#include "station.h"

#include <cstdint>
#include <vector>

// Turns complex samples into one spectrum frame: a Blackman-Harris windowed
// FFT of each block, powers averaged over the blocks, the bins reordered from
// the lowest frequency up, and each written as one byte v for -v dB (power in
// dBm for a sine in the middle of a bin). Buffers and the FFT plan are made
// when the size changes, never per frame.
class SpectrumAnalyzer {
public:
    SpectrumAnalyzer();
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    void setSize(int bins);
    int size() const { return binCount; }
    // How many blocks a frame averages: about 8192 samples in all.
    int blocks() const;

    // samples holds blocks() * size() samples; out receives size() bytes.
    void process(const Complex* samples, uint8_t* out);
    // Averaged power of each bin (mW) of the last frame, lowest frequency first.
    const std::vector<float>& power() const { return powerBins; }

    static constexpr int minSize = 16;
    static constexpr int maxSize = 8192;

private:
    void release();

    int binCount = 0;
    void* plan = nullptr;
    Complex* in = nullptr;
    Complex* spectrum = nullptr;
    std::vector<float> window;
    std::vector<float> powerBins;
    float normalisation = 1.0f;
};
