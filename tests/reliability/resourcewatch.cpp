/*
 * Measures resident memory and the longest gap between ticks of a 10 ms timer; restart() resets
 * the baseline, the longest gap and the gap clock, so both measures count only from the last
 * restart.
 */
#include "resourcewatch.h"

#include <QFile>
#include <unistd.h>

ResourceWatch::ResourceWatch()
{
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &ResourceWatch::tick);
    restart();
    timer.start();
}

void ResourceWatch::restart()
{
    baseline = residentMiB();
    longestGap = 0;
    sinceTick.start();
}

double ResourceWatch::growthMiB() const
{
    return residentMiB() - baseline;
}

double ResourceWatch::residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident page count; multiplying by the page size and
    // dividing by 1024² gives MiB, and an unreadable file yields 0.
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool ResourceWatch::memoryIsMeaningful()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

void ResourceWatch::tick()
{
    longestGap = qMax(longestGap, sinceTick.restart());
}
