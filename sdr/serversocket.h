#pragma once

// The server connection's socket, as both back-ends make and replace it.

#include <QTcpSocket>

namespace ServerSocket {

// Bounds what one readyRead brings: a server flooding faster than the stream
// is handled is slowed by TCP instead of stalling the event loop.
constexpr qint64 ReadBufferSize = 256 * 1024;

// A new socket owned by the back-end, its four signals connected to the
// back-end's slots.
template <typename Backend>
QTcpSocket* create(Backend* backend, void (Backend::*onConnected)(), void (Backend::*onDisconnected)(),
    void (Backend::*onError)(QAbstractSocket::SocketError), void (Backend::*onReadyRead)())
{
    auto* socket = new QTcpSocket(backend);
    socket->setReadBufferSize(ReadBufferSize);
    QObject::connect(socket, &QTcpSocket::connected, backend, onConnected);
    QObject::connect(socket, &QTcpSocket::disconnected, backend, onDisconnected);
    QObject::connect(socket, &QTcpSocket::errorOccurred, backend, onError);
    QObject::connect(socket, &QTcpSocket::readyRead, backend, onReadyRead);
    return socket;
}

// Drops a socket that is being replaced. It may be the sender of the signal
// that led here, so it is deleted later; it must not report anything to the
// back-end on its way out.
inline void retire(QTcpSocket* socket, QObject* backend)
{
    socket->disconnect(backend);
    socket->abort();
    socket->deleteLater();
}

} // namespace ServerSocket
