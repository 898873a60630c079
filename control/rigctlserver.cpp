#include "control/rigctlserver.h"

#include <QDebug>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/commands.h"
#include "core/debug.h"
#include "core/settingsutil.h"

namespace {
const QString portKey = QStringLiteral("Remote/rigctlPort");
// Input is taken in bites of this size, and only while earlier lines have
// been answered, so a flood waits in the socket rather than in memory.
constexpr qint64 ReadChunk = 4096;
constexpr qint64 SocketReadBuffer = 64 * 1024;
// A client that sends without reading its answers is not served further
// until they have drained.
constexpr qint64 MaxPendingReplyBytes = 64 * 1024;

QString peerName(const QTcpSocket* socket)
{
    return AllowedSenders::plainAddress(socket->peerAddress()).toString() + QLatin1Char(':')
        + QString::number(socket->peerPort());
}
} // namespace

RigctlServer::RigctlServer(QSettings* settings, std::function<int(int)> storedValue, QObject* parent)
    : QObject(parent)
    , tcpServer(new QTcpServer(this))
    , settings(settings)
    , storedValue(std::move(storedValue))
    , allowedSenders(AllowedSenders::fromSettings(settings))
{
    connect(tcpServer, &QTcpServer::newConnection, this, &RigctlServer::acceptConnections);
}

RigctlServer::~RigctlServer()
{
    // The sockets are children and go with this object; nothing may call back.
    for (auto& session : sessions)
        session.first->disconnect(this);
}

bool RigctlServer::start()
{
    const int port = settingToInt(settings, portKey, defaultPort);
    if (port == 0) {
        debugPrint(1, "rig control: off (%s is 0)", qPrintable(portKey));
        return true;
    }
    if (port < 0 || port > 65535) {
        debugPrint(0, "rig control: off, %s %i is no port", qPrintable(portKey), port);
        return false;
    }
    return listen(QHostAddress::Any, quint16(port));
}

bool RigctlServer::listen(const QHostAddress& address, quint16 port)
{
    if (tcpServer->listen(address, port)) {
        debugPrint(1, "rig control: listening on TCP port %u", unsigned(tcpServer->serverPort()));
        return true;
    }
    debugPrint(
        0, "rig control: cannot listen on TCP port %u: %s", unsigned(port), qPrintable(tcpServer->errorString()));
    return false;
}

quint16 RigctlServer::serverPort() const
{
    return tcpServer->serverPort();
}

void RigctlServer::observe(int origin, int cmd, int par)
{
    Q_UNUSED(origin)
    if (cmd == RSSI)
        lastRssi = par;
}

void RigctlServer::acceptConnections()
{
    while (QTcpSocket* socket = tcpServer->nextPendingConnection()) {
        socket->setParent(this);
        if (!allowedSenders.contains(socket->peerAddress())) {
            debugPrint(0, "rig control: connection from %s refused (not in %s)", qPrintable(peerName(socket)),
                qPrintable(AllowedSenders::settingsKey));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        debugPrint(0, "rig control: connection from %s", qPrintable(peerName(socket)));
        socket->setReadBufferSize(SocketReadBuffer);
        sessions.emplace(socket, RigctlProtocol());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            forget(socket);
            socket->deleteLater();
        });
        serve(socket);
    }
}

void RigctlServer::serve(QTcpSocket* socket)
{
    // Each answer is flushed at once, and the flush reports the bytes it
    // wrote: the loop below goes on by itself, it is not entered again.
    if (serving)
        return;
    serving = true;
    serveLines(socket);
    serving = false;
}

void RigctlServer::serveLines(QTcpSocket* socket)
{
    const auto session = sessions.find(socket);
    if (session == sessions.end())
        return;
    RigctlProtocol& protocol = session->second;
    QByteArray line;
    while (socket->bytesToWrite() <= MaxPendingReplyBytes) {
        if (protocol.nextLine(&line)) {
            if (!answer(socket, line))
                return;
            continue;
        }
        if (socket->bytesAvailable() <= 0)
            return;
        if (!protocol.feed(socket->read(ReadChunk))) {
            debugPrint(0, "rig control: %s sent a line longer than %i bytes, closing", qPrintable(peerName(socket)),
                RigctlProtocol::MaxLineLength);
            drop(socket);
            return;
        }
    }
}

bool RigctlServer::answer(QTcpSocket* socket, const QByteArray& line)
{
    RigctlProtocol::Result result = RigctlProtocol::handle(line, currentState());
    if (!result.problem.isEmpty())
        qWarning().noquote()
            << QStringLiteral("rig control: %1: %2").arg(peerName(socket), QString::fromLatin1(result.problem));
    for (const RigctlProtocol::Command& change : result.commands)
        emit command(CommandOrigin::Control, change.id, change.par);
    // The router refuses keying while transmitting is off (or no server is
    // connected): the program is told, as by a radio that cannot transmit.
    if (RigctlProtocol::keys(result) && storedValue(TX) == 0) {
        debugPrint(0, "rig control: %s asked to transmit; refused", qPrintable(peerName(socket)));
        result.reply = RigctlProtocol::refusedKeying();
    }
    // Kept for every connection: a program that set the mode on one connection
    // reads it back on the next.
    if (result.modeRequest)
        modeMemory = RigctlProtocol::remember(*result.modeRequest, currentState());
    // Written now, not on the next pass of the event loop: a one-shot client
    // closes its sending side right after its line, and once the socket sees
    // that end it closes, dropping whatever it still held. What the kernel
    // has is delivered before the close, as rigctld's answers are.
    socket->write(result.reply);
    socket->flush();
    if (sessions.find(socket) == sessions.end())
        return false; // the flush found the connection gone
    if (!result.closeConnection)
        return true;
    // Answers already written still reach the client before the close.
    forget(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    return false;
}

RigctlProtocol::RigState RigctlServer::currentState() const
{
    RigctlProtocol::RigState state;
    state.frequency = storedValue(RX_FREQ);
    state.mode = storedValue(MODE);
    state.filterLow = storedValue(FILTER_RX_LO);
    state.filterHigh = storedValue(FILTER_RX_HI);
    state.tx = storedValue(TX);
    state.mic = storedValue(MIC);
    state.rssi = lastRssi;
    state.modeMemory = modeMemory;
    return state;
}

void RigctlServer::drop(QTcpSocket* socket)
{
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

void RigctlServer::forget(QTcpSocket* socket)
{
    if (sessions.erase(socket) == 0)
        return;
    debugPrint(0, "rig control: connection from %s closed", qPrintable(peerName(socket)));
    socket->disconnect(this);
}
