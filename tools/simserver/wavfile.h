#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The samples of a RIFF/WAVE file with 16-bit PCM in one channel, the form
// WSJT-X's ft8sim and most recorders write: "RIFF" size "WAVE", then chunks
// ("fmt " with format 1, or 0xFFFE with a PCM sub-format; "data"), each an
// id, a little-endian length and the bytes, padded to an even length.
// Parsing is pure: bytes in, samples or a reason out.
struct WavFile {
    int sampleRate = 0;
    // -1 to 1 (a sample of 32767 is 32767/32768).
    std::vector<float> samples;

    // False with error set when the bytes are not such a file.
    static bool parse(const QByteArray& bytes, WavFile& out, QString& error);
    static bool load(const QString& path, WavFile& out, QString& error);
};
