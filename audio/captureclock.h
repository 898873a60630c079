#pragma once

// Measures the capture device's sample clock against the monotonic clock,
// so that transmit audio can be resampled to exactly the nominal rate in
// real time: a server plays what it receives at its own 8000 samples/s, and
// a sound card that captures 0.1 % slow would leave it 180 ms short after a
// three-minute transmission, 0.1 % fast would pile up as much.
//
// Blocks arrive late by scheduling jitter, never early. Within each window
// of WindowSeconds the earliest arrival (least lateness) is kept; the slope
// of these minima over the last windows, by least squares, is the clock
// difference. Until MinWindows windows have been seen the ratio stays 1.
// The capture device is held open while transmitting is possible, so the
// measure is ready when the transmitter is keyed.
//
// Pure code: sample counts and times in, ratio out.

#include <QtGlobal>
#include <deque>

class CaptureClock {
public:
    static constexpr double WindowSeconds = 2.0;
    static constexpr int MinWindows = 4;
    static constexpr int MaxWindows = 60;
    // A clock further off than this is not a sound card: the ratio stays
    // within it.
    static constexpr double MaxDeviation = 0.01;

    explicit CaptureClock(int nominalRate);

    // A block of count samples was read at time t (seconds, monotonic).
    void arrived(qint64 count, double t);
    void reset();

    // Output samples per captured sample that give the nominal rate.
    double ratio() const { return currentRatio; }
    // Captured samples per second as measured; the nominal rate until known.
    double measuredRate() const { return nominalRate / currentRatio; }

private:
    struct Point {
        double t;
        double offset;
    };
    void closeWindow();

    double nominalRate;
    bool started = false;
    double firstTime = 0;
    qint64 samples = 0;
    double windowStart = 0;
    bool windowHasPoint = false;
    Point windowMin { 0, 0 };
    std::deque<Point> minima;
    double currentRatio = 1.0;
};
