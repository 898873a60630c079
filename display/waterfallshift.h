#pragma once

// Converts receive-frequency changes into whole spectrum bins by which the
// waterfall history moves sideways. The fractions left over accumulate, so
// that many small retunes move the waterfall as far as one large one.
class WaterfallShift {
public:
    // Bins to shift for a retune from oldHz to newHz; lowering the frequency
    // gives a positive shift. A sample rate of 0 gives no shift.
    int shift(int oldHz, int newHz, int fftSize, int sampleRate);

    double remainder() const { return binRemainder; }

private:
    double binRemainder = 0.0;
};
