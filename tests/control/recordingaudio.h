#pragma once

// An audio engine and transmit capture in one that writes what the
// controller asks of them into the same log as the recording back-ends
// ("audio.setVolume(128)").

#include "audio/audioengine.h"
#include "audio/captureengine.h"

#include <QStringList>

class RecordingAudio : public AudioEngine, public CaptureEngine {
public:
    explicit RecordingAudio(QStringList* log)
        : log(log)
    {
    }

    void setVolume(int volume) override { log->append(QStringLiteral("audio.setVolume(%1)").arg(volume)); }
    void setMic(int mic) override { log->append(QStringLiteral("audio.setMic(%1)").arg(mic)); }
    void setTX(bool on) override
    {
        log->append(QStringLiteral("audio.setTX(%1)").arg(on ? QStringLiteral("true") : QStringLiteral("false")));
    }
    void setCaptureOpen(bool open) override { captureOpen = open; }

    bool captureOpen = false;

private:
    QStringList* log;
};
