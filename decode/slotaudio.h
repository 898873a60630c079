#pragma once

#include <vector>

#include <QByteArray>
#include <QtGlobal>

// What the decoders read: 12 000 samples/s, 16-bit mono WAV; pure.
class SlotAudio {
public:
    static constexpr int DecoderRate = 12000;

    // The samples at inputRate converted to the decoders' rate, as a whole
    // WAV file; empty if the conversion failed.
    static QByteArray wav(const std::vector<qint16>& samples, int inputRate);
};
