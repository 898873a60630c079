/*
 * Runs Python's http.server as a child process that serves a temporary directory on loopback,
 * learns the port it chose from its start-up banner, and builds URLs into that directory. start()
 * must succeed before url() gives a usable address, because serverPort stays 0 until the banner is
 * read. writeFile() works on disk alone, so files can be written before or after the server
 * starts.
 */
#include "httpfileserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

HttpFileServer::HttpFileServer()
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
}

HttpFileServer::~HttpFileServer()
{
    // The child is killed rather than asked to stop, and the wait is bounded, so a stuck
    // interpreter cannot hold up the end of a test.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool HttpFileServer::start()
{
    // Debian's interpreter; port 0 lets the system choose, the banner tells which.
    process.start(
        "/usr/bin/python3", { "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root.path() });
    if (!process.waitForStarted(5000))
        return false;
    // "-u" keeps the interpreter's stdout unbuffered, so the banner arrives as soon as it is
    // printed. Output is accumulated because the banner may come in pieces. The loop also ends if
    // the interpreter exits.
    const QRegularExpression banner("port (\\d+)");
    QByteArray output;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        output += process.readAllStandardOutput();
        const QRegularExpressionMatch match = banner.match(QString::fromLatin1(output));
        if (match.hasMatch()) {
            // For a banner containing "port 45123", the capture is "45123" and serverPort becomes
            // 45123.
            serverPort = static_cast<quint16>(match.captured(1).toUInt());
            return true;
        }
    }
    return false;
}

QString HttpFileServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort).arg(path);
}

void HttpFileServer::writeFile(const QString& path, const QByteArray& contents)
{
    const QString fileName = root.filePath(path);
    // Creates any parent folders first, so a path such as "a/b/list.txt" can be written.
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}
