#pragma once

// A thread that creates the platform's audio devices, keeps them and
// destroys them again, and in between runs none of their timers.
//
// A started push-mode output keeps a timer of its own at the period (every
// 20 ms) in the thread that created it, and the timer does nothing for a
// pushed stream. Created in the GUI thread it would wake the whole event loop
// fifty times a second. Created here, where no event loop runs, it never
// fires. Events posted to the devices (their state reports, sent from the
// thread that writes) are delivered once a second, so they cannot pile up.
//
// The devices are called from other threads as before: their calls take the
// sound server's own lock. Calls that start or stop the devices' timers
// (suspend, resume) must run here: call() does that.

#include <QMutex>
#include <QSemaphore>
#include <atomic>
#include <functional>

class QThread;

class DeviceThread {
public:
    // Runs create() in the new thread and returns once it has.
    explicit DeviceThread(const std::function<void()>& create, std::function<void()> destroy);
    // Runs destroy() in that thread and waits for the thread to end.
    ~DeviceThread();

    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    // Runs task() in the device thread and returns once it has.
    void call(std::function<void()> task);

    static constexpr int PostedEventsEveryMs = 1000;

private:
    QSemaphore created;
    QSemaphore wake;
    QSemaphore done;
    QMutex callLock;
    std::function<void()> pending;
    std::atomic<bool> stopping { false };
    std::function<void()> destroy;
    QThread* thread = nullptr;
};
