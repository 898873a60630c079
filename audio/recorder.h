#pragma once

#include "core/audioformat.h"
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Records what is heard into WAV files: 16-bit mono samples at the client's
// audio rate, taken from the decoded receive stream before the volume. The
// back-end hands each block to audioRX() in its own thread; the block is
// copied into a queue under a short lock and a thread of the recorder's own
// writes it, so neither the sound path nor the window ever waits for the
// disk. Starting, splitting and stopping travel through the same queue, so
// every sample lands in the file that was open when it arrived.
//
// The header is brought up to date (and the data pushed to the disk) at least
// once a second: a killed program or a power cut leaves a file that plays up
// to its last second. A write that fails (a full disk, an unwritable folder,
// a file size limit) ends the recording, keeps what was written, and is
// reported once through failed().
class Recorder : public QObject {
    Q_OBJECT

public:
    static constexpr int HeaderUpdateMs = 1000;
    // Audio waiting for the disk beyond this is dropped (and counted): ten
    // minutes at 8000 samples/s.
    static constexpr qint64 MaxQueuedBytes = 10 * 60 * AudioFormat::BytesPerSecond;

    explicit Recorder(int sampleRate, QObject* parent = nullptr);
    ~Recorder() override;

    // The file name of a recording started at utc on frequency Hz in mode,
    // e.g. "orvo_20261217T064500Z_14074000_USB.wav".
    static QString fileName(const QDateTime& utc, int frequency, int mode);

    // Starts a new file at path (closing any open one).
    void start(const QString& path);
    // Closes the current file after the samples queued so far and goes on in
    // a new one at path.
    void split(const QString& path) { start(path); }
    void stop();
    bool isRecording() const { return recording.load(); }
    // While set, blocks are recorded as silence of their length.
    void setSilenced(bool on) { silenced.store(on); }
    bool isSilenced() const { return silenced.load(); }
    int sampleRate() const { return rate; }
    // Blocks dropped because the disk fell too far behind.
    qint64 droppedBytes() const { return dropped.load(); }

public slots:
    // A block of received audio, 16-bit little-endian mono; any thread.
    void audioRX(const QByteArray& samples);

signals:
    // A file was created (emitted from the writer thread).
    void fileStarted(const QString& path);
    // The recording ended by itself; reason is one line for the status line.
    void failed(const QString& reason);

private:
    struct Item {
        enum Kind { Samples, Open, Close } kind;
        QByteArray data;
        QString path;
    };

    void enqueue(Item item);
    void run();

    const int rate;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> queue;
    qint64 queuedBytes = 0;
    bool ending = false;
    std::atomic<bool> recording { false };
    std::atomic<bool> silenced { false };
    std::atomic<qint64> dropped { 0 };
    std::thread writer;
};
