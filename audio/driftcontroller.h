#pragma once

#include "audio/clockestimator.h"

#include <algorithm>

// Chooses the resampling ratio (output samples per received sample) and the
// play queue's latency target from the blocks' arrivals. Pure code: arrival
// times, block sizes and queue levels in, ratio out.
//
// The ratio is the clocks' ratio as ClockEstimator measures it over tens of
// seconds, times a small correction that keeps the queue near its target:
// block sizes, bursts, a server's send cadence and scheduling jitter reach
// the estimate only through its slow fit, and never the pitch directly.
//
// The level that the correction watches is the queue found by a block, plus
// the block's lateness: what the queue would have held had the block come on
// time. It does not jump with each late block, so the correction can be slow.
//
// The target is SafetySeconds plus the lateness allowance: the latest any
// block came recently, falling back slowly (AllowanceMemorySeconds) when
// blocks come on time again. A quiet link gets a short queue; jitter, a
// server's irregular cadence or a busy machine lengthen it at once. A
// server whose clock wanders faster than the ratio may follow leaves the
// queue below its target for a while: how far below is added to the target
// as well (and falls back as slowly), so the queue rides such wander out.
//
// In the first seconds of a stream the clocks are not yet known and the
// queue is wherever the start left it, so the correction is strong and the
// ratio may move fast; by SettledSeconds both are down to their steady
// values (a narrow band, a slow gain, a slew far below what an ear hears).
class DriftController {
public:
    static constexpr double SafetySeconds = 0.04;
    // Each concealed gap that was not a stall adds this to the safety margin.
    static constexpr double UnderrunStepSeconds = 0.02;
    static constexpr double MaxSafetySeconds = 0.2;
    static constexpr double SafetyMemorySeconds = 300;
    static constexpr double AllowanceMemorySeconds = 60;
    static constexpr double MinAllowanceSeconds = 0.01;
    // Lateness above this is a stall, not jitter: its queue is refilled, not kept.
    static constexpr double StallSeconds = ClockEstimator::SegmentGapSeconds;
    // No block for this long: a new stream (a reconnection), started afresh.
    static constexpr double NewStreamSeconds = 5.0;
    static constexpr double LevelSmoothingSeconds = 3.0;
    // A queue this far above the target plus a block is a burst to cut back.
    static constexpr double TrimMarginSeconds = 0.3;

    // Level errors this small are left alone: where the output's reports of
    // its free space fall (every 20 ms) and when the sound server starts
    // consuming move the level by this much without any clock drift (more
    // in the first seconds, while the sound server settles).
    static constexpr double YoungDeadBand = 0.04;
    static constexpr double SettledDeadBand = 0.02;

    static constexpr double YoungSeconds = 8.0;
    static constexpr double SettledSeconds = 25.0;
    // Ratio change per second of level error.
    static constexpr double YoungGain = 0.05;
    static constexpr double SettledGain = 0.02;
    // How far the correction may take the ratio from the clocks' ratio:
    // never so far that the pitch is heard off (0.1 %), in the first
    // seconds as later.
    static constexpr double YoungBand = 0.0008;
    static constexpr double SettledBand = 0.0008;
    // The fitted clock replaces the start ratio once its standard error is
    // this small, or once it differs from the start ratio by more than
    // SignificantErrors standard errors (gliding in between two and four).
    static constexpr double TrustedError = 0.0003;
    static constexpr double SignificantErrors = 4.0;
    // Ratio change per second.
    static constexpr double YoungSlew = 0.01;
    static constexpr double SettledSlew = 0.00008;

    explicit DriftController(double nominalRate);

    void reset();
    // A block of `samples` arrived at `seconds`; `levelSeconds` is the queue
    // (the output's buffer included) it found, meaningful only while
    // `playing` (before, the queue is still being filled). Returns the
    // block's ratio.
    double arrival(double seconds, int samples, double levelSeconds, bool playing = true);
    // The output ran dry and was concealed.
    void concealed() { concealedSinceArrival = true; }

    double ratio() const { return currentRatio; }
    // The ratio a stream starts at before the server's clock is measured:
    // the one last measured for the server, or 1.
    void setStartRatio(double ratio);
    // The clocks' ratio: the fit where it is trusted, else the start ratio.
    double clockRatio() const;
    // The fitted clock's standard error (relative); huge while unknown.
    double clockError() const { return clock.rateError(); }
    bool clockKnown() const { return clock.valid(); }
    double target() const { return safety + allowance + wander; }
    // Queue at which playback (re)starts: the target and one block.
    double startLevel() const { return target() + largestBlock; }
    // Queue above which a burst is cut back (to startLevel()).
    double trimLevel() const { return startLevel() + TrimMarginSeconds; }
    double smoothedLevel() const { return smoothed; }
    double lateness() const { return clock.lateness(); }
    // The last arrival ended a stall (it came after a gap).
    bool stallEnded() const { return clock.segmentStarted(); }
    double streamAge() const { return started ? lastArrival - streamStart : 0; }
    // How far the stream is from its first seconds: its age, but held at
    // the end of the young phase until the server's clock is known, so that
    // the ratio may still glide to the clocks' ratio once it is.
    double phaseAge() const
    {
        const double known = clockKnownAt >= 0 ? lastArrival - clockKnownAt + YoungSeconds : YoungSeconds;
        return std::min(streamAge(), known);
    }

private:
    double phase(double young, double settled) const;
    void updateAllowance(double elapsed, double lateness);

    double nominalRate;
    ClockEstimator clock;
    bool started = false;
    double streamStart = 0;
    double clockKnownAt = -1;
    double lastArrival = 0;
    double largestBlock = 0;
    double safety = SafetySeconds;
    double allowance = 0;
    double wander = 0;
    bool primed = false;
    double smoothed = 0;
    double currentRatio = 1;
    double startRatio = 1;
    bool concealedSinceArrival = false;
};
