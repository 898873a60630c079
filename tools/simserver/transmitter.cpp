#include "transmitter.h"

#include "band.h"
#include "transmitstation.h"
#include "wire/alaw.h"

#include <QtDebug>
#include <vector>

Transmitter::Transmitter(Band& band, const QElapsedTimer& bandClock, const Options& options, QObject* parent)
    : QObject(parent)
    , band_(band)
    , bandClock_(bandClock)
    , options_(options)
{
    if (!options_.recordPath.isEmpty()) {
        recorder_ = std::make_unique<WavRecorder>(options_.recordPath, TransmitStation::sampleRate);
        if (!recorder_->isOpen())
            qWarning().noquote() << "cannot write" << options_.recordPath << ":" << recorder_->errorString();
    }
    pauseTimer_.setInterval(50);
    connect(&pauseTimer_, &QTimer::timeout, this, &Transmitter::checkPauses);
}

Transmitter::~Transmitter()
{
    for (auto& entry : keyed_)
        band_.removeTransmission(entry.second.station.get());
}

bool Transmitter::lowerSidebandFor(int mode)
{
    // LSB, CWL and DIGL of the schema.
    return mode == 0 || mode == 3 || mode == 9;
}

void Transmitter::key(
    const QObject* session, const QString& peer, double frequencyHz, bool lowerSideband, bool byStream)
{
    if (session == nullptr || isKeyed(session))
        return;
    Keyed entry;
    entry.byStream = byStream;
    entry.peer = peer;
    entry.station = std::make_unique<TransmitStation>("tx " + peer, frequencyHz, lowerSideband);
    entry.lastAudio.start();
    band_.addTransmission(entry.station.get());
    qInfo().noquote() << "transmit on from" << peer << "at" << qint64(frequencyHz) << "Hz"
                      << (lowerSideband ? "LSB" : "USB");
    keyed_.emplace(session, std::move(entry));
    pauseTimer_.start();
}

void Transmitter::unkey(const QObject* session)
{
    const auto found = keyed_.find(session);
    if (found == keyed_.end())
        return;
    band_.removeTransmission(found->second.station.get());
    qInfo().noquote() << "transmit off from" << found->second.peer;
    keyed_.erase(found);
    if (keyed_.empty())
        pauseTimer_.stop();
}

void Transmitter::audio(const QObject* session, const QByteArray& alaw)
{
    const auto found = keyed_.find(session);
    if (found == keyed_.end() || alaw.isEmpty())
        return;
    const QByteArray pcm = alawDecodeToPcm(alaw.constData(), alaw.size());
    if (recorder_)
        recorder_->append(pcm);
    std::vector<float> samples(size_t(alaw.size()));
    for (int i = 0; i < alaw.size(); ++i)
        samples[size_t(i)] = alawDecode(uint8_t(alaw[i])) / 32768.0f;
    const double now = band_.timeAtClockStart() + bandClock_.nsecsElapsed() * 1e-9;
    found->second.station->append(samples.data(), int(samples.size()), now);
    found->second.lastAudio.start();
}

void Transmitter::checkPauses()
{
    // Only a stream without a key command ends by pausing: the native one.
    std::vector<const QObject*> ended;
    for (const auto& entry : keyed_)
        if (entry.second.byStream && entry.second.lastAudio.elapsed() > streamPauseMs)
            ended.push_back(entry.first);
    for (const QObject* session : ended)
        unkey(session);
}
