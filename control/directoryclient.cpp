#include "control/directoryclient.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "core/debug.h"
#include "core/settingsutil.h"
#include "remote/serverdirectory.h"

namespace {
const char* const tooLargeProperty = "orvoReplyTooLarge";
const char* const tooSlowProperty = "orvoReplyTooSlow";
const char* const replacedProperty = "orvoReplyReplaced";
} // namespace

// The native directory lives under the key ending in "QtRadio" and the QtRadio
// directory under "General/serverUrl": existing settings files use this pairing.
const char* const DirectoryClient::nativeUrlKey = "General/serverUrlQtRadio";
const char* const DirectoryClient::qtRadioUrlKey = "General/serverUrl";
// Served by the bundled simulator next to the default server address.
const char* const DirectoryClient::defaultNativeUrl = "http://127.0.0.1:8080/orvoreg/orvo.txt";
const char* const DirectoryClient::defaultQtRadioUrl = "http://qtradio.napan.ca/qtradio/qtradiolist.pl";

DirectoryClient::DirectoryClient(QObject* parent)
    : QObject(parent)
    , networkManager(new QNetworkAccessManager(this))
{
    connect(networkManager, &QNetworkAccessManager::finished, this, &DirectoryClient::replyFinished);
}

QString DirectoryClient::directoryUrl(QSettings* settings, bool qtRadioMode)
{
    if (qtRadioMode)
        return readStringSetting(settings, QString::fromLatin1(qtRadioUrlKey), QString::fromLatin1(defaultQtRadioUrl));
    return readStringSetting(settings, QString::fromLatin1(nativeUrlKey), QString::fromLatin1(defaultNativeUrl));
}

void DirectoryClient::fetch(const QString& url)
{
    // The older reply is left to end by itself, its outcome ignored: an abort
    // can cross an error already on its way from the network code, which then
    // reports a second error for one reply. The deadline bounds how long it runs.
    const QUrl target(url, QUrl::TolerantMode);
    if (unresolvedHosts.contains(target.host())) {
        debugPrint(1, "server list from %s: host not found before, not looked up again", qPrintable(url));
        return;
    }
    if (running && running->isRunning())
        running->setProperty(replacedProperty, true);
    debugPrint(0, "read orvo from %s", qPrintable(url));
    QNetworkRequest request { target };
    request.setTransferTimeout(transferTimeoutMs);
    running = networkManager->get(request);
    limitReplySize(running);
    limitReplyTime(running);
}

void DirectoryClient::limitReplyTime(QNetworkReply* reply)
{
    // The transfer time-out only catches a reply that pauses; this one also
    // ends a reply that trickles in for ever. The timer goes with the reply.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(tooSlowProperty, true);
        reply->abort();
    });
    deadline->start(downloadDeadlineMs);
}

void DirectoryClient::limitReplySize(QNetworkReply* reply)
{
    // Checked against an announced length and as data arrives, so an endless
    // reply is cut off after at most one chunk beyond the limit. The network
    // thread stops reading once the unread data fills the read buffer, so a
    // busy GUI thread cannot let a fast endless reply pile up in memory. The
    // unread data is checked on readyRead as well: progress reports are
    // rationed, and the last one before the buffer fills may lie below the
    // limit.
    reply->setReadBufferSize(2 * maxReplySize);
    auto cutOff = [reply] {
        reply->setProperty(tooLargeProperty, true);
        reply->abort();
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, [cutOff](qint64 received, qint64 total) {
        if (received > maxReplySize || total > maxReplySize)
            cutOff();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, cutOff] {
        if (reply->bytesAvailable() > maxReplySize)
            cutOff();
    });
}

void DirectoryClient::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QString url = reply->url().toString();
    if (reply->property(replacedProperty).toBool()) {
        debugPrint(0, "server list from %s: replaced by a newer request", qPrintable(url));
        return;
    }
    if (reply->property(tooSlowProperty).toBool()) {
        debugPrint(
            0, "server list from %s: not complete after %d s, ignored", qPrintable(url), downloadDeadlineMs / 1000);
        return;
    }
    if (reply->property(tooLargeProperty).toBool()) {
        debugPrint(0, "server list from %s is larger than %lld bytes, ignored", qPrintable(url),
            static_cast<long long>(maxReplySize));
        return;
    }
    if (reply->error() == QNetworkReply::HostNotFoundError) {
        unresolvedHosts.insert(reply->url().host());
        debugPrint(0, "server list from %s: HostNotFoundError (%s); not looked up again until the next start",
            qPrintable(url), qPrintable(reply->errorString()));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        debugPrint(0, "server list from %s: %s (%s); the server menu keeps what it had", qPrintable(url),
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()),
            qPrintable(reply->errorString()));
        return;
    }
    emit serverListReceived(ServerDirectory::parse(reply->readAll()));
}
