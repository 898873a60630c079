#pragma once

#include "morsecode.h"
#include "station.h"

// A keyed carrier sending its text over and over, with a pause between the
// repeats. The keying edges are shaped so the signal has no key clicks.
class MorseStation : public Station {
public:
    MorseStation(const QString& name, double frequencyHz, double powerDbm, const QString& text, double wpm,
        double pauseS, double fadeDepthDb = 6, double fadePeriodS = 23);

    StationKind kind() const override { return StationKind::Morse; }
    double lowEdge() const override { return -150; }
    double highEdge() const override { return 150; }

    const QString& text() const { return message; }
    // Key envelope between 0 and 1 at time t.
    float keyLevel(double t) const;

protected:
    void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const override;

private:
    QString message;
    MorseCode code;
    double dit; // seconds
    double period; // seconds, text plus pause
    double startOffset;
};
