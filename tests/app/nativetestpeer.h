#pragma once

// A native radio server stand-in: a real QTcpServer on 127.0.0.1, port 0,
// that decodes the client's "QJ" frames into request messages and keeps the
// latest value of every field it has seen.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "wire/orvogui.pb.h"

class NativeTestPeer : public QObject {
    Q_OBJECT

public:
    NativeTestPeer();

    quint16 port() const { return server.serverPort(); }
    int connectionCount() const { return connections; }
    int requestCount() const { return requests.size(); }
    // The fields of all requests since the connection, later ones winning.
    ORVOGuiProto::ORVOGuiMessage merged() const;
    bool sawCommand(ORVOGuiProto::ORVOGuiMessage::Command command) const;

private:
    void accept();
    void readFrames();

    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray buffer;
    QList<ORVOGuiProto::ORVOGuiMessage> requests;
    int connections = 0;
};
