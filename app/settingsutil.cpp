/*
 * Helpers that read a setting through a QSettings store and record what was read, and that bound
 * ints and doubles to a range.
 */
#include "settingsutil.h"

#include <QSettings>

int readIntSetting(QSettings* settings, const QString& key, int defaultValue)
{
    const int value = settings->value(key, defaultValue).toInt();
    // Writing back also replaces a stored value that does not convert: a text "abc" under an int
    // key reads as 0 and is stored as 0.
    settings->setValue(key, value);
    return value;
}

QString readStringSetting(QSettings* settings, const QString& key, const QString& defaultValue)
{
    const QString value = settings->value(key, defaultValue).toString();
    settings->setValue(key, value);
    return value;
}

int clampInt(int value, int min, int max)
{
    if (value > max)
        return max;
    if (value < min)
        return min;
    return value;
}

double clampDouble(double value, double min, double max)
{
    if (value > max)
        return max;
    if (value < min)
        return min;
    return value;
}
