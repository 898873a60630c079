/*
 * Builds the sender list from QSettings as (address, prefix length) pairs, then answers whether a
 * peer is in it. contains() first turns an IPv4-mapped IPv6 peer into plain IPv4 through
 * plainAddress(), so peers of a dual-stack socket are compared against IPv4 entries.
 */
#include "remote/allowedsenders.h"

#include <QSettings>
#include <QStringList>

#include "core/debug.h"

const QString AllowedSenders::settingsKey = QStringLiteral("Remote/allowedSenders");

AllowedSenders AllowedSenders::fromSettings(QSettings* settings)
{
    const QStringList defaultEntries { QStringLiteral("127.0.0.0/8"), QStringLiteral("::1") };
    // The user's key: without it the built-in list applies, written nowhere.
    const QStringList entries = settings->value(settingsKey, defaultEntries).toStringList();

    AllowedSenders allowed;
    for (const QString& entry : entries) {
        const QString text = entry.trimmed();
        // parseSubnet() would read a bare "10.0.0.0" as 10/8; a bare address means itself.
        const auto subnet = text.contains(QLatin1Char('/'))
            ? QHostAddress::parseSubnet(text)
            : qMakePair(QHostAddress(text), QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
        // parseSubnet() gives a null address and prefix -1 on bad text; a bare entry that is no
        // address, such as an empty one, gives a null address.
        if (subnet.first.isNull() || subnet.second < 0) {
            debugPrint(0, "remote control: ignoring \"%s\" in %s", qPrintable(text), qPrintable(settingsKey));
            continue;
        }
        allowed.subnets.append(subnet);
    }
    return allowed;
}

bool AllowedSenders::contains(const QHostAddress& sender) const
{
    const QHostAddress address = plainAddress(sender);
    // An empty list, or one whose every entry was skipped, admits no sender.
    for (const auto& subnet : subnets) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

QHostAddress AllowedSenders::plainAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}
