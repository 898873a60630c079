#pragma once

// What a back-end sent to a loopback peer, decoded independently of the code
// under test into one line of text per message.

#include <QByteArray>
#include <QStringList>

class ClientMessages {
public:
    // Native frames ("QJ", 16-bit little-endian length, request message) as
    // one-line text forms of the requests; "bad magic" or "bad payload" where
    // a frame is broken. An incomplete last frame is left out.
    static QStringList nativeRequests(const QByteArray& bytes);

    // QtRadio's 64-byte commands, text padded with zero bytes; "bad block"
    // for a block that is not, "partial block" for a short tail.
    static QStringList qtRadioCommands(const QByteArray& bytes);
};
