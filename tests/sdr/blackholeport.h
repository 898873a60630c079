#pragma once

// A TCP port on 127.0.0.1 that never accepts: a listening socket with a
// backlog of 0 whose accept queue is already full, so the kernel drops every
// further connection request and the caller's connect simply hangs.

#include <cstdint>
#include <vector>

class BlackholePort {
public:
    BlackholePort();
    ~BlackholePort();
    BlackholePort(const BlackholePort&) = delete;
    BlackholePort& operator=(const BlackholePort&) = delete;

    // False when the kernel would not leave a probe hanging (the test then skips).
    bool isValid() const { return valid; }
    uint16_t port() const { return listenPort; }

private:
    int listener = -1;
    std::vector<int> fillers;
    uint16_t listenPort = 0;
    bool valid = false;
};
