#pragma once

// Process-wide switches set from the command line, and the levelled,
// time-stamped debug line used everywhere.

#include <cstddef>
#include <sys/time.h>

extern struct timeval startTime;
extern int debugLevel;
extern bool touchscreenMode;
extern bool startWithDefaults;
// Shadowed by QWidget::layout() inside widgets: write ::layout there.
extern int layout;

// Writes "<seconds>.<microseconds> <message>" to the debug channel when
// debugLevel >= level. The message is cut to 1023 characters.
void debugPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The stamp of a debug line: time from start to now as "%4i.%06i" (seconds
// right-aligned in four characters, microseconds with leading zeros).
void formatDebugStamp(char* out, size_t size, const struct timeval& now, const struct timeval& start);
