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
    void setMode(int mode) { demod.setMode(mode); }
    void setFilter(int lowHz, int highHz) { demod.setFilter(lowHz, highHz); }
    void setAgc(int agc) { demod.setAgc(agc); }
    void setGain(int db);
    void setAntenna(int index) { antenna = index == 1 ? 1 : 0; }
    void setSpectrumSize(int bins) { analyzer.setSize(bins); }
    void setSpectrumRate(int hz);
    // A receiver with an LO offset centres its spectrum on the tuned
    // frequency minus the offset; audio follows the tuned frequency alone.
    void setSpectrumOffset(int hz) { offsetHz = hz; }

    quint64 frequency() const { return tunedHz; }
    int gain() const { return gainDb; }
    int spectrumSize() const { return analyzer.size(); }
    int spectrumRate() const { return rateHz; }
    int spectrumOffset() const { return offsetHz; }
    const Demodulator& demodulator() const { return demod; }

    // One spectrum frame ending at band time t; the bytes stay valid until
    // the next call.
    const QByteArray& spectrumFrame(double t);
    // Bin that a frequency falls in, for the current span, size and offset.
    int binOf(double hz) const;

    // Starts the audio stream's own time line at band time t.
    void startAudio(double t);
    // The sample clock's rate over its nominal rate: the band is sampled
    // that much faster, so the audio's samples span that much less time.
    void setClockFactor(double factor) { clockFactor = factor > 0 ? factor : 1.0; }
    // The next count samples of audio (A-law, 8 kHz), appended to out.
    void produceAudio(int count, QByteArray& out);
    // The band's time goes on by count samples that are never sent: a
    // stalled server loses its audio, not its place on the clock.
    void skipAudio(int count);
    // Same, as linear samples in -1..1 (tests measure tones on these).
    void produceAudio(int count, std::vector<float>& out);
    // Power in the passband of the latest audio block, dBm (with gain).
    double rssi() const { return lastRssi; }

    static constexpr int minRate = 1000;
    static constexpr int maxRate = 384000;

private:
    double spectrumCentre() const;

    const Band& band;
    std::minstd_rand rng;
    quint64 tunedHz = 7100000;
    int gainDb = 0;
    int antenna = 0;
    int rateHz = 192000;
    int offsetHz = 0;
    SpectrumAnalyzer analyzer;
    std::vector<Complex> spectrumSamples;
    QByteArray frame;
    Demodulator demod;
    double audioTime = 0;
    double clockFactor = 1.0;
    std::vector<Complex> channel;
    std::vector<float> audio;
    double lastRssi = -140;
};
