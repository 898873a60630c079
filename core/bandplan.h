#pragma once

// The amateur band plan: thirteen bands (0 "no band", 1 to 10 the BAND
// command's bands 160 m to 6 m, 11 630 m, 12 2200 m), overridable per cell
// from the settings group "Common", array "HamBand".

class QSettings;

constexpr int BandCount = 13;

extern int bandMin[BandCount];
extern int bandMax[BandCount];
extern int bandTxLevel[BandCount];

void readBandPlan(QSettings* settings);

// First band k with bandMin[k] <= frequency <= bandMax[k]; 0 when none.
int bandOfFrequency(int frequency);
