/*
 * Prints debug lines that pass the process-wide debugLevel, each stamped with the time since
 * startTime, and turns raw network bytes into a short escaped excerpt for quoting in such lines.
 */
#include "core/debug.h"

#include <QtGlobal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

struct timeval startTime = { 0, 0 };
int debugLevel = 0;

void debugPrint(int level, const char* format, ...)
{
    if (debugLevel < level)
        return;

    struct timeval now;
    gettimeofday(&now, nullptr);

    // Process-wide buffers: debug lines come from the GUI thread only.
    static char message[1024];
    static char stamp[32];

    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);

    formatDebugStamp(stamp, sizeof stamp, now, startTime);
    qDebug("%s %s", stamp, message);
}

void formatDebugStamp(char* out, size_t size, const struct timeval& now, const struct timeval& start)
{
    long seconds = now.tv_sec - start.tv_sec;
    long micros = now.tv_usec - start.tv_usec;
    // Borrow a second when the microseconds go negative: now 10.200000 against start 9.800000
    // gives 1 and -600000, then 0 and 400000, printed as "   0.400000".
    if (micros < 0) {
        micros += 1000000;
        seconds -= 1;
    }
    snprintf(out, size, "%4i.%06i", static_cast<int>(seconds), static_cast<int>(micros));
}

QByteArray printableExcerpt(const QByteArray& bytes, int maxBytes)
{
    QByteArray shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char piece[5] = { c, 0 };
        if (byte < 0x20 || byte >= 0x7f || byte == '\\')
            snprintf(piece, sizeof piece, "\\x%02x", byte);
        // A piece is added whole or not at all, so an escape is never cut in half and the result
        // can end short of maxBytes: "ab\n" with maxBytes 6 gives "ab\x0a", with 5 only "ab".
        // Escaping the backslash too keeps a literal one from passing for an escape.
        if (shown.size() + int(strlen(piece)) > maxBytes)
            break;
        shown += piece;
    }
    return shown;
}
