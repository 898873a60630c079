#pragma once

// Keeps a debug log readable while values stream in: a line that repeats the
// value last shown for the same key is let through at most once per interval,
// while a changed value always passes. A value that wanders by itself (the
// signal strength moves a dB or two with every report) can be given a step:
// a change of no more than the step counts as a repeat. The S-meter (some 25 reports a second)
// and a QtRadio server's spectrum rate (with every frame) would otherwise fill
// the log with the same text.

#include <QHash>
#include <QPair>
#include <QtGlobal>

class RepeatFilter {
public:
    static constexpr qint64 DefaultIntervalMs = 1000;

    // The signal strength, in whole dBm, counts as changed once it moves by
    // more than one S-unit.
    static constexpr int SignalStrengthStep = 6;

    explicit RepeatFilter(qint64 intervalMs = DefaultIntervalMs);

    // The filter of the command lines at debug level 2: the signal strength
    // with its step, every other command value exact.
    static RepeatFilter forCommandLines();

    // Whether the line for (source, id) carrying value is shown at nowMs (a
    // monotonic time in milliseconds); a shown line restarts the interval.
    bool admit(int source, int id, int value, qint64 nowMs);

    // Changes of id's value by at most step (from any source) count as repeats.
    void setStep(int id, int step);

private:
    struct Shown {
        int value;
        qint64 atMs;
    };
    qint64 intervalMs;
    QHash<QPair<int, int>, Shown> lastShown;
    QHash<int, int> steps;
};
