#pragma once

// The TCP connection to a radio server, as both back-ends hold it: a socket
// made afresh for every attempt, the time-out of an attempt, whether the next
// connection is to start the streams, and the timer that asks for spectrum
// frames. What is said over the connection is the back-end's own: it is told
// when the connection comes up and goes down, when bytes arrive and when a
// spectrum request is due, and it reads and writes through this object.
//
// Who ends a connection matters: the user wants one (open) until giving it up
// (close); the server may drop it, an attempt may be refused or time out, all
// while the user still wants it (isWanted stays set). Every end is reported
// by disconnected(). Only with auto-reconnect on does a connection that the
// server dropped come back on its own: attempts follow after 1, 2, 4 ... and
// at most 30 s (reconnecting() tells each wait) until one succeeds or the user
// gives the connection up; each new connection starts the streams, as the
// first one did.
//
// Lives in the thread that creates it, with its socket and timers.

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <cstdint>

class QTcpSocket;
class QTimer;

class ServerConnection : public QObject {
    Q_OBJECT

public:
    // An attempt that has not connected by then is given up.
    static constexpr int ConnectTimeoutMs = 1000;
    // A live connection is given this long to close before the next attempt.
    static constexpr int ReconnectPauseMs = 200;
    // Bounds what one readyRead brings: a server flooding faster than the
    // stream is handled is slowed by TCP instead of stalling the event loop.
    static constexpr qint64 ReadBufferSize = 256 * 1024;
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LongestRetryMs = 30000;

    // The wait before reconnection attempt number attempt (0 for the first).
    static int retryDelayMs(int attempt);

    // The debug lines of each protocol's client are worded its own way:
    // openLine is followed by the address and port of every attempt,
    // closeLine (none if null) starts every close.
    ServerConnection(const char* openLine, const char* closeLine, QObject* parent = nullptr);
    ~ServerConnection() override;

    // The user wants a connection: a live one is closed, then a new socket
    // starts an attempt at a numeric address (a host name fails, no lookup).
    void open(const QString& address, uint16_t port);
    // The user gives the connection up: a pending attempt is abandoned, a
    // live connection closed. The next connection is to start the streams.
    void close();

    // Whether the user's last word was open(); a server's drop leaves it set.
    bool isWanted() const { return wanted; }
    bool isConnected() const { return connectedNow; }
    // Off unless set; off again stops a pending retry.
    void setAutoReconnect(bool on);
    // A dropped connection is being brought back.
    bool isReconnecting() const { return reconnectingNow; }

    // Whether the next connection is to start audio and spectrum.
    bool startWanted() const { return startOnConnect; }
    void setStartWanted(bool start) { startOnConnect = start; }

    // Asks for the periodic spectrumRequestDue() when the interval is
    // positive (a zero interval would be a busy loop of requests). They are
    // due only while connected: without a connection a request would be
    // dropped anyway, and a timer ticking for nothing wakes the whole GUI
    // thread with every frame interval (the back-end not in use never
    // connects at all). A request that is still wanted when a connection
    // comes up starts with it; a close forgets it.
    void startSpectrumRequests(int intervalMs);
    void stopSpectrumRequests();
    // Whether spectrum requests are wanted, connected or not.
    bool spectrumRequestsRunning() const;
    // Whether the request timer ticks now.
    bool spectrumRequestsTicking() const;

    qint64 bytesAvailable() const;
    qint64 read(char* data, qint64 maxSize);
    // One write call for the whole block.
    void write(const char* data, qint64 size);
    void write(const QByteArray& data);
    // Hands what is written to the system now, without waiting: a command
    // written just before the program ends still leaves.
    void flush();
    // What is written but not yet handed to the system.
    qint64 bytesToWrite() const;
    // Ends a live connection so that what was written reaches the server,
    // without waiting in the caller: hands everything to the system, tells
    // the server nothing more follows once it has left, and reads and drops
    // what the server still sends until it closes, for at most waitMs; then
    // the connection is closed (disconnected()) and finished() follows.
    // Closing with received bytes unread would make the system reset the
    // connection and discard what it had not sent yet. Without a live
    // connection it is close(), and finished() follows at once. The user
    // gives the connection up: no reconnection follows; open() meanwhile
    // cuts the goodbye short.
    void finish(int waitMs);
    // A goodbye is going on.
    bool isFinishing() const { return finishing; }

signals:
    void connected();
    // Every end of a connection or an attempt: closed by either side, a
    // socket error, a time-out. A socket error and the close it leads to
    // are each reported.
    void disconnected();
    void readyRead();
    void spectrumRequestDue();
    // The server dropped the connection or a reconnection attempt failed; the
    // next attempt follows in seconds. Comes before the disconnected() that
    // reports the end.
    void reconnecting(int seconds);
    // The goodbye that finish() began is over.
    void finished();

private:
    void createSocket();
    void replaceSocket();
    void shutDown();
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError code);
    void onConnectTimeout();
    void attempt();
    void scheduleRetry();
    void stopRetrying();
    void onReadyRead();
    void onBytesWritten();
    void halfClose();
    void endGoodbye();

    const char* openLine;
    const char* closeLine;
    QTcpSocket* socket = nullptr;
    QTimer* spectrumTimer;
    QTimer* connectTimer;
    QTimer* retryTimer;
    // The pause between closing a live connection and the next attempt.
    QTimer* pauseTimer;
    // Bounds the goodbye that finish() began.
    QTimer* goodbyeTimer;
    QString address;
    uint16_t port = 0;
    int retries = 0;
    bool autoReconnect = false;
    bool reconnectingNow = false;
    bool replacing = false;
    bool wanted = false;
    bool connectedNow = false;
    int spectrumIntervalMs = 0; // requests wanted at this interval; 0: none
    bool startOnConnect = false;
    bool finishing = false;
    bool halfClosed = false;
};
