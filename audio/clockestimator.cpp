#include "audio/clockestimator.h"

#include <cmath>
#include <vector>

ClockEstimator::ClockEstimator(double nominalRate)
    : nominal_(nominalRate)
    , rate_(nominalRate)
{
}

void ClockEstimator::reset()
{
    points_.clear();
    binOpen_ = false;
    started_ = false;
    samples_ = 0;
    segment_ = 0;
    valid_ = false;
    rate_ = nominal_;
    lateness_ = 0;
    segmentStarted_ = false;
}

void ClockEstimator::arrival(double seconds, int samples)
{
    segmentStarted_ = started_ && seconds - lastArrival_ > SegmentGapSeconds;
    if (segmentStarted_) {
        closeBin();
        ++segment_;
    }
    started_ = true;
    lastArrival_ = seconds;
    samples_ += samples;

    if (binOpen_ && seconds >= binStart_ + BinSeconds)
        closeBin();
    // Earliest against the clock: the most samples for the time.
    const double r = rate();
    const Point point { seconds, samples_, segment_ };
    if (!binOpen_) {
        binOpen_ = true;
        binStart_ = seconds;
        best_ = point;
    } else if (point.s - r * point.t > best_.s - r * best_.t) {
        best_ = point;
    }
    while (!points_.empty() && points_.front().t < seconds - WindowSeconds)
        points_.pop_front();
    fit(seconds, samples_);
}

void ClockEstimator::closeBin()
{
    if (binOpen_)
        points_.push_back(best_);
    binOpen_ = false;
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
    for (const Point& p : points_)
        add(p);
    if (binOpen_)
        add(best_);

    double sxx = 0;
    double sxy = 0;
    double syy = 0;
    double span = 0;
    int n = 0;
    for (const Segment& s : segments) {
        sxx += s.tt - s.st * s.st / s.n;
        sxy += s.ts - s.st * s.ss / s.n;
        syy += s.vv - s.ss * s.ss / s.n;
        span = std::max(span, s.last - s.first);
        n += s.n;
    }
    const double slope = sxx > 0 ? sxy / sxx : 0;
    // Degrees of freedom: the points less one offset per segment and the slope.
    const int freedom = n - int(segments.size()) - 1;
    const double residual = std::max(syy - slope * sxy, 0.0);
    const double standardError = freedom > 0 && sxx > 0 ? std::sqrt(residual / freedom / sxx) : HUGE_VAL;
    valid_ = span >= MinSpanSeconds && std::abs(slope / nominal_ - 1) <= MaxDeviation
        && standardError <= MaxStandardError * nominal_;
    if (!valid_) {
        lateness_ = 0;
        return;
    }
    rate_ = slope;
    const Segment& current = segments.back();
    const double meanT = current.t0 + current.st / current.n;
    const double meanS = current.s0 + current.ss / current.n;
    lateness_ = now - (meanT + (samples - meanS) / rate_);
}
