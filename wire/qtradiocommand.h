#pragma once

// Commands to a QtRadio server: one line of UTF-8 text without a line end,
// padded with zero bytes to exactly 64 bytes ("setMode 1" then 55 zeros). A
// text of 64 bytes or more goes out unchanged, without padding.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QtRadioCommand {
public:
    static constexpr int BlockSize = 64;

    static QByteArray encode(const QString& text);

    // The seven commands that (re)start the audio stream, in order.
    static QStringList startSequence();

    // The preamplifier/attenuator pair for a gain in dB: preamplifier on from
    // 10 dB, attenuation for negative gains.
    static QStringList preampCommands(int gainDb);
};
