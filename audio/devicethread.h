#pragma once

// A thread that creates the platform's audio devices, runs their event loop
// and destroys them again.
//
// The output plays in pull mode: its own timer, in the thread that created
// it, takes samples from the engine's play source whenever the sound server
// has room. That timer and every call into the device run here, never in
// the GUI thread, so a sound server that stalls (a stopped daemon, a busy
// machine) stalls this thread alone.
//
// Nothing waits for this thread while it may be inside a device call except
// construction (the devices are opened before the engine is used) and
// destruction.

#include <functional>

class QObject;
class QThread;

class DeviceThread {
public:
    // Runs create() in the new thread and returns once it has.
    explicit DeviceThread(const std::function<void()>& create, std::function<void()> destroy);
    // Runs destroy() in that thread and waits for the thread to end.
    ~DeviceThread();

    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    // Runs task() in the device thread later; returns at once.
    void post(std::function<void()> task);
    // An object living in the device thread (for the devices' parents and
    // for queued calls).
    QObject* context() const { return home; }

private:
    std::function<void()> destroy;
    QThread* thread = nullptr;
    QObject* home = nullptr;
};
