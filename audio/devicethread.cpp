#include "audio/devicethread.h"

#include <QCoreApplication>
#include <QThread>

DeviceThread::DeviceThread(const std::function<void()>& create, std::function<void()> destroy)
    : destroy(std::move(destroy))
{
    thread = QThread::create([this, create] {
        create();
        created.release();
        while (!released.tryAcquire(1, PostedEventsEveryMs))
            QCoreApplication::sendPostedEvents();
        this->destroy();
    });
    thread->setObjectName(QStringLiteral("AudioDevices"));
    thread->start();
    created.acquire();
}

DeviceThread::~DeviceThread()
{
    released.release();
    thread->wait();
    delete thread;
}
