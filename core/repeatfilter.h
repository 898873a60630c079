#pragma once

// Keeps a debug log readable while values stream in: a line that repeats the
// value last shown for the same key is let through at most once per interval,
// while a changed value always passes. The S-meter (some 25 reports a second)
// and a QtRadio server's spectrum rate (with every frame) would otherwise fill
// the log with the same text.

#include <QHash>
#include <QPair>
#include <QtGlobal>

class RepeatFilter {
public:
    static constexpr qint64 DefaultIntervalMs = 1000;

    explicit RepeatFilter(qint64 intervalMs = DefaultIntervalMs);

    // Whether the line for (source, id) carrying value is shown at nowMs (a
    // monotonic time in milliseconds); a shown line restarts the interval.
    bool admit(int source, int id, int value, qint64 nowMs);

private:
    struct Shown {
        int value;
        qint64 atMs;
    };
    qint64 intervalMs;
    QHash<QPair<int, int>, Shown> lastShown;
};
