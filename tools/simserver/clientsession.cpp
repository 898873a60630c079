/*
 * Base of a client connection. It owns the socket and a SimReceiver on the shared band, passes
 * incoming bytes to the protocol's handleBytes, and paces audio with a 20 ms precise timer. Each
 * tick works out the samples due from the audio clock and produces them in protocol-sized blocks.
 * It mutes them while keyed, then sends them or holds them for a burst release. An over-bound
 * queue or a disconnect ends in close, which stops the timer, releases the transmitter and emits
 * finished.
 */
#include "clientsession.h"

#include "transmitter.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QtDebug>
#include <climits>
#include <random>

namespace {
// Small kernel buffers make the send-queue bound meaningful: the bytes a
// non-reading client leaves behind pile up in our queue, where we see them.
constexpr int socketSendBuffer = 64 * 1024;
// Beyond one second of lag, audioTick skips ahead rather than catching up.
constexpr int maxCatchUpSamples = Demodulator::outputRate; // one second

quint32 sessionSeed()
{
    static std::random_device device;
    return device();
}
} // namespace

ClientSession::ClientSession(
    QTcpSocket* connection, const Band& band, const QElapsedTimer& clock, qint64 queueBound, QObject* parent)
    : QObject(parent)
    , socket(connection)
    , peerName(QString("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
    , band(band)
    , bandClock(clock)
    , maxQueue(queueBound)
    , simReceiver(band, sessionSeed())
{
    // Parenting the socket to the session ties the socket's deletion to the session's.
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, socketSendBuffer);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &ClientSession::readSocket);
    // An empty reason makes close log a plain disconnect instead of a warning.
    connect(socket, &QTcpSocket::disconnected, this, [this] { close(QString()); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (socket->bytesToWrite() > maxQueue)
            close("send queue over bound");
    });
    // The receiver's audio begins at the band's present time.
    simReceiver.startAudio(bandTime());
    audioClock.start();
    audioTimer.setTimerType(Qt::PreciseTimer);
    connect(&audioTimer, &QTimer::timeout, this, &ClientSession::audioTick);
    audioTimer.start(audioTickMs);
}

ClientSession::~ClientSession()
{
    if (sessionTransmitter)
        sessionTransmitter->sessionClosed(this);
}

bool ClientSession::transmitting() const
{
    return sessionTransmitter && sessionTransmitter->isKeyed(this);
}

double ClientSession::bandTime() const
{
    return band.timeAtClockStart() + bandClock.nsecsElapsed() * 1e-9;
}

void ClientSession::readSocket()
{
    while (!closed && socket->bytesAvailable() > 0) {
        char chunk[4096];
        const qint64 n = socket->read(chunk, sizeof chunk);
        // A read of zero bytes or an error ends the loop rather than spinning.
        if (n <= 0)
            break;
        handleBytes(chunk, static_cast<int>(n));
    }
}

void ClientSession::send(const QByteArray& bytes)
{
    if (closed)
        return;
    // The check counts the new bytes too, so a write that would pass maxQueue closes the session
    // instead of queueing.
    if (socket->bytesToWrite() + bytes.size() > maxQueue) {
        close(QString("send queue over %1 bytes, client does not read").arg(maxQueue));
        return;
    }
    socket->write(bytes);
}

void ClientSession::close(const QString& reason)
{
    if (closed)
        return;
    // Set before abort, so a re-entry through the disconnected signal returns at once.
    closed = true;
    audioTimer.stop();
    if (sessionTransmitter)
        sessionTransmitter->sessionClosed(this);
    if (reason.isEmpty())
        qInfo().noquote() << "client" << peerName << "disconnected";
    else
        qWarning().noquote() << "client" << peerName << "dropped:" << reason;
    socket->abort();
    emit finished(this);
}

void ClientSession::setStreaming(bool on)
{
    streaming = on;
}

bool ClientSession::spectrumAllowed()
{
    if (spectrumClock.isValid() && spectrumClock.elapsed() < minSpectrumIntervalMs) {
        // Logs only on the session's first drop, while the count keeps growing silently.
        if (droppedSpectra++ == 0)
            qInfo().noquote() << "client" << peerName << "asks for spectra too fast; dropping some";
        return false;
    }
    spectrumClock.start();
    return true;
}

void ClientSession::setAudioTiming(const AudioTiming& newTiming)
{
    timing = newTiming;
    simReceiver.setClockFactor(timing.clockFactor());
}

bool ClientSession::stalled() const
{
    if (timing.stallMs <= 0 || timing.stallPeriodS <= 0)
        return false;
    const qint64 periodMs = qint64(timing.stallPeriodS) * 1000;
    const qint64 ms = audioClock.elapsed();
    // The first stall comes one period after the stream starts.
    return ms >= periodMs && ms % periodMs < timing.stallMs;
}

void ClientSession::deliverAudio(const QByteArray& alaw)
{
    if (timing.burstMs <= 0) {
        sendAudio(alaw);
        return;
    }
    held.append(alaw);
}

void ClientSession::audioTick()
{
    const int block = std::max(1, audioBlockSamples());
    // Samples on the server's own clock, which runs clockFactor times real time.
    const qint64 due = qint64(audioClock.nsecsElapsed() * timing.clockFactor() * Demodulator::outputRate * 1e-9);
    if (due - samplesProduced > maxCatchUpSamples) {
        // The event loop stalled: skip ahead rather than burst, and the
        // band's time with it, so that a band on UTC stays on UTC.
        const qint64 target = due - block;
        simReceiver.skipAudio(int(std::min<qint64>(target - samplesProduced, INT_MAX)));
        samplesProduced = target;
    }
    // Decided once per tick, so all of a tick's blocks are dropped or kept together.
    const bool silent = stalled();
    while (!closed && due - samplesProduced >= block) {
        audio.clear();
        simReceiver.produceAudio(block, audio);
        samplesProduced += block;
        if (transmitting())
            audio.fill(char(0xD5)); // A-law silence
        if (streaming && !silent)
            deliverAudio(audio);
    }
    if (timing.burstMs > 0) {
        if (!heldClock.isValid())
            heldClock.start();
        // Released all at once after burstMs; 100 ms holds about five 20 ms ticks.
        if (heldClock.elapsed() >= timing.burstMs) {
            heldClock.start();
            const QList<QByteArray> released = std::move(held);
            held.clear();
            for (const QByteArray& alaw : released)
                sendAudio(alaw);
        }
    }
}
