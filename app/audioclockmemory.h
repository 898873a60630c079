#pragma once

// Remembers, per server and output device, the ratio of the server's sample
// clock to the sound card's that the audio engine measured, so that the next
// stream from that server starts on pitch instead of gliding there.
//
// Kept in the settings file under "AudioClock/" with the server ("address:
// port") and the device (empty: the default one) in the key, percent-encoded
// so that neither can make a group of it. Read and written in the GUI thread
// only, through the program's settings store.

#include <QString>
#include <optional>

class QSettings;

class AudioClockMemory {
public:
    // A remembered ratio further from 1 than this is not a clock: ignored.
    static constexpr double MaxDeviation = 0.1;

    AudioClockMemory(QSettings* settings, const QString& outputDevice);

    std::optional<double> recall(const QString& server) const;
    void remember(const QString& server, double ratio);

    static QString keyFor(const QString& server, const QString& outputDevice);

private:
    QSettings* settings;
    QString outputDevice;
};
