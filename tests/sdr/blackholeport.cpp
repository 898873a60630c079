/*
 * Sets up a port that never accepts. A listener is bound to a kernel-chosen loopback port with a
 * zero backlog, then filler connections are made until one fails to complete within 300 ms. The
 * fillers stay open for the object's lifetime, because they keep the accept queue full; the
 * destructor closes them and the listener.
 */
#include "blackholeport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Port 0 lets the kernel choose a free port; both the port and the address are stored in network
// byte order.
sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Starts a non-blocking connect; true when it completed within waitMs.
bool connectWithin(int fd, uint16_t port, int waitMs)
{
    // Non-blocking, so the wait is bounded by poll rather than by the kernel's connect timeout.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const sockaddr_in address = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    pollfd entry { fd, POLLOUT, 0 };
    // A timeout means the handshake is still pending, which is the state the constructor looks
    // for.
    if (::poll(&entry, 1, waitMs) <= 0)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    // POLLOUT also fires when the connect failed; SO_ERROR tells a completed connect from a
    // refused one.
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

BlackholePort::BlackholePort()
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // Any setup failure returns with valid false and port 0.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 0) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    listenPort = ntohs(address.sin_port);

    // Fill the accept queue until a connection attempt is left hanging.
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        fillers.push_back(fd);
        // There are up to four tries; if every one of them connects, valid stays false.
        if (!connectWithin(fd, listenPort, 300)) {
            valid = true;
            return;
        }
    }
}

BlackholePort::~BlackholePort()
{
    for (int fd : fillers)
        ::close(fd);
    if (listener >= 0)
        ::close(listener);
}
