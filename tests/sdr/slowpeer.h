#pragma once

// A QtRadio server that is slow to read, in a thread of its own so that it
// goes on while the client blocks: it streams audio packets to the client
// and reads nothing until told, so the client's send buffer fills up; then it
// reads everything until the client's end of stream and only then closes
// (it does not unkey on its own). Plain POSIX sockets on 127.0.0.1, port 0.

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>

class SlowPeer {
public:
    SlowPeer();
    ~SlowPeer();

    SlowPeer(const SlowPeer&) = delete;
    SlowPeer& operator=(const SlowPeer&) = delete;

    quint16 port() const { return listenPort; }
    // Starts reading this many ms from now.
    void readAfter(int ms);
    // Waits (at most ms) for the client's end of stream.
    bool waitForEnd(int ms);
    // Everything read; true in endedCleanly when the stream ended with a
    // close, not a reset.
    QByteArray received();
    bool endedCleanly() const { return cleanEnd.load(); }

private:
    void serve();

    int listenFd = -1;
    quint16 listenPort = 0;
    std::thread worker;
    std::atomic<qint64> readAtMs { -1 };
    std::atomic<bool> ended { false };
    std::atomic<bool> cleanEnd { false };
    std::atomic<bool> stopping { false };
    std::mutex lock;
    QByteArray bytes;
};
