#pragma once

#include <QString>
#include <QtGlobal>

// One WAV file being recorded, written with plain system calls so that every
// failure is seen where it happens. The header goes out whole when the file
// is created; afterwards only its two size fields are rewritten, in place, to
// cover the samples written so far, so the file on the disk is always a WAV
// file that plays up to its last header update. A failed write (a full disk,
// a file size limit) cuts the file back to its last whole sample and leaves a
// matching header.
class RecordingFile {
public:
    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Creates path (never replacing a file: "_2", "_3" ... are tried before
    // ".wav") and writes the header. False with error set on failure, and no
    // file left behind.
    bool create(const QString& path, int sampleRate, QString* error);
    // Appends 16-bit samples; false with error set when the disk refused
    // them, the file then being made whole up to what was written.
    bool append(const char* samples, int bytes, QString* error);
    // Brings the header up to date and asks the disk to keep the data.
    bool sync(QString* error);
    // Last header update, then the file is closed.
    void close();

    bool isOpen() const { return fd >= 0; }
    QString path() const { return filePath; }
    quint32 dataBytes() const { return written; }
    int sampleRate() const { return rate; }

private:
    bool writeSizes();
    // After a short write: back to the last whole sample, header to match.
    void makeWhole();

    int fd = -1;
    QString filePath;
    int rate = 0;
    quint32 written = 0;
    quint32 inHeader = 0;
};
