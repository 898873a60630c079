#pragma once

#include "station.h"

// A cluster of weak-signal digital transmissions above a dial frequency:
// several 8-tone FSK signals at different audio offsets, sending in 15 s
// slots, alternate stations in alternate slots, with continuous phase.
class DigitalStation : public Station {
public:
    DigitalStation(const QString& name, double dialHz, double powerDbm, int tones);

    StationKind kind() const override { return StationKind::Digital; }
    double lowEdge() const override { return 0; }
    double highEdge() const override { return 3000; }

    static constexpr double slotS = 15.0;
    static constexpr double startS = 0.5;
    static constexpr double symbolS = 0.16;
    static constexpr int symbols = 79;
    static constexpr double toneSpacingHz = 6.25;

    // Audio offset above the dial of the lowest tone of signal i.
    double signalOffset(int i) const;
    int signalCount() const { return toneCount; }

protected:
    void render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const override;

private:
    bool active(int signal, qint64 slot) const;
    int tone(int signal, qint64 slot, int symbol) const;
    void renderSignal(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1, int signal) const;

    int toneCount;
    quint64 seed;
};
