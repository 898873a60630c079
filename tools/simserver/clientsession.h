#pragma once

#include "audiotiming.h"
#include "simreceiver.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;
class Transmitter;

// One client connection of either protocol: its own receiver on the shared
// band, audio paced in real time at 8000 samples/s, and a bound on what may
// queue up for a client that does not read. Bad input or an overfull queue
// closes this connection only.
class ClientSession : public QObject {
    Q_OBJECT
public:
    ClientSession(QTcpSocket* connection, const Band& band, const QElapsedTimer& clock, qint64 queueBound,
        QObject* parent = nullptr);
    ~ClientSession() override;

    // Before the first audio tick.
    void setAudioTiming(const AudioTiming& timing);
    // The server's transmit side; none: this session cannot transmit.
    void setTransmitter(Transmitter* transmitter) { sessionTransmitter = transmitter; }
    QString peer() const { return peerName; }
    bool isStreaming() const { return streaming; }

    // Shortest time between two spectrum frames for one client; requests
    // coming faster are dropped, so a flood costs no more than this rate.
    static constexpr int minSpectrumIntervalMs = 10;
    static constexpr int audioTickMs = 20;

signals:
    void finished(ClientSession* session);

protected:
    virtual void handleBytes(const char* data, int size) = 0;
    // One block of A-law audio to send in the protocol's format.
    virtual void sendAudio(const QByteArray& alaw) = 0;
    virtual int audioBlockSamples() const = 0;

    void send(const QByteArray& bytes);
    // Warns with the reason and drops the connection.
    void close(const QString& reason);
    void setStreaming(bool on);
    double bandTime() const;
    // False when the client asks for spectra faster than the bound.
    bool spectrumAllowed();
    SimReceiver& receiver() { return simReceiver; }
    bool isClosed() const { return closed; }

private:
    void readSocket();
    void audioTick();
    bool stalled() const;
    void deliverAudio(const QByteArray& alaw);

    QTcpSocket* socket;
    QString peerName;
    const Band& band;
    const QElapsedTimer& bandClock;
    qint64 maxQueue;
    SimReceiver simReceiver;
    QTimer audioTimer;
    QElapsedTimer audioClock;
    qint64 samplesProduced = 0;
    QElapsedTimer spectrumClock;
    int droppedSpectra = 0;
    bool streaming = false;
    bool closed = false;
    QByteArray audio;
    AudioTiming timing;
    QList<QByteArray> held;
    QElapsedTimer heldClock;

    Transmitter* sessionTransmitter = nullptr;

protected:
    const AudioTiming& audioTiming() const { return timing; }
    Transmitter* transmitter() const { return sessionTransmitter; }
    // Keyed: the receive audio is muted, as a transceiver does.
    bool transmitting() const;
};
