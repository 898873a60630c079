#pragma once

// An audio engine that writes what the controller asks of it into the same
// log as the recording back-ends ("audio.setVolume(128)").

#include "audio/audioengine.h"

#include <QStringList>

class RecordingAudio : public AudioEngine {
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

private:
    QStringList* log;
};
