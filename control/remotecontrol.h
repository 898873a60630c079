#pragma once

// The UDP remote control: other programs tune the radio, read its frequency
// and key the transmitter with short text datagrams (see RemoteRequest), on
// UDP port 13222 by default (setting "Remote/udpPort", 0 switches it off).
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

#include "remote/allowedsenders.h"

class QSettings;
class QUdpSocket;

class RemoteControl : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 13222;
    static const QString portKey;
    // Datagrams handled per readyRead before the event loop gets its turn.
    static constexpr int maxDatagramsPerRead = 64;

    // currentFrequency answers frequency queries (the stored receive frequency).
    RemoteControl(QSettings* settings, std::function<int()> currentFrequency, QObject* parent = nullptr);

    // The port in the settings, the default when there is none; the value
    // read is written back. 0 means off.
    static int portSetting(QSettings* settings);

    // Binds to the port from the settings; a port of 0 leaves the remote
    // control off. False when the port cannot be had.
    bool start();
    // Binds on all local addresses, sharing the port with other programs
    // (0: any free port).
    bool bind(quint16 port);
    quint16 localPort() const;

    bool isAllowedSender(const QHostAddress& sender) const;

signals:
    void command(int origin, int cmd, int par);

public slots:
    void readHamLibUDPData();

private:
    void handleDatagram(const QByteArray& data, const QHostAddress& sender, quint16 senderPort);
    void reportRefusedSender(const QHostAddress& sender);
    void reportBadFrequency(const QString& word, const QHostAddress& sender);

    QSettings* settings;
    QUdpSocket* udpSocket;
    std::function<int()> currentFrequency;
    AllowedSenders allowedSenders;
    QElapsedTimer refusedLogTimer;
    int refusedSinceLog = 0;
    QElapsedTimer badLogTimer;
    int badSinceLog = 0;
};
