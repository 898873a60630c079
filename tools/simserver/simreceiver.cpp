/*
 * Simulated receiver over a shared band. spectrumFrame synthesises a block of band samples that
 * ends at a given time and runs it through the analyser. produceAudio synthesises consecutive
 * stretches at the demodulator's input rate from a running audio clock, demodulates them and
 * records the signal strength. Settings are clamped as they come in.
 */
#include "simreceiver.h"

#include "alawencoder.h"

#include <algorithm>
#include <cmath>

// A zero seed is replaced by 1, and the analyser starts at 1024 bins.
SimReceiver::SimReceiver(const Band& band, quint32 seed)
    : band(band)
    , rng(seed ? seed : 1)
{
    analyzer.setSize(1024);
}

void SimReceiver::setFrequency(quint64 hz)
{
    // Frequencies are capped at 1 GHz.
    tunedHz = std::min<quint64>(hz, 1000000000ULL);
}

void SimReceiver::setGain(int db)
{
    gainDb = std::clamp(db, -60, 60);
}

void SimReceiver::setSpectrumRate(int hz)
{
    rateHz = std::clamp(hz, minRate, maxRate);
}

const QByteArray& SimReceiver::spectrumFrame(double t)
{
    const int n = analyzer.size();
    // Synthesises analyser size times block count samples ending at t. At 192000 samples/s with
    // 1024 bins and 4 blocks, that is 4096 samples starting about 21.3 ms before t.
    const size_t total = static_cast<size_t>(n) * analyzer.blocks();
    if (spectrumSamples.size() != total)
        spectrumSamples.resize(total);
    if (frame.size() != n)
        frame.resize(n);
    const double fs = rateHz;
    band.synthesize(
        spectrumSamples.data(), static_cast<int>(total), t - total / fs, fs, spectrumCentre(), gainDb, antenna, rng);
    analyzer.process(spectrumSamples.data(), reinterpret_cast<uint8_t*>(frame.data()));
    // The returned reference is to the member buffer, which the next call rewrites.
    return frame;
}

int SimReceiver::binOf(double hz) const
{
    const int n = analyzer.size();
    // For example, 1500 Hz above the centre with 1024 bins at 192000 samples/s lands 8 bins up, at
    // bin 520.
    return n / 2 + static_cast<int>(std::lround((hz - spectrumCentre()) * n / rateHz));
}

double SimReceiver::spectrumCentre() const
{
    return static_cast<double>(tunedHz) - offsetHz;
}

void SimReceiver::startAudio(double t)
{
    audioTime = t;
}

void SimReceiver::skipAudio(int count)
{
    // Advances the audio clock as producing count output samples would, without synthesising
    // anything.
    if (count > 0)
        audioTime += double(count) * Demodulator::decimation / (Demodulator::inputRate * clockFactor);
}

void SimReceiver::produceAudio(int count, std::vector<float>& out)
{
    if (count <= 0)
        return;
    // Each output sample takes decimation input samples, and the input rate is scaled by
    // clockFactor.
    const int inputCount = count * Demodulator::decimation;
    if (static_cast<int>(channel.size()) < inputCount)
        channel.resize(inputCount);
    const double fs = Demodulator::inputRate * clockFactor;
    band.synthesize(channel.data(), inputCount, audioTime, fs, static_cast<double>(tunedHz), gainDb, antenna, rng);
    // The clock moves on so that the next call continues where this one stopped.
    audioTime += inputCount / fs;
    const size_t start = out.size();
    out.resize(start + count);
    const double power = demod.process(channel.data(), inputCount, out.data() + start);
    // Zero power gives -200 instead of the log of zero.
    lastRssi = power > 0 ? 10.0 * std::log10(power) : -200.0;
}

void SimReceiver::produceAudio(int count, QByteArray& out)
{
    // The member float buffer is reused to hold the samples before A-law encoding.
    audio.clear();
    produceAudio(count, audio);
    AlawEncoder::encodeBlock(audio.data(), static_cast<int>(audio.size()), out);
}
