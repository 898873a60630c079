/*
 * Appends raw 16-bit mono PCM to a WAV file and rewrites the 44-byte header after each block, so
 * the stated sizes always match the data written.
 */
#include "wavrecorder.h"

#include <QtEndian>

WavRecorder::WavRecorder(const QString& path, int sampleRate)
    : file(path)
    , rate(sampleRate)
{
    // When the open fails nothing is ever written: append() returns at once and isOpen() reports
    // the failure.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        writeHeader();
}

void WavRecorder::append(const QByteArray& pcm)
{
    if (!file.isOpen() || pcm.isEmpty())
        return;
    // The data starts after the 44-byte header, so this is the current end of the data.
    file.seek(44 + qint64(dataBytes));
    file.write(pcm);
    dataBytes += quint32(pcm.size());
    writeHeader();
    file.flush();
}

void WavRecorder::writeHeader()
{
    // RIFF/WAVE with one PCM format chunk and one data chunk.
    uchar header[44];
    auto put32 = [&header](int at, quint32 v) { qToLittleEndian<quint32>(v, header + at); };
    auto put16 = [&header](int at, quint16 v) { qToLittleEndian<quint16>(v, header + at); };
    memcpy(header, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
    put32(4, 36 + dataBytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, quint32(rate));
    // Byte rate and block align follow from 2 bytes per sample in one channel.
    put32(28, quint32(rate) * 2);
    put16(32, 2);
    put16(34, 16);
    memcpy(header + 36, "data", 4);
    put32(40, dataBytes);
    file.seek(0);
    file.write(reinterpret_cast<const char*>(header), sizeof header);
}
