#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

// Commands of the QtRadio protocol as the server reads them: blocks of
// exactly 64 bytes, each a line of text padded with zero bytes,
//   "setFrequency 7100000" 00 00 ... (64 bytes in all)
// split into words. A block whose text holds control characters or bytes
// that are not UTF-8 is garbage, after which the stream is unusable. The
// exception is a microphone block, "mic " and 58 binary A-law samples: it
// comes as the words "mic" and the samples as Latin-1 text, one character
// per byte.
class QtRadioCommandReader {
public:
    enum class Status { Ok, Garbage };

    static constexpr int blockSize = 64;
    static constexpr int micSamples = 58;

    Status feed(const char* data, int size, std::vector<QStringList>& commands);

    // The block for a command text (for clients and tests).
    static QByteArray block(const QString& text);

private:
    static bool parseBlock(const QByteArray& block, QStringList& words);

    QByteArray buffer;
    bool failed = false;
};
