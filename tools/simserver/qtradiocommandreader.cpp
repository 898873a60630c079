/*
 * Cuts the incoming stream into fixed 64-byte blocks and turns each into a word list. The stream
 * is rejected for good at the first block that is neither a mic block nor clean UTF-8 text. block
 * builds the padded form.
 */
#include "qtradiocommandreader.h"

#include <QTextCodec>

QtRadioCommandReader::Status QtRadioCommandReader::feed(const char* data, int size, std::vector<QStringList>& commands)
{
    if (failed)
        return Status::Garbage;
    buffer.append(data, size);
    int pos = 0;
    // Only whole blocks are parsed; a shorter tail waits in the buffer for the next feed.
    while (buffer.size() - pos >= blockSize) {
        QStringList words;
        if (!parseBlock(buffer.mid(pos, blockSize), words)) {
            failed = true;
            buffer.clear();
            return Status::Garbage;
        }
        // A block with no words, such as all zero bytes or only spaces, gives no command.
        if (!words.isEmpty())
            commands.push_back(words);
        pos += blockSize;
    }
    buffer.remove(0, pos);
    return Status::Ok;
}

bool QtRadioCommandReader::parseBlock(const QByteArray& block, QStringList& words)
{
    // This check comes before the text rules because the samples may be any byte. fromLatin1 maps
    // each byte to one character, so toLatin1 restores the samples; the block's last two bytes are
    // ignored.
    if (block.startsWith("mic ")) {
        // Binary: 0x00 is a loud A-law sample, not the end of a text.
        words = QStringList { QStringLiteral("mic"), QString::fromLatin1(block.constData() + 4, micSamples) };
        return true;
    }
    // The text ends at the first zero byte, or fills the whole block when there is none.
    int end = block.indexOf('\0');
    if (end < 0)
        end = block.size();
    const QByteArray text = block.left(end);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Tabs and other control characters make the block garbage rather than counting as
        // whitespace.
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(text.constData(), text.size(), &state);
    if (state.invalidChars > 0)
        return false;
    words = decoded.split(' ', Qt::SkipEmptyParts);
    return true;
}

QByteArray QtRadioCommandReader::block(const QString& text)
{
    QByteArray out = text.toUtf8();
    // Text of 64 bytes or more is returned as it is, without padding.
    if (out.size() < blockSize)
        out.append(QByteArray(blockSize - out.size(), '\0'));
    return out;
}
