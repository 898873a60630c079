#include "audio/devicethread.h"

#include <QCoreApplication>
#include <QThread>

DeviceThread::DeviceThread(const std::function<void()>& create, std::function<void()> destroy)
    : destroy(std::move(destroy))
{
    thread = QThread::create([this, create] {
        create();
        created.release();
        for (;;) {
            const bool woken = wake.tryAcquire(1, PostedEventsEveryMs);
            if (stopping.load())
                break;
            if (woken && pending) {
                pending();
                pending = nullptr;
                done.release();
            }
            QCoreApplication::sendPostedEvents();
        }
        this->destroy();
    });
    thread->setObjectName(QStringLiteral("AudioDevices"));
    thread->start();
    created.acquire();
}

DeviceThread::~DeviceThread()
{
    stopping.store(true);
    wake.release();
    thread->wait();
    delete thread;
}

void DeviceThread::call(std::function<void()> task)
{
    QMutexLocker lock(&callLock);
    pending = std::move(task);
    wake.release();
    done.acquire();
}
