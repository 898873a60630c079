/*
 * Receives UDP datagrams, drops those from senders outside the allowed list, and parses the rest
 * with RemoteRequest. Each parsed request becomes command signals, a frequency reply to the
 * sender, or a log line. Nothing is received until start() or bind() has bound the socket. Lines
 * for refused senders and for bad frequencies are each limited to one a second, with a count of
 * what was held back.
 */
#include "control/remotecontrol.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QSettings>
#include <QUdpSocket>

#include "core/commands.h"
#include "core/debug.h"
#include "core/radiolimits.h"
#include "core/settingsutil.h"
#include "remote/allowedsenders.h"
#include "remote/remoterequest.h"

const QString RemoteControl::portKey = QStringLiteral("Remote/udpPort");

RemoteControl::RemoteControl(QSettings* settings, std::function<int()> currentFrequency, QObject* parent)
    : QObject(parent)
    , settings(settings)
    , udpSocket(new QUdpSocket(this))
    , currentFrequency(std::move(currentFrequency))
    , allowedSenders(AllowedSenders::fromSettings(settings))
{
    connect(udpSocket, &QUdpSocket::readyRead, this, &RemoteControl::readHamLibUDPData);
}

int RemoteControl::portSetting(QSettings* settings)
{
    // Falls back to defaultPort, 13222, when the setting is absent.
    return settingToInt(settings, portKey, defaultPort);
}

bool RemoteControl::start()
{
    const int port = portSetting(settings);
    // Off counts as success: start() returns true with no socket bound.
    if (port == 0) {
        debugPrint(1, "remote control: off (%s is 0)", qPrintable(portKey));
        return true;
    }
    // A value such as 70000 or -1 is refused and leaves the control off.
    if (port < 0 || port > 65535) {
        debugPrint(0, "remote control: off, %s %i is no port", qPrintable(portKey), port);
        return false;
    }
    return bind(quint16(port));
}

bool RemoteControl::bind(quint16 port)
{
    // ShareAddress lets another program bind the same port alongside.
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
    return allowedSenders.contains(sender);
}

void RemoteControl::readHamLibUDPData()
{
    // A bounded batch per call: under a flood the socket never runs dry, and
    // draining it here would keep the event loop (and the window) from turning.
    // What is left raises readyRead again.
    for (int handled = 0; handled < maxDatagramsPerRead && udpSocket->hasPendingDatagrams(); ++handled) {
        const QNetworkDatagram datagram = udpSocket->receiveDatagram();
        // The sender is checked before any parsing, so a refused datagram is never answered.
        if (!isAllowedSender(datagram.senderAddress())) {
            reportRefusedSender(datagram.senderAddress());
            continue;
        }
        handleDatagram(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

void RemoteControl::reportRefusedSender(const QHostAddress& sender)
{
    // At most one line a second: a flood from a refused sender must not
    // flood the log as well.
    if (refusedLogTimer.isValid() && refusedLogTimer.elapsed() < 1000) {
        ++refusedSinceLog;
        return;
    }
    debugPrint(0, "remote control: datagram from %s dropped (not in %s), %d more dropped since the last report",
        qPrintable(AllowedSenders::plainAddress(sender).toString()), qPrintable(AllowedSenders::settingsKey),
        refusedSinceLog);
    refusedSinceLog = 0;
    refusedLogTimer.start();
}

void RemoteControl::handleDatagram(const QByteArray& data, const QHostAddress& sender, quint16 senderPort)
{
    const RemoteRequest request = RemoteRequest::parse(data);
    switch (request.kind) {
    case RemoteRequest::SetFrequency:
        // The same value goes to both frequencies, so transmit follows receive.
        emit command(CommandOrigin::Control, RX_FREQ, request.argument);
        emit command(CommandOrigin::Control, TX_FREQ, request.argument);
        break;
    case RemoteRequest::QueryFrequency:
        // The answer goes back to the address and port the query came from, with the value the
        // currentFrequency callback returns.
        udpSocket->writeDatagram(RemoteRequest::frequencyReply(currentFrequency()), sender, senderPort);
        break;
    case RemoteRequest::Transmit:
        // Any positive argument keys, so 2 gives 1 and -1 gives 0.
        emit command(CommandOrigin::Control, TX, request.argument > 0 ? 1 : 0);
        break;
    case RemoteRequest::Record:
        emit command(CommandOrigin::Control, RECORD, request.argument > 0 ? 1 : 0);
        break;
    case RemoteRequest::BadFrequency:
        reportBadFrequency(request.word, sender);
        break;
    // Nothing is emitted or answered.
    case RemoteRequest::Ignored:
        break;
    }
}

void RemoteControl::reportBadFrequency(const QString& word, const QHostAddress& sender)
{
    // One line per request, but at most one a second under a flood.
    if (badLogTimer.isValid() && badLogTimer.elapsed() < 1000) {
        ++badSinceLog;
        return;
    }
    // An empty word is shown as "no number", anything else as a quoted excerpt limited to 40 by
    // printableExcerpt.
    const QString shown = word.isEmpty()
        ? QStringLiteral("no number")
        : QStringLiteral("\"%1\"").arg(QString::fromLatin1(printableExcerpt(word.toLatin1(), 40)));
    QString line = QStringLiteral("remote control: \"f\" from %1 with %2, not a frequency from 1 to %3 Hz; the radio "
                                  "stays where it is")
                       .arg(AllowedSenders::plainAddress(sender).toString(), shown)
                       .arg(MaxFrequency);
    // The held-back count is appended only when some lines were dropped.
    if (badSinceLog > 0)
        line += QStringLiteral(" (%1 more dropped since the last report)").arg(badSinceLog);
    qWarning().noquote() << line;
    badSinceLog = 0;
    badLogTimer.start();
}
