#include "sdr/sdr.h"

Sdr::Sdr(QObject* parent)
    : QThread(parent)
    , home(QThread::currentThread())
{
}

Sdr::~Sdr() = default;

void Sdr::start(QThread::Priority priority)
{
    moveToThread(this);
    QThread::start(priority);
}

void Sdr::terminate()
{
    onThread([this] { sayGoodbye(); });
}

void Sdr::done()
{
    // Never started: there is no loop of its own to end.
    if (thread() == this)
        quit();
}

void Sdr::run()
{
    exec();
    // Whatever the back-end still holds (a closed socket, stopped timers)
    // is destroyed with it, in the thread that created it.
    moveToThread(home);
}
