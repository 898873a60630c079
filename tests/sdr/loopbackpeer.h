#pragma once

// A radio server stand-in for back-end tests: a real QTcpServer on
// 127.0.0.1, port 0, that records every byte a client sends and writes
// whatever the test gives it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class LoopbackPeer : public QObject {
    Q_OBJECT

public:
    LoopbackPeer();

    quint16 port() const { return server.serverPort(); }
    int connectionCount() const { return connections; }
    bool hasClient() const { return client && client->state() == QAbstractSocket::ConnectedState; }

    // Everything the current client has sent since its connection.
    QByteArray received() const { return bytes; }
    void clearReceived() { bytes.clear(); }

    // Writes and flushes, so that separate calls tend to arrive as separate reads.
    void send(const QByteArray& data);
    void dropClient();
    void close() { server.close(); }

private:
    void accept();

    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray bytes;
    int connections = 0;
};
