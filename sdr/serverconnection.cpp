#include "sdr/serverconnection.h"

#include "core/debug.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

ServerConnection::ServerConnection(const char* openLine, const char* closeLine, QObject* parent)
    : QObject(parent)
    , openLine(openLine)
    , closeLine(closeLine)
    , spectrumTimer(new QTimer(this))
    , connectTimer(new QTimer(this))
    , retryTimer(new QTimer(this))
    , pauseTimer(new QTimer(this))
    , goodbyeTimer(new QTimer(this))
{
    createSocket();
    connect(spectrumTimer, &QTimer::timeout, this, &ServerConnection::spectrumRequestDue);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, this, &ServerConnection::onConnectTimeout);
    retryTimer->setSingleShot(true);
    connect(retryTimer, &QTimer::timeout, this, &ServerConnection::attempt);
    pauseTimer->setSingleShot(true);
    connect(pauseTimer, &QTimer::timeout, this, &ServerConnection::attempt);
    goodbyeTimer->setSingleShot(true);
    connect(goodbyeTimer, &QTimer::timeout, this, [this] {
        debugPrint(0, "server did not close within %d ms", goodbyeTimer->interval());
        socket->abort();
        endGoodbye();
    });
}

int ServerConnection::retryDelayMs(int attempt)
{
    int delay = FirstRetryMs;
    for (int k = 0; k < attempt && delay < LongestRetryMs; ++k)
        delay *= 2;
    return qMin(delay, LongestRetryMs);
}

void ServerConnection::setAutoReconnect(bool on)
{
    autoReconnect = on;
    if (!on)
        stopRetrying();
}

ServerConnection::~ServerConnection()
{
    spectrumTimer->stop();
    connectTimer->stop();
    // Closing a connected socket reports its disconnection; nobody is left to hear it.
    socket->disconnect(this);
    delete socket;
}

void ServerConnection::open(const QString& address, uint16_t port)
{
    debugPrint(0, "%s %s %d", openLine, qPrintable(address), port);
    wanted = true;
    stopRetrying();
    this->address = address;
    this->port = port;
    // The next attempt follows the goodbye (endGoodbye).
    if (finishing)
        return;
    if (connectedNow) {
        // Given time to close while the event loop turns: a server that
        // takes one client at a time must see it gone before the next.
        replacing = true;
        socket->disconnectFromHost();
        replacing = false;
        pauseTimer->start(ReconnectPauseMs);
        return;
    }
    pauseTimer->stop();
    attempt();
}

void ServerConnection::attempt()
{
    // The end of a connection replaced here is the user's doing, not the server's.
    replacing = true;
    replaceSocket();
    replacing = false;
    // A numeric address only: a host name gives a null address and a failed
    // attempt, never a name lookup.
    socket->connectToHost(QHostAddress(address), port, QIODevice::ReadWrite);
    connectTimer->start(ConnectTimeoutMs);
}

void ServerConnection::close()
{
    wanted = false;
    // A goodbye going on ends the connection already.
    if (finishing)
        return;
    pauseTimer->stop();
    stopRetrying();
    shutDown();
}

void ServerConnection::stopRetrying()
{
    retryTimer->stop();
    reconnectingNow = false;
    retries = 0;
}

// One retry pending at a time: an error and the close it leads to are both
// reported, and each would ask again.
void ServerConnection::scheduleRetry()
{
    if (retryTimer->isActive())
        return;
    const int delay = retryDelayMs(retries++);
    reconnectingNow = true;
    // The new connection starts the streams, as the user's first one did.
    startOnConnect = true;
    debugPrint(0, "reconnecting in %d s", delay / 1000);
    emit reconnecting(delay / 1000);
    retryTimer->start(delay);
}

void ServerConnection::startSpectrumRequests(int intervalMs)
{
    if (intervalMs <= 0)
        return;
    spectrumIntervalMs = intervalMs;
    if (connectedNow)
        spectrumTimer->start(intervalMs);
}

void ServerConnection::stopSpectrumRequests()
{
    spectrumIntervalMs = 0;
    spectrumTimer->stop();
}

bool ServerConnection::spectrumRequestsRunning() const
{
    return spectrumIntervalMs > 0;
}

bool ServerConnection::spectrumRequestsTicking() const
{
    return spectrumTimer->isActive();
}

qint64 ServerConnection::bytesAvailable() const
{
    return socket->bytesAvailable();
}

qint64 ServerConnection::read(char* data, qint64 maxSize)
{
    return socket->read(data, maxSize);
}

// Between a closed connection and the next attempt there is nobody to
// write to; the next connection starts afresh.
void ServerConnection::write(const char* data, qint64 size)
{
    if (socket->isOpen() && !finishing)
        socket->write(data, size);
}

void ServerConnection::write(const QByteArray& data)
{
    if (socket->isOpen() && !finishing)
        socket->write(data);
}

void ServerConnection::flush()
{
    socket->flush();
}

qint64 ServerConnection::bytesToWrite() const
{
    return socket->bytesToWrite();
}

void ServerConnection::finish(int waitMs)
{
    if (finishing)
        return;
    if (!connectedNow || socket->state() != QAbstractSocket::ConnectedState) {
        close();
        emit finished();
        return;
    }
    wanted = false;
    pauseTimer->stop();
    stopRetrying();
    stopSpectrumRequests();
    finishing = true;
    halfClosed = false;
    goodbyeTimer->start(waitMs);
    socket->flush();
    if (socket->bytesToWrite() == 0)
        halfClose();
    // Otherwise once the rest has left (onBytesWritten).
}

void ServerConnection::halfClose()
{
    halfClosed = true;
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor >= 0)
        ::shutdown(int(descriptor), SHUT_WR);
    socket->readAll();
}

void ServerConnection::onBytesWritten()
{
    if (finishing && !halfClosed && socket->bytesToWrite() == 0)
        halfClose();
}

void ServerConnection::onReadyRead()
{
    // What the server says during the goodbye is read and dropped.
    if (finishing) {
        socket->readAll();
        return;
    }
    emit readyRead();
}

void ServerConnection::endGoodbye()
{
    if (!finishing)
        return;
    finishing = false;
    goodbyeTimer->stop();
    // A socket aborted here has reported its end already; one that is still
    // open is closed now.
    if (connectedNow)
        shutDown();
    emit finished();
    // The user asked for the server again meanwhile.
    if (wanted)
        attempt();
}

void ServerConnection::createSocket()
{
    socket = new QTcpSocket(this);
    socket->setReadBufferSize(ReadBufferSize);
    connect(socket, &QTcpSocket::connected, this, &ServerConnection::onConnected);
    connect(socket, &QTcpSocket::disconnected, this, &ServerConnection::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &ServerConnection::onError);
    connect(socket, &QTcpSocket::readyRead, this, &ServerConnection::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &ServerConnection::onBytesWritten);
}

// The old socket may be the sender of the signal that led here, so it is
// deleted later; it must not report anything on its way out.
void ServerConnection::replaceSocket()
{
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (connectedNow)
        onDisconnected();
    createSocket();
}

// Ends the connection or the attempt, whoever wants it ended.
void ServerConnection::shutDown()
{
    if (closeLine)
        debugPrint(0, "%s", closeLine);
    startOnConnect = true;
    stopSpectrumRequests();
    // An attempt given up here must not report a time-out later, when
    // another back-end may already be connected.
    connectTimer->stop();
    // A pending attempt is abandoned outright; left alone it could still
    // connect after the caller has given up on it.
    if (socket->state() < QAbstractSocket::ConnectedState)
        socket->abort();
    else
        socket->disconnectFromHost();
}

void ServerConnection::onConnected()
{
    // Every small write leaves at once: with Nagle's algorithm a block waits
    // for the acknowledgement of the last one, which a server delays by up to
    // 40 ms, so that transmit blocks left in clumps with 40 ms holes.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connectTimer->stop();
    stopRetrying();
    connectedNow = true;
    if (spectrumIntervalMs > 0)
        spectrumTimer->start(spectrumIntervalMs);
    debugPrint(0, "connected");
    emit connected();
}

void ServerConnection::onDisconnected()
{
    const bool wasConnected = connectedNow;
    connectTimer->stop();
    connectedNow = false;
    spectrumTimer->stop();
    debugPrint(0, "disconnected");
    // Only a connection that was up and dropped while the user still wants
    // it comes back; a first attempt that fails stays failed.
    if (autoReconnect && wanted && !replacing && (wasConnected || reconnectingNow))
        scheduleRetry();
    emit disconnected();
    // The server closed after the goodbye.
    if (finishing)
        endGoodbye();
}

void ServerConnection::onError(QAbstractSocket::SocketError)
{
    onDisconnected();
}

// The server never answered: the attempt ends as if given up, but the user
// still wants the connection.
void ServerConnection::onConnectTimeout()
{
    debugPrint(0, "connect timeout");
    shutDown();
    onDisconnected();
}
