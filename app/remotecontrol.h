#pragma once

// The UDP remote control: other programs tune the radio, read its frequency
// and key the transmitter with short text datagrams (see RemoteRequest).
// Requests become commands with origin Control, so they take the same route
// as the user's own.
//
// Because a request can key the transmitter, only senders listed in the
// setting "Remote/allowedSenders" (addresses or subnets such as
// "192.168.1.0/24"; loopback by default) are obeyed. Datagrams from anyone
// else are dropped with a debug line and get no answer.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <functional>

#include "allowedsenders.h"

class QSettings;
class QUdpSocket;

class RemoteControl : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 13222;
    // Datagrams handled per readyRead before the event loop gets its turn.
    static constexpr int maxDatagramsPerRead = 64;

    // currentFrequency answers frequency queries (the stored receive frequency).
    RemoteControl(QSettings* settings, std::function<int()> currentFrequency, QObject* parent = nullptr);

    // Binds on all local addresses, sharing the port with other programs.
    bool bind(quint16 port = defaultPort);
    quint16 localPort() const;

    bool isAllowedSender(const QHostAddress& sender) const;

signals:
    void command(int origin, int cmd, int par);

public slots:
    void readHamLibUDPData();

private:
    void handleDatagram(const QByteArray& data, const QHostAddress& sender, quint16 senderPort);
    void reportRefusedSender(const QHostAddress& sender);

    QUdpSocket* udpSocket;
    std::function<int()> currentFrequency;
    AllowedSenders allowedSenders;
    QElapsedTimer refusedLogTimer;
    int refusedSinceLog = 0;
};
