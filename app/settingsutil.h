#pragma once

// Settings are always read with a built-in default and the effective value
// is written straight back, so the settings file lists every key in use.

#include <QString>

class QSettings;

int readIntSetting(QSettings* settings, const QString& key, int defaultValue);
QString readStringSetting(QSettings* settings, const QString& key, const QString& defaultValue);

// The upper bound is tested first: clampInt(5, 10, 1) is 1.
int clampInt(int value, int min, int max);
// A value that is not a number comes back unchanged.
double clampDouble(double value, double min, double max);
