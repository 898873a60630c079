#pragma once

// Keeps the play queue near a target fill by choosing the resampling ratio
// (output samples per received sample). A server's sample clock is never
// the sound card's: one that runs 3 % slow drains the queue by 3 % of real
// time, and only playing its audio 3 % longer keeps the queue steady.
//
// The loop watches the queue's low-water mark, the level just before a
// block is appended: between arrivals the queue only drains, so that is
// the reserve left for the next late block, whatever the block size. A
// proportional-integral step on its smoothed value gives the ratio; the
// integral holds the clock difference once the queue has settled, within
// DeadBandSeconds of the target. The
// ratio stays within MaxDeviation of 1 and moves at most MaxSlewPerSecond,
// so the pitch glides instead of jumping.
//
// The integral learns only from errors the ratio can still answer: not
// while the ratio glides at its slew limit, nor while it is held at its
// bound. An integral grown while the ratio could not follow is a clock
// difference that is not there, and within the dead band nothing would
// unlearn it: the loop would go on playing off pitch for seconds.
//
// Pure code: levels and times in, ratio out.
class DriftController {
public:
    static constexpr double MaxDeviation = 0.05;
    static constexpr double MaxSlewPerSecond = 0.03;
    // An arrival later than this ends a stall: the empty queue it found says
    // nothing about the clocks, so it neither moves the ratio nor the integral.
    static constexpr double StallSeconds = 0.5;
    static constexpr double SmoothingSeconds = 0.5;
    static constexpr double ProportionalGain = 1.0; // ratio per second of level error
    static constexpr double IntegralGain = 0.3; // ratio per second of error, per second
    // Level errors this small are left alone: where the writes to the sound
    // card fall and when it starts consuming move the level by this much
    // without any clock drift, and chasing them would bend the pitch.
    static constexpr double DeadBandSeconds = 0.025;

    explicit DriftController(double targetSeconds);

    // levelSeconds: queued audio just before the new block is appended;
    // elapsedSeconds: time since the previous arrival. Returns the ratio
    // for the new block.
    double update(double levelSeconds, double elapsedSeconds);
    void reset();

    double ratio() const { return currentRatio; }
    double target() const { return targetLevel; }
    double smoothedLevel() const { return smoothed; }

private:
    double targetLevel;
    double smoothed = 0;
    bool primed = false;
    double integralTerm = 0;
    double currentRatio = 1;
};
