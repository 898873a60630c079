#include "display/framepacer.h"

#include <algorithm>
#include <utility>

FramePacer::FramePacer(QObject* parent)
    : QObject(parent)
{
    overdue.setSingleShot(true);
    connect(&overdue, &QTimer::timeout, this, &FramePacer::applyWaiting);
}

FramePacer::~FramePacer() = default;

void FramePacer::setFrameInterval(int ms)
{
    intervalMs = std::max(ms, shortestIntervalMs);
}

void FramePacer::post(int kind, std::function<void()> apply)
{
    for (Waiting& w : pending) {
        if (w.kind == kind) {
            w.apply = std::move(apply);
            return;
        }
    }
    pending.push_back({ kind, std::move(apply) });
    // Measured from the value, not from the last frame: a frame due at the
    // same moment as the timer must not lose the race and cost a pass.
    if (!overdue.isActive())
        overdue.start(intervalMs + intervalMs / 2);
}

void FramePacer::frame()
{
    applyWaiting();
}

void FramePacer::applyWaiting()
{
    overdue.stop();
    // Taken out first: applying a value may post another one.
    std::vector<Waiting> waiting;
    waiting.swap(pending);
    for (Waiting& w : waiting)
        w.apply();
}
