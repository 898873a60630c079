/*
 * Wraps a PulseAudio threaded main loop and one context. Callers hold a Lock around each call into
 * the context; callbacks run in the loop's thread and call signal(), which wakes waitFor() so it
 * can test its condition again. connect() starts the context and waits for it to settle, devices()
 * lists sinks or sources through the same wait, and choose() applies DeviceMatcher to that list.
 * post() and after() hand work to the loop's thread, the latter after a delay.
 */
#include "audio/pulselink.h"

#include "core/realtimepriority.h"

#include <QDebug>
#include <memory>
#include <pulse/pulseaudio.h>

namespace {

// Lives on the stack of devices(); the list callback fills it in the loop's thread.
struct ListRequest {
    PulseLink* link = nullptr;
    QVector<DeviceMatcher::Device> devices;
    bool done = false;
};

template <typename Info> void listed(pa_context*, const Info* info, int eol, void* userdata)
{
    auto* request = static_cast<ListRequest*>(userdata);
    // A non-zero eol ends the list, a negative one on error, so either ends the wait with the
    // entries received so far.
    if (eol != 0) {
        request->done = true;
        request->link->signal();
        return;
    }
    if (info)
        request->devices.append({ QString::fromUtf8(info->name), QString::fromUtf8(info->description) });
}

struct Timeout {
    PulseLink* link = nullptr;
    bool expired = false;
};

// Runs in the loop's thread once AnswerMs have passed, so that waitFor() stops waiting even if the
// server never answers.
void timedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* timeout = static_cast<Timeout*>(userdata);
    timeout->expired = true;
    timeout->link->signal();
}

struct Task {
    std::function<void()> run;
};

void runTask(pa_mainloop_api* api, void* userdata)
{
    Q_UNUSED(api)
    std::unique_ptr<Task> task(static_cast<Task*>(userdata));
    task->run();
}

// The event's destroy callback frees the task: its work is taken first.
void runTimedTask(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata)
{
    const std::function<void()> run = std::move(static_cast<Task*>(userdata)->run);
    api->time_free(event);
    run();
}

void freeTimedTask(pa_mainloop_api*, pa_time_event*, void* userdata)
{
    delete static_cast<Task*>(userdata);
}

} // namespace

// Registered before the loop starts, so raising the priority is the first job of its thread;
// roleName's data stays valid for the link's lifetime.
PulseLink::PulseLink(const char* name, const char* role)
    : clientName(name)
    , roleName(role)
{
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    // The first thing the main loop's thread does: ask for its priority.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(loop),
        [](pa_mainloop_api*, void* userdata) {
            const RealtimePriority::Result got = RealtimePriority::raiseThisThread();
            qInfo("Audio: the %s thread runs %s", static_cast<const char*>(userdata), qPrintable(got.description));
        },
        roleName.data());
    pa_threaded_mainloop_start(loop);
}

PulseLink::~PulseLink()
{
    if (!loop)
        return;
    if (ctx) {
        Lock lock(*this);
        // The state callback is removed first, so disconnecting does not call onContextChange
        // during destruction.
        pa_context_set_state_callback(ctx, nullptr, nullptr);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        ctx = nullptr;
    }
    // Reached after the Lock's scope has ended: stopping joins the loop's thread, so the lock must
    // not be held here.
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

pa_mainloop_api* PulseLink::api() const
{
    return loop ? pa_threaded_mainloop_get_api(loop) : nullptr;
}

PulseLink::Lock::Lock(const PulseLink& link)
    : loop(link.loop)
{
    if (loop)
        pa_threaded_mainloop_lock(loop);
}

PulseLink::Lock::~Lock()
{
    if (loop)
        pa_threaded_mainloop_unlock(loop);
}

void PulseLink::signal()
{
    // Wakes every thread waiting in pa_threaded_mainloop_wait without waiting for it to accept.
    pa_threaded_mainloop_signal(loop, 0);
}

// The caller holds a Lock; the wait releases it while asleep so callbacks can run.
bool PulseLink::waitFor(const std::function<bool()>& done)
{
    if (done())
        return true;
    // Without a context no timer can be made and nothing would bound the wait.
    if (!ctx)
        return false;
    Timeout timeout { this, false };
    pa_time_event* timer
        = pa_context_rttime_new(ctx, pa_rtclock_now() + AnswerMs * PA_USEC_PER_MSEC, timedOut, &timeout);
    while (!done() && !timeout.expired)
        pa_threaded_mainloop_wait(loop);
    // Freed whether or not it fired, before timeout, which its callback points to, goes out of
    // scope.
    if (timer)
        api()->time_free(timer);
    return done();
}

bool PulseLink::startConnect(std::function<void()> contextChanged)
{
    if (!loop) {
        error = QStringLiteral("no main loop");
        return false;
    }
    // Any earlier context is detached and dropped before the new one replaces it.
    if (ctx) {
        pa_context_set_state_callback(ctx, nullptr, nullptr);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
    }
    onContextChange = std::move(contextChanged);
    ctx = pa_context_new(api(), clientName.constData());
    if (!ctx) {
        error = QStringLiteral("no context");
        return false;
    }
    pa_context_set_state_callback(
        ctx,
        [](pa_context*, void* userdata) {
            auto* link = static_cast<PulseLink*>(userdata);
            link->signal();
            if (link->onContextChange)
                link->onContextChange();
        },
        this);
    // PA_CONTEXT_NOAUTOSPAWN: no server is started when none runs, so the link fails instead.
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = QString::fromUtf8(pa_strerror(pa_context_errno(ctx)));
        return false;
    }
    return true;
}

PulseLink::State PulseLink::state() const
{
    if (!ctx)
        return State::Failed;
    const pa_context_state_t now = pa_context_get_state(ctx);
    if (now == PA_CONTEXT_READY)
        return State::Ready;
    // Failed and terminated contexts count as Failed, all other states before READY as Connecting.
    return PA_CONTEXT_IS_GOOD(now) ? State::Connecting : State::Failed;
}

void PulseLink::post(std::function<void()> task)
{
    if (!loop)
        return;
    Lock lock(*this);
    pa_mainloop_api_once(api(), runTask, new Task { std::move(task) });
}

pa_time_event* PulseLink::after(int milliseconds, std::function<void()> task)
{
    if (!ctx)
        return nullptr;
    auto* job = new Task { std::move(task) };
    pa_time_event* event
        = pa_context_rttime_new(ctx, pa_rtclock_now() + pa_usec_t(milliseconds) * PA_USEC_PER_MSEC, runTimedTask, job);
    // Without an event no destroy callback will ever free the job, so it is freed here.
    if (!event) {
        delete job;
        return nullptr;
    }
    api()->time_set_destroy(
        event, [](pa_mainloop_api* a, pa_time_event* e, void* userdata) { freeTimedTask(a, e, userdata); });
    return event;
}

void PulseLink::cancel(pa_time_event* event)
{
    if (event)
        api()->time_free(event);
}

bool PulseLink::connect()
{
    {
        Lock lock(*this);
        if (!startConnect())
            return false;
    }
    // The lock is released between starting and waiting; a state change in between is not lost,
    // since waitFor() tests its condition before it waits.
    Lock lock(*this);
    const bool settled = waitFor([this] {
        const pa_context_state_t state = pa_context_get_state(ctx);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (settled && pa_context_get_state(ctx) == PA_CONTEXT_READY)
        return true;
    // A settled but failed context reports the server's error; no settlement within AnswerMs means
    // no answer.
    error = settled ? QString::fromUtf8(pa_strerror(pa_context_errno(ctx))) : QStringLiteral("no answer");
    return false;
}

bool PulseLink::isConnected() const
{
    if (!ctx)
        return false;
    Lock lock(*this);
    return pa_context_get_state(ctx) == PA_CONTEXT_READY;
}

QVector<DeviceMatcher::Device> PulseLink::devices(DeviceMatcher::Mode mode)
{
    ListRequest request;
    request.link = this;
    Lock lock(*this);
    if (!ctx || pa_context_get_state(ctx) != PA_CONTEXT_READY)
        return {};
    pa_operation* operation = mode == DeviceMatcher::Mode::Output
        ? pa_context_get_sink_info_list(ctx, listed<pa_sink_info>, &request)
        : pa_context_get_source_info_list(ctx, listed<pa_source_info>, &request);
    if (!operation)
        return {};
    const bool answered = waitFor([&request] { return request.done; });
    // Cancelled on timeout so that callbacks stop writing into request, which lives on this stack.
    if (!answered)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return answered ? request.devices : QVector<DeviceMatcher::Device> {};
}

QString PulseLink::choose(DeviceMatcher::Mode mode, const QString& wanted)
{
    // An empty text asks for the default device, so the server is not queried.
    if (wanted.isEmpty())
        return QString();
    const QVector<DeviceMatcher::Device> listed = devices(mode);
    const int index = DeviceMatcher::match(listed, wanted);
    if (index >= 0)
        return listed.at(index).name;
    qWarning("%s", qPrintable(DeviceMatcher::unknownDeviceWarning(mode, listed, wanted)));
    // An empty name means the default device.
    return QString();
}
