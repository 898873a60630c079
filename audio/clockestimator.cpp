/*
 * Estimates an incoming sample rate from arrival times and the running sample count. For each bin
 * it keeps the least late arrival, keeps those points over a sliding window, and fits one slope
 * for all of them by least squares. A pause between arrivals longer than SegmentGapSeconds starts
 * a new segment: it shares the slope but gets its own offset. Each arrival refits and updates the
 * fitted rate, the slope's relative error and the lateness of the newest arrival against the line.
 */
#include "audio/clockestimator.h"

#include <cmath>
#include <vector>

// fittedRate stays at the nominal rate until a fit is valid.
ClockEstimator::ClockEstimator(double nominalRate)
    : nominalRate(nominalRate)
    , fittedRate(nominalRate)
{
}

void ClockEstimator::reset()
{
    points.clear();
    binOpen = false;
    started = false;
    samplesSoFar = 0;
    segment = 0;
    fitValid = false;
    fittedRate = nominalRate;
    lastLateness = 0;
    // HUGE_VAL stands for "no error known yet".
    relativeError = HUGE_VAL;
    segmentJustStarted = false;
}

void ClockEstimator::arrival(double seconds, int samples)
{
    // After a long pause, the open bin is closed into the old segment and later points get a new
    // offset, so the samples lost in the gap do not bend the slope.
    segmentJustStarted = started && seconds - lastArrival > SegmentGapSeconds;
    if (segmentJustStarted) {
        closeBin();
        ++segment;
    }
    started = true;
    lastArrival = seconds;
    samplesSoFar += samples;

    // A bin closes once BinSeconds have passed since its first arrival, and the current point
    // opens the next one.
    if (binOpen && seconds >= binStart + BinSeconds)
        closeBin();
    // Earliest against the clock: the most samples for the time.
    const double r = rate();
    const Point point { seconds, samplesSoFar, segment };
    if (!binOpen) {
        binOpen = true;
        binStart = seconds;
        best = point;
    } else if (point.s - r * point.t > best.s - r * best.t) {
        best = point;
    }
    // The open bin's best point is not yet in points; it is added to the fit separately.
    while (!points.empty() && points.front().t < seconds - WindowSeconds)
        points.pop_front();
    fit(seconds, samplesSoFar);
}

void ClockEstimator::closeBin()
{
    if (binOpen)
        points.push_back(best);
    binOpen = false;
}

// One slope for all segments, an offset for each: the sums are taken about
// each segment's own means.
void ClockEstimator::fit(double now, double samples)
{
    struct Segment {
        int id;
        int n = 0;
        double t0 = 0;
        double s0 = 0;
        double st = 0;
        double ss = 0;
        double tt = 0;
        double ts = 0;
        double vv = 0;
        double first = 0;
        double last = 0;
    };
    std::vector<Segment> segments;
    auto add = [&segments](const Point& p) {
        // Points come in time order, so each run of points with the same segment id makes one
        // Segment. Its sums are taken relative to its first point.
        if (segments.empty() || segments.back().id != p.segment) {
            Segment s;
            s.id = p.segment;
            s.t0 = p.t;
            s.s0 = p.s;
            s.first = p.t;
            segments.push_back(s);
        }
        Segment& s = segments.back();
        const double t = p.t - s.t0;
        const double v = p.s - s.s0;
        ++s.n;
        s.st += t;
        s.ss += v;
        s.tt += t * t;
        s.ts += t * v;
        s.vv += v * v;
        s.last = p.t;
    };
    for (const Point& p : points)
        add(p);
    if (binOpen)
        add(best);

    double sxx = 0;
    double sxy = 0;
    double syy = 0;
    double span = 0;
    int n = 0;
    for (const Segment& s : segments) {
        // Sums centred within each segment give the pooled within-segment regression.
        sxx += s.tt - s.st * s.st / s.n;
        sxy += s.ts - s.st * s.ss / s.n;
        syy += s.vv - s.ss * s.ss / s.n;
        span = std::max(span, s.last - s.first);
        n += s.n;
    }
    const double slope = sxx > 0 ? sxy / sxx : 0;
    // Degrees of freedom: the points less one offset per segment and the slope.
    const int freedom = n - int(segments.size()) - 1;
    // The residual sum of squares, from which the slope's standard error is sqrt(RSS / freedom /
    // sxx).
    const double residual = std::max(syy - slope * sxy, 0.0);
    const double standardError = freedom > 0 && sxx > 0 ? std::sqrt(residual / freedom / sxx) : HUGE_VAL;
    fitValid = span >= MinSpanSeconds && std::abs(slope / nominalRate - 1) <= MaxDeviation
        && standardError <= MaxStandardError * nominalRate;
    relativeError = slope > 0 ? standardError / slope : HUGE_VAL;
    // An invalid fit zeroes the lateness and keeps fittedRate from the last valid fit.
    if (!fitValid) {
        lastLateness = 0;
        return;
    }
    fittedRate = slope;
    const Segment& current = segments.back();
    const double meanT = current.t0 + current.st / current.n;
    const double meanS = current.s0 + current.ss / current.n;
    // Positive when now is later than the moment the current segment's fitted line predicts for
    // this many samples.
    lastLateness = now - (meanT + (samples - meanS) / fittedRate);
}
