/*
 * Accepts connections on a free local port and takes the newest one as the client. It cuts the
 * client's bytes into frames and parses them into the request list, which merged() and
 * sawCommand() answer from.
 */
#include "nativetestpeer.h"

NativeTestPeer::NativeTestPeer()
{
    // Port 0 lets the system pick a free port, which port() reports.
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, &NativeTestPeer::accept);
}

ORVOGuiProto::ORVOGuiMessage NativeTestPeer::merged() const
{
    ORVOGuiProto::ORVOGuiMessage result;
    for (const auto& request : requests)
        result.MergeFrom(request);
    return result;
}

bool NativeTestPeer::sawCommand(ORVOGuiProto::ORVOGuiMessage::Command command) const
{
    for (const auto& request : requests) {
        if (request.has_command() && request.command() == command)
            return true;
    }
    return false;
}

void NativeTestPeer::accept()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        ++connections;
        // A new connection replaces the client and starts an empty record; readFrames() ignores
        // bytes still coming from an older socket.
        client = socket;
        buffer.clear();
        requests.clear();
        connect(socket, &QTcpSocket::readyRead, this, &NativeTestPeer::readFrames);
    }
}

void NativeTestPeer::readFrames()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (socket != client)
        return;
    buffer += socket->readAll();
    // "QJ", 16-bit little-endian payload length, payload.
    while (buffer.size() >= 4 && buffer.startsWith("QJ")) {
        // Low byte first: the bytes 0x10 0x01 give a payload of 272 bytes.
        const int length = quint8(buffer[2]) | (quint8(buffer[3]) << 8);
        // A partial frame keeps its bytes in buffer until the next readyRead completes it.
        if (buffer.size() < 4 + length)
            return;
        ORVOGuiProto::ORVOGuiMessage message;
        // A payload that fails to parse is dropped from buffer without being recorded.
        if (message.ParseFromArray(buffer.constData() + 4, length))
            requests.append(message);
        buffer.remove(0, 4 + length);
    }
}
