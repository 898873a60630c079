/*
 * Turns spectrum frames into a waterfall colour range. measure trims the frame's edges and reads
 * floor, median and strongest from a byte histogram. addFrame seeds or smooths those levels in
 * follow, then moveToward steps the applied range toward targetFor's goal. restart makes the next
 * valid frame reseed the levels and opens a fast window in which the goal is taken at once.
 */
#include "display/autorange.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int ByteLevels = 256;
// An edge run of one repeated byte at least this long is a part of the frame
// the server did not measure.
constexpr int FillRun = 4;
// Fewer bins than this in the middle of a frame say nothing about its noise.
constexpr int LeastBins = 8;
// A gap between frames longer than this counts as this long: a stalled
// stream must not make one frame the whole estimate.
constexpr double LongestStepSeconds = 1.0;

// Counts the bytes equal to the first one; at least 1, as measure only calls it once size reaches
// LeastBins.
int runFromStart(const uchar* bytes, int size)
{
    int n = 1;
    while (n < size && bytes[n] == bytes[0])
        ++n;
    return n;
}

int runFromEnd(const uchar* bytes, int size)
{
    int n = 1;
    while (n < size && bytes[size - 1 - n] == bytes[size - 1])
        ++n;
    return n;
}

// Exponential smoothing: zero seconds leaves old unchanged; seconds equal to timeConstant moves
// about 63% of the way.
double blend(double old, double value, double seconds, double timeConstant)
{
    return old + (value - old) * (1.0 - std::exp(-seconds / timeConstant));
}

} // namespace

AutoRange::FrameLevels AutoRange::measure(const uchar* bytes, int size)
{
    FrameLevels levels;
    if (!bytes || size < LeastBins)
        return levels;
    // By default the outer eighths are left out: a 1024-byte frame keeps bins 128 to 895.
    int first = size / 8;
    int end = size - size / 8;
    // A server leaves out at most half of its span; a longer run of one
    // level is a quiet spectrum, not a fill.
    const int leading = runFromStart(bytes, size);
    if (leading >= FillRun && leading < size / 2)
        first = std::max(first, leading);
    const int trailing = runFromEnd(bytes, size);
    if (trailing >= FillRun && trailing < size / 2)
        end = std::min(end, size - trailing);
    const int count = end - first;
    if (count < LeastBins)
        return levels;

    int histogram[ByteLevels] = {};
    // The largest byte is the weakest level, so weakest takes the maximum and strongestByte the
    // minimum.
    uchar weakest = 0;
    uchar strongestByte = 255;
    for (int i = first; i < end; ++i) {
        ++histogram[bytes[i]];
        weakest = std::max(weakest, bytes[i]);
        strongestByte = std::min(strongestByte, bytes[i]);
    }
    // Levels rise as the bytes fall: the lowest tenth of the levels are the
    // largest bytes.
    const int tenth = std::max(1, (count + 9) / 10);
    const int half = std::max(1, (count + 1) / 2);
    int seen = 0;
    bool floorFound = false;
    // Walking from the largest byte down counts the weakest bins first. For 100 bins the floor is
    // the byte where 10 are reached, the median where 50 are.
    for (int byte = weakest; byte >= 0; --byte) {
        seen += histogram[byte];
        if (!floorFound && seen >= tenth) {
            levels.floor = -byte;
            floorFound = true;
        }
        if (seen >= half) {
            levels.median = -byte;
            break;
        }
    }
    levels.strongest = -static_cast<double>(strongestByte);
    levels.valid = true;
    return levels;
}

AutoRange::Range AutoRange::targetFor(double floor, double median, double strongest)
{
    const double noiseHeight = std::max(median - floor, 0.0);
    // Example: floor -100, median -95, strongest -60 give min -105 and span max(33.3, 30, 48) =
    // 48, so the range is -105..-57.
    const double min = floor - std::max(MarginDb, noiseHeight);
    double span = std::max({ (median - min) / NoiseFraction, MinimumSpanDb, strongest + HeadroomDb - min });
    span = std::min(span, MaximumSpanDb);
    Range range;
    range.min = static_cast<int>(std::lround(std::clamp(min, -256.0, 255.0)));
    // Max is kept at least 1 dB above Min.
    range.max = static_cast<int>(std::lround(std::clamp(min + span, range.min + 1.0, 256.0)));
    return range;
}

void AutoRange::restart(const Range& start)
{
    appliedMin = start.min;
    appliedMax = std::max(start.max, start.min + 1);
    restart();
}

void AutoRange::restart()
{
    seeded = false;
    moving = false;
    fastPending = true;
}

AutoRange::Range AutoRange::range() const
{
    Range r;
    r.min = static_cast<int>(std::lround(appliedMin));
    r.max = std::max(static_cast<int>(std::lround(appliedMax)), r.min + 1);
    return r;
}

bool AutoRange::addFrame(const uchar* bytes, int size, qint64 nowMs)
{
    // The first frame after a restart counts as no time; a gap is capped at one second.
    const double seconds = seeded ? std::clamp((nowMs - lastFrameMs) / 1000.0, 0.0, LongestStepSeconds) : 0.0;
    lastFrameMs = nowMs;
    const FrameLevels levels = measure(bytes, size);
    if (!levels.valid)
        return false;
    // The fast window starts at the first valid frame after a restart, not at the restart call
    // itself.
    if (fastPending) {
        fastUntilMs = nowMs + static_cast<qint64>(FastSeconds * 1000);
        fastPending = false;
    }
    const bool fast = nowMs < fastUntilMs;
    follow(levels, seconds, fast);
    return moveToward(target(), seconds, fast);
}

void AutoRange::follow(const FrameLevels& levels, double seconds, bool fast)
{
    // The first valid frame after a restart replaces the levels outright instead of blending them.
    if (!seeded) {
        floor = levels.floor;
        median = levels.median;
        strongest = levels.strongest;
        seeded = true;
        return;
    }
    const double smoothing = fast ? FastSmoothingSeconds : SmoothingSeconds;
    floor = blend(floor, levels.floor, seconds, smoothing);
    median = blend(median, levels.median, seconds, smoothing);
    const double peakTime = fast       ? FastSmoothingSeconds
        : levels.strongest > strongest ? PeakRiseSeconds
                                       : PeakFallSeconds;
    strongest = blend(strongest, levels.strongest, seconds, peakTime);
}

bool AutoRange::moveToward(const Range& goal, double seconds, bool fast)
{
    const Range before = range();
    // In the fast window the range jumps straight to the goal.
    if (fast) {
        appliedMin = goal.min;
        appliedMax = goal.max;
        moving = false;
        return range() != before;
    }
    const double offMin = goal.min - appliedMin;
    const double offMax = goal.max - appliedMax;
    if (!moving && (std::abs(offMin) > HysteresisDb || std::abs(offMax) > HysteresisDb))
        moving = true;
    if (!moving)
        return false;
    // At 15 dB/s, a 0.1 s step moves each end by at most 1.5 dB.
    const double step = StepDbPerSecond * seconds;
    appliedMin += std::clamp(offMin, -step, step);
    appliedMax += std::clamp(offMax, -step, step);
    if (std::abs(goal.min - appliedMin) <= StopDb && std::abs(goal.max - appliedMax) <= StopDb)
        moving = false;
    return range() != before;
}
