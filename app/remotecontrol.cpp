/*
 * Listens on a UDP socket, drops datagrams from senders outside the configured addresses and
 * subnets, and turns the rest into routed commands or frequency answers. The constructor reads the
 * allowed list once and writes it back, so a later edit to the setting takes effect only when the
 * object is built again. bind() must succeed before any datagram arrives. readHamLibUDPData()
 * takes a bounded batch, checks each sender, and passes each accepted datagram to
 * handleDatagram(), which parses it with RemoteRequest.
 */
#include "remotecontrol.h"

#include <QNetworkDatagram>
#include <QSettings>
#include <QUdpSocket>

#include "commands.h"
#include "debug.h"
#include "remoterequest.h"

namespace {
const QString allowedSendersKey = QStringLiteral("Remote/allowedSenders");
// Loopback only: every 127.x.x.x address and the IPv6 loopback; used when the setting is absent.
const QStringList defaultAllowedSenders { QStringLiteral("127.0.0.0/8"), QStringLiteral("::1") };

// An IPv4 sender reaching a dual-stack socket shows up as ::ffff:a.b.c.d.
QHostAddress plainAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}
} // namespace

RemoteControl::RemoteControl(QSettings* settings, std::function<int()> currentFrequency, QObject* parent)
    : QObject(parent)
    , udpSocket(new QUdpSocket(this))
    , currentFrequency(std::move(currentFrequency))
{
    readAllowedSenders(settings);
    connect(udpSocket, &QUdpSocket::readyRead, this, &RemoteControl::readHamLibUDPData);
}

bool RemoteControl::bind(quint16 port)
{
    if (udpSocket->bind(QHostAddress::Any, port, QUdpSocket::ShareAddress))
        return true;
    debugPrint(0, "remote control: cannot bind UDP port %u: %s", unsigned(port), qPrintable(udpSocket->errorString()));
    return false;
}

quint16 RemoteControl::localPort() const
{
    return udpSocket->localPort();
}

bool RemoteControl::isAllowedSender(const QHostAddress& sender) const
{
    const QHostAddress address = plainAddress(sender);
    for (const auto& subnet : allowedSenders) {
        if (address.isInSubnet(subnet))
            return true;
    }
    // With an empty list, every sender is refused.
    return false;
}

void RemoteControl::readHamLibUDPData()
{
    // A bounded batch per call: under a flood the socket never runs dry, and
    // draining it here would keep the event loop (and the window) from turning.
    // What is left raises readyRead again.
    for (int handled = 0; handled < maxDatagramsPerRead && udpSocket->hasPendingDatagrams(); ++handled) {
        const QNetworkDatagram datagram = udpSocket->receiveDatagram();
        if (!isAllowedSender(datagram.senderAddress())) {
            debugPrint(0, "remote control: datagram from %s dropped (not in %s)",
                qPrintable(plainAddress(datagram.senderAddress()).toString()), qPrintable(allowedSendersKey));
            continue;
        }
        handleDatagram(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

void RemoteControl::readAllowedSenders(QSettings* settings)
{
    const QStringList entries = settings->value(allowedSendersKey, defaultAllowedSenders).toStringList();
    // Writing the list back leaves the default in the file on a first run, where the user can edit
    // it.
    settings->setValue(allowedSendersKey, entries);
    for (const QString& entry : entries) {
        const QString text = entry.trimmed();
        // parseSubnet() would read a bare "10.0.0.0" as 10/8; a bare address means itself.
        const auto subnet = text.contains(QLatin1Char('/'))
            ? QHostAddress::parseSubnet(text)
            : qMakePair(QHostAddress(text), QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
        // parseSubnet() reports bad text as a null address with length -1, and a bare address that
        // cannot be read is null; such an entry is skipped and the rest still count.
        if (subnet.first.isNull() || subnet.second < 0) {
            debugPrint(0, "remote control: ignoring \"%s\" in %s", qPrintable(text), qPrintable(allowedSendersKey));
            continue;
        }
        allowedSenders.append(subnet);
    }
}

void RemoteControl::handleDatagram(const QByteArray& data, const QHostAddress& sender, quint16 senderPort)
{
    const RemoteRequest request = RemoteRequest::parse(data);
    switch (request.kind) {
    case RemoteRequest::SetFrequency:
        emit command(CommandOrigin::Control, RX_FREQ, request.argument);
        // A set request tunes transmit to the same frequency as receive, with receive sent first.
        emit command(CommandOrigin::Control, TX_FREQ, request.argument);
        break;
    case RemoteRequest::QueryFrequency:
        udpSocket->writeDatagram(RemoteRequest::frequencyReply(currentFrequency()), sender, senderPort);
        break;
    case RemoteRequest::Transmit:
        // Any positive argument keys the transmitter; zero or a negative argument unkeys it.
        emit command(CommandOrigin::Control, TX, request.argument > 0 ? 1 : 0);
        break;
    case RemoteRequest::Ignored:
        break;
    }
}
