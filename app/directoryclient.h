#pragma once

// Downloads a server directory over HTTP and hands its rows on (see
// ServerDirectory for the line format). A failed download reports the error
// and publishes nothing, so the previous list stays in use. A reply larger
// than maxReplySize, or one that stalls for transferTimeoutMs, is abandoned,
// so a broken or hostile directory cannot grow memory or pile up requests.

#include <QList>
#include <QObject>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

class DirectoryClient : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxReplySize = 1 << 20;
    static constexpr int transferTimeoutMs = 30000;

    static const char* const nativeUrlKey;
    static const char* const qtRadioUrlKey;
    static const char* const defaultNativeUrl;
    static const char* const defaultQtRadioUrl;

    explicit DirectoryClient(QObject* parent = nullptr);

    // The directory URL of the active back-end, read from the settings with
    // its default written back.
    static QString directoryUrl(QSettings* settings, bool qtRadioMode);

    void fetch(const QString& url);

signals:
    void serverListReceived(const QList<QStringList>& rows);

private slots:
    void replyFinished(QNetworkReply* reply);

private:
    void limitReplySize(QNetworkReply* reply);

    QNetworkAccessManager* networkManager;
};
