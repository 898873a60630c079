#pragma once

// A real HTTP server process for tests: Python's http.server serving the
// files of a temporary directory on 127.0.0.1, on a free port.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class HttpFileServer {
public:
    HttpFileServer();
    ~HttpFileServer();

    bool start();
    quint16 port() const { return serverPort; }
    QString url(const QString& path) const;
    void writeFile(const QString& path, const QByteArray& contents);

private:
    QTemporaryDir root;
    QProcess process;
    quint16 serverPort = 0;
};
