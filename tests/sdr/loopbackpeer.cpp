/*
 * Accepts test clients on a loopback server and keeps only the newest one. Each new connection
 * replaces the previous client, clears the received bytes and raises the count.
 */
#include "loopbackpeer.h"

LoopbackPeer::LoopbackPeer()
{
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, &LoopbackPeer::accept);
}

void LoopbackPeer::send(const QByteArray& data)
{
    if (!client)
        return;
    client->write(data);
    client->flush();
}

void LoopbackPeer::dropClient()
{
    if (client)
        client->disconnectFromHost();
}

void LoopbackPeer::accept()
{
    while (QTcpSocket* next = server.nextPendingConnection()) {
        if (client)
            client->deleteLater();
        client = next;
        bytes.clear();
        ++connections;
        // Data still arriving on a replaced socket is ignored, so received() holds only the
        // current client's bytes.
        connect(next, &QTcpSocket::readyRead, this, [this, next] {
            if (next == client)
                bytes += next->readAll();
        });
    }
}
