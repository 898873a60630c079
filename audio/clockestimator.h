#pragma once

// Estimates a server's sample clock against the local clock from what
// arrives: how many samples came by when. Pure code: arrivals in, rate out.
//
// Blocks never arrive when they were made: the link, the server's own
// scheduling (a real server sends its audio right after a spectrum frame)
// and this program's event loop only ever add delay. So the fit follows the
// early edge of the arrivals, not their middle: per BinSeconds of local time
// only the arrival that is earliest against the clock kept so far is kept,
// and a least-squares line through those points over the last WindowSeconds
// gives the rate. A gap longer than SegmentGapSeconds (a stall, a
// reconnection) starts a new segment: segments share the slope and each has
// an offset of its own, so neither the missing time nor the burst after it
// tilts the line.
//
// Each arrival's lateness is how far it came after the line: the share of
// the play queue that the link's jitter takes.

#include <deque>

class ClockEstimator {
public:
    static constexpr double BinSeconds = 0.5;
    static constexpr double WindowSeconds = 30.0;
    static constexpr double SegmentGapSeconds = 1.0;
    // The line needs this much time within one segment before it is used.
    static constexpr double MinSpanSeconds = 1.0;
    // A fit further than this from the nominal rate is a fault, not a clock.
    static constexpr double MaxDeviation = 0.1;
    // The fit is used once its slope's standard error is this small (relative).
    static constexpr double MaxStandardError = 0.003;

    explicit ClockEstimator(double nominalRate);

    void reset();
    // A block of `samples` server samples arrived at `seconds` (local clock).
    void arrival(double seconds, int samples);

    bool valid() const { return fitValid; }
    // Server samples per local second; the nominal rate until the fit is valid.
    double rate() const { return fitValid ? fittedRate : nominalRate; }
    // The fitted rate's standard error, relative to the rate.
    double rateError() const { return relativeError; }
    // Seconds the last arrival came after the fitted line (0 while not valid).
    double lateness() const { return lastLateness; }
    // The last arrival began a new segment (it came after a gap).
    bool segmentStarted() const { return segmentJustStarted; }

private:
    struct Point {
        double t;
        double s;
        int segment;
    };

    void closeBin();
    void fit(double now, double samples);

    double nominalRate;
    std::deque<Point> points;
    bool binOpen = false;
    double binStart = 0;
    Point best {};
    bool started = false;
    double lastArrival = 0;
    double samplesSoFar = 0;
    int segment = 0;
    bool fitValid = false;
    double fittedRate = 0;
    double lastLateness = 0;
    double relativeError = 0;
    bool segmentJustStarted = false;
};
