/*
 * The signal handler writes each signal number as one byte into the write end of a non-blocking
 * socket pair. A notifier on the read end calls readSignal in the event loop, which emits
 * quitRequested once per byte. The constructor installs the handlers and keeps the previous ones,
 * and the destructor puts those back. If socketpair fails, no handler is installed and notifier
 * stays null.
 */
#include "control/quitsignalwatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/debug.h"

namespace {
volatile sig_atomic_t writeFd = -1;
volatile sig_atomic_t signalsSeen = 0;

// The counter is read before it is incremented, so only the second signal exits, with 128 plus its
// number, e.g. SIGINT (2) gives 130.
void onSignal(int signalNumber)
{
    // Only async-signal-safe calls here.
    if (signalsSeen++ > 0)
        _exit(128 + signalNumber);
    // errno is restored because the interrupted code may still read it after write changes it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeFd >= 0) {
        ssize_t ignored = ::write(writeFd, &byte, 1);
        (void)ignored;
    }
    errno = savedErrno;
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        debugPrint(0, "cannot watch for quit signals: socketpair failed");
        return;
    }
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    writeFd = fds[1];
    // Reset so that a new watcher counts signals from zero.
    signalsSeen = 0;

    notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignalWatcher::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(watchedSignals[i], &action, &previousActions[i]);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (!notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(watchedSignals[i], &previousActions[i], nullptr);
    // The old handlers are back in place before writeFd is cleared and the descriptors close.
    writeFd = -1;
    delete notifier;
    ::close(fds[0]);
    ::close(fds[1]);
}

void QuitSignalWatcher::readSignal()
{
    unsigned char byte = 0;
    // The read end is non-blocking, so the loop ends once every queued byte is taken.
    while (::read(fds[0], &byte, 1) == 1) {
        debugPrint(0, "signal %d received, quitting", int(byte));
        emit quitRequested(byte);
    }
}
