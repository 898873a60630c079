#pragma once

// Commands to a QtRadio server: one line of UTF-8 text without a line end,
// padded with zero bytes to exactly 64 bytes ("setMode 1" then 55 zeros). A
// text of 64 bytes or more goes out unchanged, without padding.
//
// Microphone audio travels in the same 64-byte blocks: "mic ", then 58
// binary A-law samples at 8000 samples/s (they may hold zero bytes), then
// two zero bytes.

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

    static constexpr int MicSamplesPerBlock = 58;
    static constexpr char MicPrefix[] = "mic ";

    // Keys ("mox on") or unkeys ("mox off") the transmitter. A server that
    // checks rights expects the user and password after it and ignores the
    // command without them; both empty leave them out.
    static QString mox(bool on, const QString& user, const QString& password);
    // Whether user and password can go into a command: no blanks or control
    // characters (the server splits the text at blanks) and short enough
    // for one block with room for its end.
    static bool credentialsUsable(const QString& user, const QString& password);
    // The same text with the password replaced, for debug lines.
    static QString moxForLog(bool on, const QString& user, const QString& password);

    // One microphone block of MicSamplesPerBlock A-law bytes (fewer are
    // padded with A-law silence, more are cut).
    static QByteArray micBlock(const QByteArray& alaw);
};
