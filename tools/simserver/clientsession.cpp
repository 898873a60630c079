#include "clientsession.h"

#include "transmitter.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QtDebug>
#include <random>

namespace {
// Small kernel buffers make the send-queue bound meaningful: the bytes a
// non-reading client leaves behind pile up in our queue, where we see them.
constexpr int socketSendBuffer = 64 * 1024;
constexpr int maxCatchUpSamples = Demodulator::outputRate; // one second

quint32 sessionSeed()
{
    static std::random_device device;
    return device();
}
} // namespace

ClientSession::ClientSession(
    QTcpSocket* socket, const Band& band, const QElapsedTimer& bandClock, qint64 maxQueue, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , peer_(QString("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
    , band_(band)
    , bandClock_(bandClock)
    , maxQueue_(maxQueue)
    , receiver_(band, sessionSeed())
{
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, socketSendBuffer);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QTcpSocket::readyRead, this, &ClientSession::readSocket);
    connect(socket_, &QTcpSocket::disconnected, this, [this] { close(QString()); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (socket_->bytesToWrite() > maxQueue_)
            close("send queue over bound");
    });
    receiver_.startAudio(bandTime());
    audioClock_.start();
    audioTimer_.setTimerType(Qt::PreciseTimer);
    connect(&audioTimer_, &QTimer::timeout, this, &ClientSession::audioTick);
    audioTimer_.start(audioTickMs);
}

ClientSession::~ClientSession()
{
    if (transmitter_)
        transmitter_->unkey(this);
}

bool ClientSession::transmitting() const
{
    return transmitter_ && transmitter_->isKeyed(this);
}

double ClientSession::bandTime() const
{
    return band_.timeAtClockStart() + bandClock_.nsecsElapsed() * 1e-9;
}

void ClientSession::readSocket()
{
    while (!closed_ && socket_->bytesAvailable() > 0) {
        char chunk[4096];
        const qint64 n = socket_->read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        handleBytes(chunk, static_cast<int>(n));
    }
}

void ClientSession::send(const QByteArray& bytes)
{
    if (closed_)
        return;
    if (socket_->bytesToWrite() + bytes.size() > maxQueue_) {
        close(QString("send queue over %1 bytes, client does not read").arg(maxQueue_));
        return;
    }
    socket_->write(bytes);
}

void ClientSession::close(const QString& reason)
{
    if (closed_)
        return;
    closed_ = true;
    audioTimer_.stop();
    if (transmitter_)
        transmitter_->unkey(this);
    if (reason.isEmpty())
        qInfo().noquote() << "client" << peer_ << "disconnected";
    else
        qWarning().noquote() << "client" << peer_ << "dropped:" << reason;
    socket_->abort();
    emit finished(this);
}

void ClientSession::setStreaming(bool on)
{
    streaming_ = on;
}

bool ClientSession::spectrumAllowed()
{
    if (spectrumClock_.isValid() && spectrumClock_.elapsed() < minSpectrumIntervalMs) {
        if (droppedSpectra_++ == 0)
            qInfo().noquote() << "client" << peer_ << "asks for spectra too fast; dropping some";
        return false;
    }
    spectrumClock_.start();
    return true;
}

void ClientSession::setAudioTiming(const AudioTiming& timing)
{
    timing_ = timing;
    receiver_.setClockFactor(timing.clockFactor());
}

bool ClientSession::stalled() const
{
    if (timing_.stallMs <= 0 || timing_.stallPeriodS <= 0)
        return false;
    const qint64 periodMs = qint64(timing_.stallPeriodS) * 1000;
    const qint64 ms = audioClock_.elapsed();
    // The first stall comes one period after the stream starts.
    return ms >= periodMs && ms % periodMs < timing_.stallMs;
}

void ClientSession::deliverAudio(const QByteArray& alaw)
{
    if (timing_.burstMs <= 0) {
        sendAudio(alaw);
        return;
    }
    held_.append(alaw);
}

void ClientSession::audioTick()
{
    const int block = std::max(1, audioBlockSamples());
    // Samples on the server's own clock, which runs clockFactor times real time.
    const qint64 due = qint64(audioClock_.nsecsElapsed() * timing_.clockFactor() * Demodulator::outputRate * 1e-9);
    if (due - samplesProduced_ > maxCatchUpSamples) {
        // the event loop stalled: skip ahead rather than burst
        samplesProduced_ = due - block;
    }
    const bool silent = stalled();
    while (!closed_ && due - samplesProduced_ >= block) {
        audio_.clear();
        receiver_.produceAudio(block, audio_);
        samplesProduced_ += block;
        if (transmitting())
            audio_.fill(char(0xD5)); // A-law silence
        if (streaming_ && !silent)
            deliverAudio(audio_);
    }
    if (timing_.burstMs > 0) {
        if (!heldClock_.isValid())
            heldClock_.start();
        if (heldClock_.elapsed() >= timing_.burstMs) {
            heldClock_.start();
            const QList<QByteArray> released = std::move(held_);
            held_.clear();
            for (const QByteArray& alaw : released)
                sendAudio(alaw);
        }
    }
}
