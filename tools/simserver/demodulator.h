#pragma once

#include "station.h"

#include <vector>

// The audio path of one receiver: complex samples at 16 kHz centred on the
// tuned frequency go through the receive filter (filterLo to filterHi Hz),
// an AGC and the detector of the mode, and come out as audio at 8 kHz.
class Demodulator {
public:
    // Numbers of the wire schema's modes.
    enum Mode {
        Lsb = 0,
        Usb = 1,
        Dsb = 2,
        Cwl = 3,
        Cwu = 4,
        Fm = 5,
        Am = 6,
        Digu = 7,
        Spec = 8,
        Digl = 9,
        Sam = 10,
        Drm = 11
    };

    static constexpr int inputRate = 16000;
    static constexpr int outputRate = 8000;
    static constexpr int decimation = inputRate / outputRate;
    static constexpr double cwPitchHz = 700;
    static constexpr double fmDeviationHz = 3000;

    Demodulator();
    ~Demodulator();
    Demodulator(const Demodulator&) = delete;
    Demodulator& operator=(const Demodulator&) = delete;

    void setMode(int mode);
    void setFilter(int lowHz, int highHz);
    // 0 fixed gain, 1 slow to 4 very fast
    void setAgc(int agc);
    int mode() const { return demodMode; }
    int filterLow() const { return low; }
    int filterHigh() const { return high; }

    // Consumes n input samples (n a multiple of decimation), writes
    // n / decimation audio samples in -1..1 and returns the mean power in
    // the passband, in mW.
    double process(const Complex* in, int n, float* audio);

private:
    void rebuildFilter();
    float detect(Complex y);
    void applyPeakLimit(int n);

    struct Liquid;
    Liquid* dsp;
    int demodMode = Lsb;
    int low = -3000;
    int high = -300;
    int agc = 2;
    double pitchPhase = 0;
    std::vector<Complex> filtered;
    std::vector<float> detected;
    std::vector<float> limitGain;
    std::vector<float> limitMin;
};
