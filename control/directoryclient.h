#pragma once

// Downloads a server directory over HTTP and hands its rows on (see
// ServerDirectory for the line format). A failed download reports the error
// and publishes nothing, so the previous list stays in use. A reply larger
// than maxReplySize, one that stalls for transferTimeoutMs, or one still
// running after the download deadline is abandoned, so a broken or hostile
// directory can neither grow memory nor keep requests alive. A new fetch
// replaces a download still running: the old one's outcome is ignored.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

class DirectoryClient : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxReplySize = 1 << 20;
    static constexpr int transferTimeoutMs = 30000;
    // A directory is a few kilobytes; one still trickling in after this long
    // will not be of use.
    static constexpr int defaultDownloadDeadlineMs = 60000;

    static const char* const nativeUrlKey;
    static const char* const qtRadioUrlKey;
    static const char* const defaultNativeUrl;
    static const char* const defaultQtRadioUrl;

    explicit DirectoryClient(QObject* parent = nullptr);

    // The directory URL of the active back-end, read from the settings with
    // its default written back.
    static QString directoryUrl(QSettings* settings, bool qtRadioMode);

    // Starts a download; the outcome of one still running is ignored.
    void fetch(const QString& url);
    void setDownloadDeadline(int milliseconds) { downloadDeadlineMs = milliseconds; }

signals:
    void serverListReceived(const QList<QStringList>& rows);

private slots:
    void replyFinished(QNetworkReply* reply);

private:
    void limitReplySize(QNetworkReply* reply);
    void limitReplyTime(QNetworkReply* reply);

    QNetworkAccessManager* networkManager;
    QPointer<QNetworkReply> running;
    // Hosts whose name did not resolve: not looked up again while the program
    // runs (without a network, the built-in outside directory host would
    // otherwise be asked for, and fail, at every refresh).
    QSet<QString> unresolvedHosts;
    int downloadDeadlineMs = defaultDownloadDeadlineMs;
};
