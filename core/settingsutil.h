#pragma once

// What the settings file holds, one rule: what the user set and what the
// program owns. The program owns the state, the memories, the window size
// and the version stamp, and the tables the window and the radio read at
// every start and offer for editing: the display's colour and tuning keys
// ("display/..."), the band plan and test tones ("Common/...") and the
// directory URLs ("General/..."). Those are read with readIntSetting and
// readStringSetting, which write the effective value back so the file lists
// them. Every other key (Audio/, Network/, Remote/, Transmit/, QtRadio/) is
// the user's: read with settingToInt, stringSetting or boolSetting, which
// write nothing, so a key never set follows the program's built-in default,
// also when a later version changes it.

#include <QSize>
#include <QString>

class QSettings;
class QVariant;

// A key of the program's tables: its value, or defaultValue when absent; the
// effective value is written back.
int readIntSetting(QSettings* settings, const QString& key, int defaultValue);
// The value of key as an int, or defaultValue when the key is absent; nothing
// is written back. A stored value that is not a whole number gives 0 and a
// warning naming the key and what it holds, so a hand-edited file that went
// wrong is reported instead of silently changing the radio.
int settingToInt(QSettings* settings, const QString& key, int defaultValue);
// The full name of key in the group (and array element) open in settings,
// as the warnings show it: "Common/HamBand/4/bandMin".
QString settingPath(const QSettings* settings, const QString& key);
// A stored value as a warning shows it: at most 40 characters of its text.
QString describeSetting(const QVariant& value);
// A stored size, raised to minimum and lowered to maximum in each dimension;
// defaultSize when the key is absent or holds no size. Warns when the stored
// value had to be replaced or bounded.
QSize readSizeSetting(
    QSettings* settings, const QString& key, const QSize& defaultSize, const QSize& minimum, const QSize& maximum);
QString readStringSetting(QSettings* settings, const QString& key, const QString& defaultValue);
// A user's key: its text, or defaultValue when absent; nothing is written.
QString stringSetting(QSettings* settings, const QString& key, const QString& defaultValue);
// A user's switch: "true" or "false" (also 1 or 0); anything else gives
// defaultValue and a warning. Nothing is written.
bool boolSetting(QSettings* settings, const QString& key, bool defaultValue);

// Why the settings file fileName could not be written, or an empty text when
// it can. The store replaces the file by writing a new one beside it, so the
// folder must take new files as well; a missing folder is created.
QString settingsWriteProblem(const QString& fileName);

// The upper bound is tested first: clampInt(5, 10, 1) is 1.
int clampInt(int value, int min, int max);
// A value that is not a number comes back unchanged.
double clampDouble(double value, double min, double max);
