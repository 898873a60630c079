#include "display/framepacer.h"

#include <algorithm>
#include <utility>

FramePacer::FramePacer(QObject* parent)
    : QObject(parent)
{
    m_overdue.setSingleShot(true);
    connect(&m_overdue, &QTimer::timeout, this, &FramePacer::applyWaiting);
}

FramePacer::~FramePacer() = default;

void FramePacer::setFrameInterval(int ms)
{
    m_intervalMs = std::max(ms, shortestIntervalMs);
}

void FramePacer::post(int kind, std::function<void()> apply)
{
    for (Waiting& w : m_waiting) {
        if (w.kind == kind) {
            w.apply = std::move(apply);
            return;
        }
    }
    m_waiting.push_back({ kind, std::move(apply) });
    // Measured from the value, not from the last frame: a frame due at the
    // same moment as the timer must not lose the race and cost a pass.
    if (!m_overdue.isActive())
        m_overdue.start(m_intervalMs + m_intervalMs / 2);
}

void FramePacer::frame()
{
    applyWaiting();
}

void FramePacer::applyWaiting()
{
    m_overdue.stop();
    // Taken out first: applying a value may post another one.
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (Waiting& w : waiting)
        w.apply();
}
