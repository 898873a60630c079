#include "audio/playqueue.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

PlayQueue::PlayQueue(int bytesPerSecond, int periodBytes)
    : bytesPerSecond(std::max(bytesPerSecond, 2))
    , periodBytes(std::max(periodBytes & ~1, 2))
{
}

int PlayQueue::evenBytes(double bytes) const
{
    return bytes <= 0 ? 0 : int(qint64(bytes) & ~qint64(1));
}

void PlayQueue::clear()
{
    queue.clear();
    playing = false;
    concealing = false;
    lastPeriod.clear();
}

bool PlayQueue::push(const QByteArray& samples, double now, double startLevel, double trimLevel, int fillBytes)
{
    queue.append(samples);
    const double queued = double(queue.size() + fillBytes) / bytesPerSecond;
    const double blockSeconds = double(samples.size()) / bytesPerSecond;
    if (playing && concealing && queued < startLevel) {
        // Audio back after the queue ran dry: silence ahead of it restores
        // the start level, so the next late block finds a reserve again.
        queue.prepend(QByteArray(evenBytes((startLevel - queued) * bytesPerSecond), '\0'));
        concealing = false;
        return false;
    }
    if (!playing) {
        if (queued >= startLevel) {
            trimTo(startLevel, fillBytes);
            playing = true;
        }
        return false;
    }
    if (queued > trimLevel || (now - lastTrim < BurstSeconds && queued > startLevel + blockSeconds / 2)) {
        // A burst: cut back to the start level, and so is the rest of the
        // same burst, however pauses of the sending thread split it.
        trimTo(startLevel, fillBytes);
        const bool first = now - lastTrim >= BurstSeconds;
        lastTrim = now;
        return first;
    }
    return false;
}

PlayQueue::Threshold PlayQueue::pushAsReceived(const QByteArray& samples)
{
    if (queue.size() > SkipAboveBytes)
        return Threshold::Skipped;
    queue.append(samples);
    if (queue.size() > InsertUpToBytes)
        return Threshold::Queued;
    queue.append(samples);
    return Threshold::Inserted;
}

// Drops the oldest queued audio until the queue and the output's content
// hold `seconds`.
void PlayQueue::trimTo(double seconds, int fillBytes)
{
    const int keep = evenBytes(seconds * bytesPerSecond - fillBytes);
    if (queue.size() > keep)
        queue.remove(0, queue.size() - keep);
}

int PlayQueue::pull(char* out, int maxBytes, int fillBytes, double now)
{
    maxBytes &= ~1;
    if (!playing || maxBytes <= 0)
        return 0;
    if (queue.isEmpty())
        return conceal(out, maxBytes, fillBytes, now);
    concealing = false;
    const int n = std::min(maxBytes, queue.size() & ~1);
    std::memcpy(out, queue.constData(), size_t(n));
    // The last period heard, for a faded repeat if the queue runs dry.
    if (n >= periodBytes)
        lastPeriod = queue.mid(n - periodBytes, periodBytes);
    else
        lastPeriod = (lastPeriod + queue.left(n)).right(periodBytes);
    queue.remove(0, n);
    return n;
}

int PlayQueue::pullAsReceived(char* out, int maxBytes)
{
    const int n = std::min(maxBytes, queue.size()) & ~1;
    std::memcpy(out, queue.constData(), size_t(std::max(n, 0)));
    queue.remove(0, n);
    return n;
}

void PlayQueue::expire(double now)
{
    if (playing && concealing && now - concealStart > KeepAliveSeconds) {
        playing = false;
        concealing = false;
    }
}

int PlayQueue::conceal(char* out, int maxBytes, int fillBytes, double now)
{
    // The output still plays what it holds: nothing to do yet.
    if (fillBytes > periodBytes)
        return 0;
    if (!concealing) {
        concealing = true;
        concealStart = now;
        ++concealCount;
        const int n = std::min(maxBytes, lastPeriod.size() & ~1);
        const int frames = n / 2;
        for (int i = 0; i < frames; ++i) {
            qint16 sample = qFromLittleEndian<qint16>(lastPeriod.constData() + 2 * i);
            sample = qint16(sample * (frames - i) / frames);
            qToLittleEndian(sample, out + 2 * i);
        }
        lastPeriod.clear();
        if (n > 0)
            return n;
    } else if (now - concealStart > KeepAliveSeconds) {
        // The stream has ended or stalled for long: start afresh.
        playing = false;
        concealing = false;
        return 0;
    }
    const int n = std::min(maxBytes, periodBytes);
    std::memset(out, 0, size_t(n));
    return n;
}
