#pragma once

#include <QFile>
#include <QString>

// Writes 16-bit mono samples into a WAV file as they come. The header's
// sizes are brought up to date after every block, so the file is complete
// whenever the program ends.
class WavRecorder {
public:
    WavRecorder(const QString& path, int sampleRate);

    bool isOpen() const { return file.isOpen(); }
    QString errorString() const { return file.errorString(); }
    void append(const QByteArray& pcm);

private:
    void writeHeader();

    QFile file;
    int rate;
    quint32 dataBytes = 0;
};
