/*
 * Owns one QThread and one QObject living in it; create(), posted tasks and destroy() all reach
 * the thread as queued calls on that object, so they run there in the order they were sent.
 */
#include "audio/devicethread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

DeviceThread::DeviceThread(const std::function<void()>& create, std::function<void()> destroy)
    : destroy(std::move(destroy))
{
    thread = new QThread;
    thread->setObjectName(QStringLiteral("AudioDevices"));
    home = new QObject;
    home->moveToThread(thread);
    thread->start(QThread::TimeCriticalPriority);
    // The thread must already run: the blocking queued call waits for create() to finish in it.
    QMetaObject::invokeMethod(home, create, Qt::BlockingQueuedConnection);
}

DeviceThread::~DeviceThread()
{
    QMetaObject::invokeMethod(
        home,
        [this] {
            this->destroy();
            // The object is deleted inside its own thread, before quit() ends that thread's event
            // loop.
            delete home;
            home = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

void DeviceThread::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(home, std::move(task), Qt::QueuedConnection);
}
