#pragma once

#include "station.h"

// A single-sideband voice: voiced syllables (a harmonic series on a gliding
// pitch, shaped by two formants that change from syllable to syllable) in
// phrases with pauses between them.
class VoiceStation : public Station {
public:
    enum class Sideband { Lower, Upper };

    VoiceStation(const QString& name, double frequencyHz, double powerDbm, Sideband sideband, double pitchHz,
        double fadeDepthDb = 8, double fadePeriodS = 19);

    StationKind kind() const override { return StationKind::Voice; }
    double lowEdge() const override { return side == Sideband::Lower ? -3000 : 0; }
    double highEdge() const override { return side == Sideband::Lower ? 0 : 3000; }
    Sideband sideband() const { return side; }

    static constexpr double syllableS = 0.22;
    static constexpr int syllablesPerPhrase = 18;
    static constexpr int pauseSyllables = 5;
    static constexpr int maxHarmonics = 32;

protected:
    void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const override;

private:
    struct Syllable {
        bool voiced;
        double start;
        double pitch;
        double glide; // relative pitch change per second
        float weights[maxHarmonics];
        int harmonics;
    };
    Syllable syllable(qint64 index) const;

    Sideband side;
    double pitch;
    quint64 seed;
};
