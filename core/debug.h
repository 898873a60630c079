#pragma once

// The levelled, time-stamped debug line used everywhere. Its level and start
// time are process-wide, so that any part can print one without being handed
// them; every other command-line option reaches its part through the program's
// assembly.

#include <QByteArray>
#include <cstddef>
#include <sys/time.h>

extern struct timeval startTime;
extern int debugLevel;

// Writes "<seconds>.<microseconds> <message>" to the debug channel when
// debugLevel >= level. The message is cut to 1023 characters.
void debugPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The stamp of a debug line: time from start to now as "%4i.%06i" (seconds
// right-aligned in four characters, microseconds with leading zeros).
void formatDebugStamp(char* out, size_t size, const struct timeval& now, const struct timeval& start);

// The start of bytes from the network, fit to be quoted in a log line and at
// most maxBytes long as shown: every byte outside printable ASCII is written
// as \xNN, so that a peer cannot break a line, move the cursor or colour a
// terminal through a warning.
QByteArray printableExcerpt(const QByteArray& bytes, int maxBytes);
