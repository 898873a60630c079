/*
 * Manages which sessions are keyed. key makes a TransmitStation per session and adds it to the
 * band; audio decodes each A-law block, optionally records and logs it, and appends it at the
 * current band time; unkey and sessionClosed take the station off the band. A 50 ms timer runs
 * while any session is keyed and unkeys stream-keyed sessions whose audio has paused. Stations
 * left keyed by a closed connection move to leftKeyed and stay on the band until this object is
 * destroyed.
 */
#include "transmitter.h"

#include "band.h"
#include "transmitstation.h"
#include "wire/alaw.h"

#include <QtDebug>
#include <vector>

Transmitter::Transmitter(Band& band, const QElapsedTimer& bandClock, const Options& options, QObject* parent)
    : QObject(parent)
    , band(band)
    , bandClock(bandClock)
    , settings(options)
{
    if (!settings.recordPath.isEmpty()) {
        // A recorder that cannot open only warns, and isRecording then reports false.
        recorder = std::make_unique<WavRecorder>(settings.recordPath, TransmitStation::sampleRate);
        if (!recorder->isOpen())
            qWarning().noquote() << "cannot write" << settings.recordPath << ":" << recorder->errorString();
    }
    if (!settings.arrivalsPath.isEmpty()) {
        arrivals.setFileName(settings.arrivalsPath);
        // Unbuffered, so each arrival line reaches the file as it is written.
        if (!arrivals.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            qWarning().noquote() << "cannot write" << settings.arrivalsPath << ":" << arrivals.errorString();
    }
    pauseTimer.setInterval(50);
    connect(&pauseTimer, &QTimer::timeout, this, &Transmitter::checkPauses);
}

Transmitter::~Transmitter()
{
    // Every station is removed from the band before its unique_ptr destroys it, since the band was
    // given only raw pointers.
    for (auto& entry : keyedSessions)
        band.removeTransmission(entry.second.station.get());
    for (Keyed& entry : leftKeyed)
        band.removeTransmission(entry.station.get());
}

bool Transmitter::lowerSidebandFor(int mode)
{
    // LSB, CWL and DIGL of the schema.
    return mode == 0 || mode == 3 || mode == 9;
}

void Transmitter::key(
    const QObject* session, const QString& peer, double frequencyHz, bool lowerSideband, bool byStream)
{
    // A null or already keyed session is ignored, so a second key does not change frequency or
    // sideband.
    if (session == nullptr || isKeyed(session))
        return;
    Keyed entry;
    entry.byStream = byStream;
    entry.peer = peer;
    entry.station = std::make_unique<TransmitStation>("tx " + peer, frequencyHz, lowerSideband);
    entry.lastAudio.start();
    // Moving the entry into the map moves the unique_ptr, not the station, so the pointer the band
    // holds stays the same.
    band.addTransmission(entry.station.get());
    qInfo().noquote() << "transmit on from" << peer << "at" << qint64(frequencyHz) << "Hz"
                      << (lowerSideband ? "LSB" : "USB");
    keyedSessions.emplace(session, std::move(entry));
    pauseTimer.start();
}

void Transmitter::unkey(const QObject* session)
{
    const auto found = keyedSessions.find(session);
    if (found == keyedSessions.end())
        return;
    band.removeTransmission(found->second.station.get());
    qInfo().noquote() << "transmit off from" << found->second.peer;
    keyedSessions.erase(found);
    // The timer stops with the last keyed session, so there are no pause checks while idle.
    if (keyedSessions.empty())
        pauseTimer.stop();
}

void Transmitter::sessionClosed(const QObject* session)
{
    const auto found = keyedSessions.find(session);
    if (found == keyedSessions.end())
        return;
    // A stream-keyed session is always unkeyed on close, because the pause timer would stop
    // watching it once it leaves the map.
    if (!settings.keepKeyedOnClose || found->second.byStream) {
        unkey(session);
        return;
    }
    qWarning().noquote() << "transmit left on by" << found->second.peer << ": connection closed without \"mox off\"";
    // The moved entry keeps its station on the band. With no map key left, no audio or pause check
    // reaches it again.
    leftKeyed.push_back(std::move(found->second));
    keyedSessions.erase(found);
    if (keyedSessions.empty())
        pauseTimer.stop();
}

void Transmitter::audio(const QObject* session, const QByteArray& alaw)
{
    const auto found = keyedSessions.find(session);
    if (found == keyedSessions.end() || alaw.isEmpty())
        return;
    // Each line is the band-clock time and the byte count, for example "12.345678 160".
    if (arrivals.isOpen())
        arrivals.write(
            QByteArray::number(bandClock.nsecsElapsed() * 1e-9, 'f', 6) + ' ' + QByteArray::number(alaw.size()) + '\n');
    const QByteArray pcm = alawDecodeToPcm(alaw.constData(), alaw.size());
    if (recorder)
        recorder->append(pcm);
    // One A-law byte is one sample, scaled by 1/32768 into -1..1.
    std::vector<float> samples(size_t(alaw.size()));
    for (int i = 0; i < alaw.size(); ++i)
        samples[size_t(i)] = alawDecode(uint8_t(alaw[i])) / 32768.0f;
    // Uses the same band time as the receivers: the offset at clock start plus elapsed time. This
    // keeps the UTC-aligned start consistent.
    const double now = band.timeAtClockStart() + bandClock.nsecsElapsed() * 1e-9;
    found->second.station->append(samples.data(), int(samples.size()), now);
    // Reset after every block. checkPauses measures silence from here.
    found->second.lastAudio.start();
}

void Transmitter::checkPauses()
{
    // Only a stream without a key command ends by pausing: the native one.
    std::vector<const QObject*> ended;
    // A gap of more than 250 ms ends a stream-keyed transmission. Sessions are collected first
    // because unkey erases from the map being iterated.
    for (const auto& entry : keyedSessions)
        if (entry.second.byStream && entry.second.lastAudio.elapsed() > streamPauseMs)
            ended.push_back(entry.first);
    for (const QObject* session : ended)
        unkey(session);
}
