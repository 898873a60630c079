#pragma once

// Turns wheel rotation into whole notches. A mouse wheel reports 120 per
// notch; touchpads and smooth wheels report parts of one, which are kept
// until they add up to a whole notch. Turning the other way drops what was
// kept for the old direction, so a reversal answers as soon as the new
// direction has made up a notch of its own.
class WheelAccumulator {
public:
    static constexpr int NotchDelta = 120;

    // Adds an angle delta and returns the whole notches it completes,
    // positive away from the user; 0 when it completes none.
    int add(int delta);

    // The part of a notch kept for the next event.
    int pending() const { return remainder; }

private:
    int remainder = 0;
};
