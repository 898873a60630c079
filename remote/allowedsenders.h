#pragma once

// The senders that may drive the radio from the network: addresses or
// subnets such as "192.168.1.0/24" from the setting "Remote/allowedSenders",
// loopback only by default. Shared by every remote-control entry point,
// because each of them can key the transmitter.

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

class QSettings;

class AllowedSenders {
public:
    static const QString settingsKey;

    // Reads the list (writing the effective value back); entries that are
    // neither an address nor a subnet are skipped with a debug line.
    static AllowedSenders fromSettings(QSettings* settings);

    bool contains(const QHostAddress& sender) const;

    // An IPv4 peer of a dual-stack socket shows up as ::ffff:a.b.c.d; this
    // gives the plain IPv4 address for comparisons and log lines.
    static QHostAddress plainAddress(const QHostAddress& address);

private:
    QList<QPair<QHostAddress, int>> subnets;
};
