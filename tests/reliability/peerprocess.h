#pragma once

// A hostile peer (hostile_peer.py) run as a process of its own, so that its
// buffers never count towards the memory of the code under test. Servers
// print their port on the first line; the process is killed on destruction.

#include <QProcess>
#include <QStringList>

class PeerProcess {
public:
    explicit PeerProcess(const QStringList& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The port a server listens on; 0 when it did not start.
    quint16 port() const { return listenPort; }
    // Waits for the process to end and returns its standard output.
    QByteArray finish(int timeoutMs);

    static QString script();

private:
    QProcess process;
    quint16 listenPort = 0;
};
