/*
 * Builds one UDP datagram per decode in the QDataStream layout the header describes: FT8 and FT4
 * go out as the Decode type with the message whole, WSPR as the WSPRDecode type with its message
 * split into call, locator and power.
 */
#include "decode/decodemessage.h"

#include <QDataStream>
#include <QStringList>

namespace {
void writeUtf8(QDataStream& out, const QString& text)
{
    // A QByteArray is streamed as its length followed by its bytes, which is how the layout
    // carries utf8 text.
    out << text.toUtf8();
}
} // namespace

QByteArray DecodeMessage::encode(const QString& id, const Decode& decode)
{
    QByteArray datagram;
    QDataStream out(&datagram, QIODevice::WriteOnly);
    // Pinned so the byte layout does not follow the running Qt's default stream version.
    out.setVersion(QDataStream::Qt_5_4);
    const bool wspr = decode.mode == DecodeMode::Wspr;
    out << Magic << Schema << (wspr ? WsprDecodeType : DecodeType);
    writeUtf8(out, id);
    // The leading true is the "new" flag of the layout.
    out << true << decode.utc << qint32(decode.snr) << decode.dt;
    if (!wspr) {
        out << quint32(decode.offsetHz);
        writeUtf8(out, decode.mode == DecodeMode::Ft8 ? QStringLiteral("~") : QStringLiteral("+"));
        writeUtf8(out, decode.message);
        out << false << false;
        return datagram;
    }
    // "K1ABC FN42 33": call, locator, power; a hashed or compound call
    // may come without a locator.
    const QStringList words = decode.message.split(' ', Qt::SkipEmptyParts);
    const QString call = words.value(0);
    // A locator is taken only when there are three words: "K1ABC FN42 33" gives FN42, "<PJ4/K1ABC>
    // 33" an empty grid; power is the last word's number, 0 when it is none.
    const QString grid = words.size() >= 3 ? words[1] : QString();
    const qint32 power = words.isEmpty() ? 0 : words.last().toInt();
    out << quint64(decode.rfHz) << qint32(decode.drift);
    writeUtf8(out, call);
    writeUtf8(out, grid);
    out << power << false;
    return datagram;
}
