#include "simreceiver.h"

#include "alawencoder.h"

#include <algorithm>
#include <cmath>

SimReceiver::SimReceiver(const Band& band, quint32 seed)
    : band_(band)
    , rng_(seed ? seed : 1)
{
    analyzer_.setSize(1024);
}

void SimReceiver::setFrequency(quint64 hz)
{
    frequency_ = std::min<quint64>(hz, 1000000000ULL);
}

void SimReceiver::setGain(int db)
{
    gainDb_ = std::clamp(db, -60, 60);
}

void SimReceiver::setSpectrumRate(int hz)
{
    spectrumRate_ = std::clamp(hz, minRate, maxRate);
}

const QByteArray& SimReceiver::spectrumFrame(double t)
{
    const int n = analyzer_.size();
    const size_t total = static_cast<size_t>(n) * analyzer_.blocks();
    if (spectrumSamples_.size() != total)
        spectrumSamples_.resize(total);
    if (frame_.size() != n)
        frame_.resize(n);
    const double fs = spectrumRate_;
    band_.synthesize(spectrumSamples_.data(), static_cast<int>(total), t - total / fs, fs, spectrumCentre(), gainDb_,
        antenna_, rng_);
    analyzer_.process(spectrumSamples_.data(), reinterpret_cast<uint8_t*>(frame_.data()));
    return frame_;
}

int SimReceiver::binOf(double hz) const
{
    const int n = analyzer_.size();
    return n / 2 + static_cast<int>(std::lround((hz - spectrumCentre()) * n / spectrumRate_));
}

double SimReceiver::spectrumCentre() const
{
    return static_cast<double>(frequency_) - spectrumOffset_;
}

void SimReceiver::startAudio(double t)
{
    audioTime_ = t;
}

void SimReceiver::produceAudio(int count, std::vector<float>& out)
{
    if (count <= 0)
        return;
    const int inputCount = count * Demodulator::decimation;
    if (static_cast<int>(channel_.size()) < inputCount)
        channel_.resize(inputCount);
    const double fs = Demodulator::inputRate * clockFactor_;
    band_.synthesize(
        channel_.data(), inputCount, audioTime_, fs, static_cast<double>(frequency_), gainDb_, antenna_, rng_);
    audioTime_ += inputCount / fs;
    const size_t start = out.size();
    out.resize(start + count);
    const double power = demodulator_.process(channel_.data(), inputCount, out.data() + start);
    rssi_ = power > 0 ? 10.0 * std::log10(power) : -200.0;
}

void SimReceiver::produceAudio(int count, QByteArray& out)
{
    audio_.clear();
    produceAudio(count, audio_);
    AlawEncoder::encodeBlock(audio_.data(), static_cast<int>(audio_.size()), out);
}
