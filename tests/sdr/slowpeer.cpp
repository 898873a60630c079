/*
 * Runs the slow server on its own thread. serve waits for one client and sends it an audio packet
 * every 20 ms until the time set by readAfter. After that it reads and stores everything until the
 * client's end of stream. The test thread reaches it only through the atomics and the
 * mutex-guarded buffer. The destructor sets stopping and shuts down the listening socket so that
 * serve leaves its wait before the join.
 */
#include "slowpeer.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An audio packet of 800 A-law samples: type 1, version, length.
QByteArray audioPacket()
{
    // 805 bytes: a 5-byte header, then 800 bytes of 0xD5. Bytes 3-4 hold the length 800
    // big-endian, as 0x03 0x20.
    QByteArray packet(5 + 800, char(0xD5));
    packet[0] = 1;
    packet[1] = 2;
    packet[2] = 1;
    packet[3] = char(800 >> 8);
    packet[4] = char(800 & 0xff);
    return packet;
}

} // namespace

SlowPeer::SlowPeer()
{
    listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenFd, 1);
    socklen_t length = sizeof address;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    listenPort = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
}

SlowPeer::~SlowPeer()
{
    stopping.store(true);
    ::shutdown(listenFd, SHUT_RDWR);
    worker.join();
    ::close(listenFd);
}

void SlowPeer::readAfter(int ms)
{
    readAtMs.store(nowMs() + ms);
}

bool SlowPeer::waitForEnd(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!ended.load() && clock.elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ended.load();
}

QByteArray SlowPeer::received()
{
    std::lock_guard<std::mutex> guard(lock);
    return bytes;
}

void SlowPeer::serve()
{
    pollfd listening { listenFd, POLLIN, 0 };
    // It polls in 50 ms steps so that stopping is seen even if no client ever connects.
    while (!stopping.load() && ::poll(&listening, 1, 50) == 0) { }
    if (stopping.load())
        return;
    const int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0)
        return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const QByteArray packet = audioPacket();
    char chunk[65536];
    while (!stopping.load()) {
        const qint64 at = readAtMs.load();
        // readAtMs starts at -1, so nothing is read until readAfter is called.
        if (at < 0 || nowMs() < at) {
            // Not reading; the audio goes on, as far as the client takes it.
            ::send(fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pollfd readable { fd, POLLIN, 0 };
        // Short waits keep stopping checked while the client is sending nothing.
        if (::poll(&readable, 1, 20) <= 0)
            continue;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            std::lock_guard<std::mutex> guard(lock);
            bytes.append(chunk, int(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // cleanEnd is stored before ended, so a waitForEnd that sees the end also sees how it
        // ended. A zero-byte read means a close; any other error means a reset.
        cleanEnd.store(got == 0);
        ended.store(true);
        break;
    }
    ::close(fd);
}
