#pragma once

// The rig-control server: logging and digital-mode programs (anything built
// on Hamlib, through its "NET rigctl" model) tune the radio, set mode and
// passband, key the transmitter and read the signal strength over TCP, port
// 4532 by default (setting "Remote/rigctlPort", 0 switches it off). Several
// programs may be connected at once; each connection's lines are answered in
// order (see RigctlProtocol); the mode and passband one of them set are read
// back on all of them.
//
// Changes leave as commands with origin Control, so they take the same route
// as the user's own. Because a connection can key the transmitter, only
// senders in "Remote/allowedSenders" are served; any other connection is
// closed at once with a debug line.

#include <QHostAddress>
#include <QObject>
#include <functional>
#include <map>
#include <optional>

#include "remote/allowedsenders.h"
#include "remote/rigctlprotocol.h"

class QSettings;
class QTcpServer;
class QTcpSocket;

class RigctlServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 4532;

    // storedValue reads the current value of a state command (the command
    // state store).
    RigctlServer(QSettings* settings, std::function<int(int id)> storedValue, QObject* parent = nullptr);
    ~RigctlServer() override;

    // Listens on the port from the settings on all local addresses; a port of
    // 0 leaves the server off. False when the port cannot be had.
    bool start();
    // Listens on the given address and port (0: any free port).
    bool listen(const QHostAddress& address, quint16 port);
    quint16 serverPort() const;
    int connectionCount() const { return int(sessions.size()); }

signals:
    void command(int origin, int cmd, int par);

public slots:
    // Connected to the controller's echo: keeps the last signal strength.
    void observe(int origin, int cmd, int par);

private:
    void acceptConnections();
    void serve(QTcpSocket* socket);
    void serveLines(QTcpSocket* socket);
    // False when the connection has ended.
    bool answer(QTcpSocket* socket, const QByteArray& line);
    RigctlProtocol::RigState currentState() const;
    void drop(QTcpSocket* socket);
    void forget(QTcpSocket* socket);

    QTcpServer* tcpServer;
    QSettings* settings;
    std::function<int(int)> storedValue;
    AllowedSenders allowedSenders;
    std::map<QTcpSocket*, RigctlProtocol> sessions;
    std::optional<int> lastRssi;
    bool serving = false;
    std::optional<RigctlProtocol::ModeMemory> modeMemory;
};
