/*
 * Calls from other threads turn start, stop and sample blocks into queued items under one mutex. A
 * single writer thread, started in the constructor, takes the whole queue at once and applies its
 * items in order to one RecordingFile. The writer wakes at least every quarter of HeaderUpdateMs
 * to bring the header up to date. The destructor lets it write everything already queued before
 * joining it.
 */
#include "audio/recorder.h"

#include <chrono>

#include "audio/recordingfile.h"
#include "core/commands.h"

Recorder::Recorder(int sampleRate, QObject* parent)
    : QObject(parent)
    , rate(sampleRate)
{
    // Started in the body, after every member exists, because run() uses the mutex, the queue and
    // rate at once.
    writer = std::thread([this] { run(); });
}

Recorder::~Recorder()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so the writer cannot miss it between checking its condition and
        // starting to wait.
        ending = true;
    }
    wake.notify_one();
    writer.join();
}

QString Recorder::fileName(const QDateTime& utc, int frequency, int mode)
{
    QString modeName = QStringLiteral("mode%1").arg(mode);
    const LabelEntry* row = labelRow(MODE);
    // There is no break, so the last entry with this value wins; a mode with no entry keeps the
    // fallback, e.g. mode 7 gives "mode7".
    for (int i = 0; row && i < labelRowLength(MODE); ++i) {
        if (row[i].value == mode)
            modeName = QString::fromUtf8(row[i].text);
    }
    return QStringLiteral("orvo_%1_%2_%3.wav")
        .arg(utc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
        .arg(frequency)
        .arg(modeName);
}

void Recorder::start(const QString& path)
{
    // Set before the Open is queued, so every block accepted from now on is queued behind it.
    recording.store(true);
    enqueue({ Item::Open, {}, path });
}

void Recorder::stop()
{
    // Cleared first: audioRX refuses later blocks, while blocks already queued still reach the
    // file before the Close.
    recording.store(false);
    enqueue({ Item::Close, {}, {} });
}

void Recorder::audioRX(const QByteArray& samples)
{
    if (!recording.load() || samples.isEmpty())
        return;
    // Zero bytes are silent 16-bit samples, so the block keeps its length and the file keeps its
    // timing.
    QByteArray copy = silenced.load() ? QByteArray(samples.size(), '\0') : samples;
    // A QByteArray shares its data: the copy must not keep the sender's
    // buffer alive or be changed with it.
    copy.detach();
    enqueue({ Item::Samples, std::move(copy), {} });
}

void Recorder::enqueue(Item item)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (item.kind == Item::Samples) {
            // Only sample blocks count against the limit, and a block that would pass it is
            // dropped whole; Open and Close items are always queued.
            if (queuedBytes + item.data.size() > MaxQueuedBytes) {
                dropped += item.data.size();
                return;
            }
            queuedBytes += item.data.size();
        }
        queue.push_back(std::move(item));
    }
    wake.notify_one();
}

void Recorder::run()
{
    using Clock = std::chrono::steady_clock;
    RecordingFile file;
    Clock::time_point lastSync = Clock::now();
    QString error;
    // close() writes the header sizes first, so what was written stays playable; clearing
    // recording stops audioRX from queueing more.
    const auto fail = [&] {
        file.close();
        recording.store(false);
        emit failed(QStringLiteral("recording stopped: %1").arg(error));
    };
    std::deque<Item> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The timeout wakes the writer every 250 ms even without audio, so the header check
            // below still runs.
            wake.wait_for(
                lock, std::chrono::milliseconds(HeaderUpdateMs / 4), [this] { return ending || !queue.empty(); });
            batch.swap(queue);
            // The whole queue now sits in batch, so nothing is waiting.
            queuedBytes = 0;
            // Only an empty batch ends the loop, so every item queued before the destructor ran is
            // written first.
            if (batch.empty() && ending)
                break;
        }
        for (Item& item : batch) {
            switch (item.kind) {
            case Item::Open:
                file.close();
                if (file.create(item.path, rate, &error)) {
                    lastSync = Clock::now();
                    emit fileStarted(file.path());
                } else {
                    fail();
                }
                break;
            case Item::Close:
                file.close();
                break;
            case Item::Samples:
                // After a failed Open or a failed write the file is closed, so later blocks are
                // skipped.
                if (file.isOpen() && !file.append(item.data.constData(), item.data.size(), &error))
                    fail();
                break;
            }
        }
        batch.clear();
        // Wakes come at most 250 ms apart and the threshold is 750 ms, which keeps updates near
        // HeaderUpdateMs apart: a sync at 0, a wake at 740 skips, a wake at 990 syncs.
        if (file.isOpen() && Clock::now() - lastSync >= std::chrono::milliseconds(HeaderUpdateMs * 3 / 4)) {
            lastSync = Clock::now();
            if (!file.sync(&error))
                fail();
        }
    }
    file.close();
}
