#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QTimer>

// Lets values that arrive between spectrum frames wait for the next frame,
// so that they are drawn in the frame's paint pass instead of one of their
// own: the signal strength comes with every audio answer as well as with
// every spectrum answer, and each paint pass costs far more than drawing the
// meter. A value is never lost: the newest one of each kind is applied with
// the next frame, or on its own once a frame is overdue (the spectrum paused
// or off), one and a half frame intervals after it arrived.
class FramePacer : public QObject {
    Q_OBJECT

public:
    // Repainting faster than a screen refreshes shows nothing more.
    static constexpr int shortestIntervalMs = 16;

    explicit FramePacer(QObject* parent = nullptr);
    ~FramePacer() override;

    void setFrameInterval(int ms);
    int frameInterval() const { return intervalMs; }
    // Applies apply with the next frame; a later value of the same kind
    // replaces one still waiting.
    void post(int kind, std::function<void()> apply);
    // A frame is about to be drawn: every waiting value is applied first.
    void frame();
    bool waiting() const { return !pending.empty(); }

private:
    void applyWaiting();

    struct Waiting {
        int kind;
        std::function<void()> apply;
    };
    std::vector<Waiting> pending;
    QTimer overdue;
    int intervalMs = 100;
};
