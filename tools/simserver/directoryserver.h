#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A minimal HTTP server for the two directory files. Each connection gets
// one answer and is closed; requests with heads above a bound, other methods
// and unknown paths get an error status.
class DirectoryServer : public QObject {
    Q_OBJECT
public:
    explicit DirectoryServer(QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server.serverPort(); }
    QString errorString() const { return server.errorString(); }

    // Where the directories send clients.
    void setNativePort(quint16 port) { nativePort = port; }
    void setQtRadio(quint16 basePort, int receivers);

private:
    void acceptConnections();
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& body);
    QByteArray body(const QByteArray& path, const QTcpSocket* socket) const;

    QTcpServer server;
    quint16 nativePort = 8008;
    quint16 qtRadioPort = 8000;
    int receivers = 8;
};
