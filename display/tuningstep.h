#pragma once

// Tuning onto the step grid. A step of 0 or less is no step: the frequency
// comes back unchanged.

// The next multiple of step above frequency.
int stepUp(int frequency, int step);
// The next multiple of step below frequency; a frequency off the grid goes
// down to the grid line just below it.
int stepDown(int frequency, int step);
