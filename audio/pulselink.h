#pragma once

// One connection to the sound server on its asynchronous API: a threaded
// main loop (libpulse's own thread, which runs every stream callback) and a
// context on it. The playback and the capture each hold one, so neither
// waits for the other.
//
// connect() and the device lists wait for the server's answer, at most
// AnswerMs: a stopped or missing server costs that much once, at the start.
// Everything else is asynchronous. Whoever touches the context or a stream
// from another thread holds Lock while it does (libpulse's rule); the
// callbacks run with it held already.
//
// The main loop's thread asks for real-time scheduling as it starts (see
// RealtimePriority) and says in the log what it got.

#include "audio/devicematcher.h"

#include <QString>
#include <QVector>
#include <functional>

struct pa_context;
struct pa_mainloop_api;
struct pa_threaded_mainloop;

class PulseLink {
public:
    static constexpr int AnswerMs = 3000;

    // name: the client's name as the server lists it; role: "output" or
    // "input" in the log line about the thread's priority.
    PulseLink(const char* name, const char* role);
    ~PulseLink();

    PulseLink(const PulseLink&) = delete;
    PulseLink& operator=(const PulseLink&) = delete;

    // Connects to the server (no autospawn); false with errorString() set
    // when none answers.
    bool connect();
    // The same without waiting, in the main loop's thread (or with the lock
    // held): contextChanged runs there at each change of the connection's
    // state. False when not even the attempt could be made.
    bool startConnect(std::function<void()> contextChanged = {});
    // In the main loop's thread: the connection is ready, has failed (or
    // never began), or is on its way.
    enum class State { Ready, Failed, Connecting };
    State state() const;
    bool isConnected() const;
    QString errorString() const { return error; }

    // The sinks or sources the server lists (name and description), or
    // none when it does not answer.
    QVector<DeviceMatcher::Device> devices(DeviceMatcher::Mode mode);
    // The device that wanted names (DeviceMatcher's rules; one warning when
    // it matches none), or empty for the server's default.
    QString choose(DeviceMatcher::Mode mode, const QString& wanted);

    pa_context* context() const { return ctx; }
    pa_mainloop_api* api() const;
    pa_threaded_mainloop* mainloop() const { return loop; }

    // Holds libpulse's lock for the scope (not from its own thread).
    class Lock {
    public:
        explicit Lock(const PulseLink& link);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop;
    };

    // With the lock held: sleeps until signal() or until done() is true,
    // at most AnswerMs; true when done() came true.
    bool waitFor(const std::function<bool()>& done);
    // From a callback: wakes waitFor().
    void signal();
    // Any thread but the main loop's: runs task there soon.
    void post(std::function<void()> task);
    // In the main loop's thread: runs task after milliseconds; returns an
    // event for cancel() (null when there is no connection).
    struct pa_time_event* after(int milliseconds, std::function<void()> task);
    void cancel(struct pa_time_event* event);

private:
    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    std::function<void()> onContextChange;
    QString error;
    QByteArray clientName;
    QByteArray roleName;
};
