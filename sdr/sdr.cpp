#include "sdr/sdr.h"

Sdr::Sdr(QObject* parent)
    : QThread(parent)
{
}

Sdr::~Sdr() = default;

void Sdr::terminate()
{
    running.store(false);
}

void Sdr::run()
{
    while (running.load())
        QThread::msleep(200);
}
