/*
 * Serves the two directory files over HTTP, one response per connection. acceptConnections adopts
 * each socket and arms a 10 s abort. readRequest keeps the bytes received so far in a dynamic
 * property on the socket until HttpRequest reports a complete head, then answer writes the status,
 * headers and body and closes. The listed address is the local address the client reached. The
 * ports come from the setters, which must run before clients ask.
 */
#include "directoryserver.h"

#include "directorylisting.h"
#include "httprequest.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int requestTimeoutMs = 10000;
// Name of the socket property that holds that socket's partial request, so no map of sockets to
// buffers is needed.
const char* const bufferProperty = "request";
} // namespace

DirectoryServer::DirectoryServer(QObject* parent)
    : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &DirectoryServer::acceptConnections);
}

bool DirectoryServer::listen(const QHostAddress& address, quint16 port)
{
    return server.listen(address, port);
}

void DirectoryServer::setQtRadio(quint16 basePort, int receiverCount)
{
    qtRadioPort = basePort;
    receivers = receiverCount;
}

void DirectoryServer::acceptConnections()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // Parenting to the server means any sockets still open are deleted along with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // a client that never finishes its request does not keep the socket
        QTimer::singleShot(requestTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
}

void DirectoryServer::readRequest(QTcpSocket* socket)
{
    // Appends the new bytes to those kept from earlier readyRead signals and parses the whole head
    // again.
    QByteArray received = socket->property(bufferProperty).toByteArray() + socket->readAll();
    const HttpRequest request = HttpRequest::parse(received);
    switch (request.status()) {
    case HttpRequest::Status::Incomplete:
        // Keeps the bytes and waits for the next readyRead.
        socket->setProperty(bufferProperty, received);
        return;
    case HttpRequest::Status::TooLarge:
        qWarning("directory: request head too large from %s", qPrintable(socket->peerAddress().toString()));
        answer(socket, 431, "Request Header Fields Too Large", {});
        return;
    case HttpRequest::Status::Malformed:
        qWarning("directory: malformed request from %s", qPrintable(socket->peerAddress().toString()));
        answer(socket, 400, "Bad Request", {});
        return;
    case HttpRequest::Status::Complete:
        break;
    }
    socket->setProperty(bufferProperty, QVariant());
    if (request.method() != "GET") {
        answer(socket, 405, "Method Not Allowed", {});
        return;
    }
    const QByteArray content = body(request.path(), socket);
    // Both listing lines are never empty, so empty content only means an unknown path.
    if (content.isEmpty()) {
        answer(socket, 404, "Not Found", {});
        return;
    }
    answer(socket, 200, "OK", content);
}

QByteArray DirectoryServer::body(const QByteArray& path, const QTcpSocket* socket) const
{
    // the address the client reached us on is the one it can connect to
    QHostAddress local = socket->localAddress();
    bool isV4 = false;
    const quint32 v4 = local.toIPv4Address(&isV4);
    const QString address = isV4 ? QHostAddress(v4).toString() : local.toString();
    if (path == DirectoryListing::nativePath)
        return DirectoryListing::nativeDirectory(address, nativePort);
    if (path == DirectoryListing::qtRadioPath)
        return DirectoryListing::qtRadioDirectory(address, qtRadioPort, receivers);
    return {};
}

void DirectoryServer::answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: text/plain; charset=ISO-8859-1\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // one answer per connection: whatever else the client sends is ignored
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write(head + body);
    // disconnectFromHost closes only after the written bytes are flushed; the disconnected signal
    // then deletes the socket.
    socket->disconnectFromHost();
}
