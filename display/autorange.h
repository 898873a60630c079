#pragma once

#include <QtGlobal>

// The waterfall's automatic colour range. Each spectrum frame gives three
// levels: the noise floor (the lowest tenth of the bins), the noise's median
// and the strongest bin, measured over the middle of the frame only (its
// outer eighths fall off with the server's filters, and a server may fill the
// part it did not measure with one repeated level). Smoothed over a few
// seconds, they place Min a margin below the floor and Max above the
// strongest signal, with at least three times the noise's height between
// them: noise lies in the lower third of the colour map, a strong carrier
// near its top. The range applied moves only when it is off the target by
// more than a few dB, and then at a bounded rate, so it never flickers; after
// a change of band, gain or server it follows at once for a short while.
//
// Pure: frames and their arrival times in, a range of whole dB out.
class AutoRange {
public:
    struct Range {
        int min = 0;
        int max = 0;
        bool operator==(const Range& other) const { return min == other.min && max == other.max; }
        bool operator!=(const Range& other) const { return !(*this == other); }
    };

    // One frame's levels in dB (a byte v of the frame is the level -v dB).
    struct FrameLevels {
        double floor = 0;
        double median = 0;
        double strongest = 0;
        bool valid = false;
    };

    // Seconds the floor and the median are smoothed over.
    static constexpr double SmoothingSeconds = 2.0;
    // The strongest level rises within a second and falls over half a minute, so a
    // station that pauses does not pull the range down and up again.
    static constexpr double PeakRiseSeconds = 1.0;
    static constexpr double PeakFallSeconds = 30.0;
    // After a restart: short smoothing, no hysteresis, no step limit.
    static constexpr double FastSeconds = 2.0;
    static constexpr double FastSmoothingSeconds = 0.25;
    // The range moves once an end is off its target by more than this, and
    // stops when both ends are within StopDb.
    static constexpr double HysteresisDb = 4.0;
    static constexpr double StopDb = 1.0;
    static constexpr double StepDbPerSecond = 15.0;
    // Min lies at least this far below the floor.
    static constexpr double MarginDb = 4.0;
    // Max lies this far above the strongest level.
    static constexpr double HeadroomDb = 3.0;
    static constexpr double MinimumSpanDb = 30.0;
    static constexpr double MaximumSpanDb = 150.0;
    // The noise's median sits below this fraction of the span.
    static constexpr double NoiseFraction = 0.3;

    // The levels of one frame of size bytes; invalid when too few bins remain
    // once the edges are left out.
    static FrameLevels measure(const uchar* bytes, int size);

    // Where the range goes for smoothed levels.
    static Range targetFor(double floor, double median, double strongest);

    // Starts from range (the last one used with this server) and follows the
    // next frames quickly.
    void restart(const Range& start);
    // Follows the next frames quickly from the range applied now.
    void restart();

    // One frame that arrived at nowMs (a monotonic clock); true when the
    // applied range changed.
    bool addFrame(const uchar* bytes, int size, qint64 nowMs);

    Range range() const;
    Range target() const { return targetFor(floor, median, strongest); }
    bool hasEstimate() const { return seeded; }
    double floorLevel() const { return floor; }
    double medianLevel() const { return median; }
    double strongestLevel() const { return strongest; }

private:
    void follow(const FrameLevels& levels, double seconds, bool fast);
    bool moveToward(const Range& goal, double seconds, bool fast);

    double floor = 0;
    double median = 0;
    double strongest = 0;
    double appliedMin = -120;
    double appliedMax = -50;
    bool seeded = false;
    bool moving = false;
    qint64 lastFrameMs = 0;
    qint64 fastUntilMs = 0;
    bool fastPending = true;
};
