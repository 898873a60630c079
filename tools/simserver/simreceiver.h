#pragma once

#include "band.h"
#include "demodulator.h"
#include "spectrumanalyzer.h"

#include <QByteArray>
#include <random>
#include <vector>

// One client's receiver on the shared band: its own tuning, mode, filter,
// gain and spectrum settings, a spectrum analyser and an audio path. Time is
// the band's clock in seconds, passed in by the caller, so tests can drive it
// without sockets or real time.
class SimReceiver {
public:
    SimReceiver(const Band& band, quint32 seed);

    void setFrequency(quint64 hz);
    void setMode(int mode) { demodulator_.setMode(mode); }
    void setFilter(int lowHz, int highHz) { demodulator_.setFilter(lowHz, highHz); }
    void setAgc(int agc) { demodulator_.setAgc(agc); }
    void setGain(int db);
    void setAntenna(int antenna) { antenna_ = antenna == 1 ? 1 : 0; }
    void setSpectrumSize(int bins) { analyzer_.setSize(bins); }
    void setSpectrumRate(int hz);
    // A receiver with an LO offset centres its spectrum on the tuned
    // frequency minus the offset; audio follows the tuned frequency alone.
    void setSpectrumOffset(int hz) { spectrumOffset_ = hz; }

    quint64 frequency() const { return frequency_; }
    int gain() const { return gainDb_; }
    int spectrumSize() const { return analyzer_.size(); }
    int spectrumRate() const { return spectrumRate_; }
    int spectrumOffset() const { return spectrumOffset_; }
    const Demodulator& demodulator() const { return demodulator_; }

    // One spectrum frame ending at band time t; the bytes stay valid until
    // the next call.
    const QByteArray& spectrumFrame(double t);
    // Bin that a frequency falls in, for the current span, size and offset.
    int binOf(double hz) const;

    // Starts the audio stream's own time line at band time t.
    void startAudio(double t);
    // The sample clock's rate over its nominal rate: the band is sampled
    // that much faster, so the audio's samples span that much less time.
    void setClockFactor(double factor) { clockFactor_ = factor > 0 ? factor : 1.0; }
    // The next count samples of audio (A-law, 8 kHz), appended to out.
    void produceAudio(int count, QByteArray& out);
    // Same, as linear samples in -1..1 (tests measure tones on these).
    void produceAudio(int count, std::vector<float>& out);
    // Power in the passband of the latest audio block, dBm (with gain).
    double rssi() const { return rssi_; }

    static constexpr int minRate = 1000;
    static constexpr int maxRate = 384000;

private:
    double spectrumCentre() const;

    const Band& band_;
    std::minstd_rand rng_;
    quint64 frequency_ = 7100000;
    int gainDb_ = 0;
    int antenna_ = 0;
    int spectrumRate_ = 192000;
    int spectrumOffset_ = 0;
    SpectrumAnalyzer analyzer_;
    std::vector<Complex> spectrumSamples_;
    QByteArray frame_;
    Demodulator demodulator_;
    double audioTime_ = 0;
    double clockFactor_ = 1.0;
    std::vector<Complex> channel_;
    std::vector<float> audio_;
    double rssi_ = -140;
};
