#pragma once

// Plays received audio (signed 16-bit little-endian mono) on the platform's
// default output device (the first listed one when there is no default).
//
// Blocks arrive from the active back-end in the GUI thread and are queued in
// playBuffer; run() feeds the queue to the output in push mode from the
// engine's own thread. The queue absorbs network jitter: a block that arrives
// while more than SkipAboveBytes are queued is dropped ("# skip"), and a block
// that leaves at most InsertUpToBytes queued is appended a second time
// ("# insert"), which keeps roughly a quarter second of audio in hand.
//
// Without a usable output device (no sound server, no card) the engine warns
// once, drops every received block and leaves the rest of the program alone.
// Capture is prepared but never started.

#include "audio/audioengine.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QThread>
#include <atomic>

class QAudioInput;
class QAudioOutput;
class QIODevice;
class QMutex;

class Audio : public QThread, public AudioEngine {
    Q_OBJECT

public:
    static constexpr int SkipAboveBytes = 8192;
    static constexpr int InsertUpToBytes = 4095;
    // Loop pause while no output exists: nothing to feed, only the stop flag.
    static constexpr int IdleSleepMs = 20;

    // The four names come from the command line and are not used.
    Audio(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer, int sampleRate);
    ~Audio() override;

    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool hasOutput() const { return outputDevice != nullptr; }
    int queuedBytes() const;
    qreal outputVolume() const;
    qreal inputVolume() const;
    int periodSize() const { return periodBytes; }
    int pollSleep() const { return pollSleepMs; }
    QAudioFormat format() const { return audioFormat; }

    // A quarter of one period less 1 ms for 16-bit mono; never below 1 ms.
    static int pollSleepFor(int periodBytes, int sampleRate);

signals:
    void audioTX(QByteArray samples);

public slots:
    void audioRX(QByteArray data);
    void setTX(bool on) override;
    void audioMute(bool mute);
    // Hides QThread::terminate(): the loop ends after its current pass; the
    // thread is never killed.
    void terminate();
    void setVolume(int volume) override;
    void setMic(int mic) override;

protected:
    void run() override;

private:
    void openDevices(int sampleRate);
    void feedOutput();

    QAudioOutput* output = nullptr;
    QAudioInput* input = nullptr;
    QIODevice* outputDevice = nullptr;
    QIODevice* inputDevice = nullptr;
    QByteArray playBuffer;
    QMutex* mutex = nullptr;
    std::atomic<bool> running { false };
    int periodBytes = 0;
    int pollSleepMs = IdleSleepMs;
    QAudioFormat audioFormat;
};
