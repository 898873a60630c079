#pragma once

// How a session's audio leaves the server, for reproducing real servers and
// links: a sample clock off by clockPpm (its samples are taken on that
// clock, so a tone keeps its true pitch in real time while 8000 samples
// last longer or shorter than a second), a fixed QtRadio packet size
// whatever the client asks for, delivery held back and released every
// burstMs, and a stall of stallMs every stallPeriodS seconds during which
// the stream is silent and its samples are lost. Zero leaves each off.
struct AudioTiming {
    double clockPpm = 0;
    int qtRadioBlock = 0;
    int burstMs = 0;
    int stallMs = 0;
    int stallPeriodS = 30;

    double clockFactor() const { return 1.0 + clockPpm * 1e-6; }
};
