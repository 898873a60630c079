/*
 * Turns one line of decoder output into a Decode, checking each column against a range and
 * rejecting the line at the first failure. The FT8/FT4 and WSPR layouts share the time, SNR and dt
 * checks and differ in the frequency column and the marker; the message is the remaining words,
 * rejoined with single spaces. Beside the parser sit the RF frequency of a decode, a short label
 * picked from its message, the slot length and the mode's name.
 */
#include "decode/decodeparser.h"

#include <cctype>
#include <cmath>

#include <QList>

#include "core/passband.h"

namespace {
// The highest audio offset accepted; WSPR's frequency column, in MHz, is bounded by this divided
// by a million.
constexpr int MaxOffsetHz = 6000;
constexpr int MinSnr = -60;
constexpr int MaxSnr = 60;
constexpr double MaxDt = 130;
constexpr int MaxMessageLength = 64;

bool validTime(const QByteArray& field, QTime& time)
{
    // Four digits are HHMM, six are HHMMSS; the digit loop rejects a sign, which toInt alone would
    // accept.
    if (field.size() != 4 && field.size() != 6)
        return false;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
    }
    const int hour = field.left(2).toInt();
    const int minute = field.mid(2, 2).toInt();
    const int second = field.size() == 6 ? field.mid(4, 2).toInt() : 0;
    time = QTime(hour, minute, second);
    // QTime rejects an hour of 24 or a minute of 60, so "2460" is no time.
    return time.isValid();
}

bool readInt(const QByteArray& field, int low, int high, int& value)
{
    bool ok = false;
    // toInt fails on trailing text, so "12dB" is rejected before the range is checked.
    value = field.toInt(&ok);
    return ok && value >= low && value <= high;
}

bool readDouble(const QByteArray& field, double low, double high, double& value)
{
    bool ok = false;
    value = field.toDouble(&ok);
    // Besides the range, any infinite or NaN result is rejected.
    return ok && std::isfinite(value) && value >= low && value <= high;
}

// The message: printable ASCII, single spaces, neither empty nor overlong.
std::optional<QString> readMessage(const QList<QByteArray>& fields, int first)
{
    if (first >= fields.size())
        return std::nullopt;
    QByteArray text;
    for (int i = first; i < fields.size(); ++i) {
        for (const char c : fields[i]) {
            // The fields come from simplified() and hold no whitespace; any control byte, or any
            // byte above 0x7e, rejects the whole line.
            if (c < 0x21 || c > 0x7e)
                return std::nullopt;
        }
        if (!text.isEmpty())
            text += ' ';
        text += fields[i];
    }
    // The length counts the single spaces between the words.
    if (text.size() > MaxMessageLength)
        return std::nullopt;
    return QString::fromLatin1(text);
}

bool isCallsign(const QString& word)
{
    // A call has a digit and a letter and is no report or locator ("-12",
    // "R-05", "FN42" has both but four characters of that shape).
    if (word.size() < 3 || word.size() > 13)
        return false;
    bool digit = false;
    bool letter = false;
    for (const QChar c : word) {
        digit = digit || c.isDigit();
        letter = letter || c.isLetter();
    }
    // Two letters then two digits is a locator's shape, such as FN42; it has a digit and a letter,
    // so it must be excluded on its own.
    const bool locator
        = word.size() == 4 && word[0].isLetter() && word[1].isLetter() && word[2].isDigit() && word[3].isDigit();
    // A leading sign excludes reports such as "-12" or "+05".
    return digit && letter && !locator && word[0] != '-' && word[0] != '+';
}

QString bare(QString word)
{
    // "<PJ4/K1ABC>" is a hashed call; the brackets are no part of it.
    if (word.startsWith('<') && word.endsWith('>'))
        word = word.mid(1, word.size() - 2);
    return word;
}
} // namespace

std::optional<Decode> DecodeParser::parse(DecodeMode mode, const QByteArray& line)
{
    // simplified() trims and collapses runs of whitespace, so the split yields no empty fields; an
    // empty line yields one field and fails the size check.
    const QList<QByteArray> fields = line.simplified().split(' ');
    Decode d;
    d.mode = mode;
    if (mode == DecodeMode::Wspr) {
        // time snr dt freq(MHz) drift message...
        double mhz = 0;
        // Six fields at least: five columns and one message word. Each check fills its field of d
        // as it passes.
        if (fields.size() < 6 || !validTime(fields[0], d.utc) || !readInt(fields[1], MinSnr, MaxSnr, d.snr)
            || !readDouble(fields[2], -MaxDt, MaxDt, d.dt) || !readDouble(fields[3], 0, MaxOffsetHz / 1e6, mhz)
            || !readInt(fields[4], -100, 100, d.drift))
            return std::nullopt;
        // The MHz column is rounded to whole hertz: 0.001510 gives 1510 Hz.
        d.offsetHz = int(std::lround(mhz * 1e6));
        const std::optional<QString> message = readMessage(fields, 5);
        if (!message)
            return std::nullopt;
        d.message = *message;
        return d;
    }
    // time snr dt offset marker message...
    const QByteArray marker = mode == DecodeMode::Ft8 ? "~" : "+";
    if (fields.size() < 6 || !validTime(fields[0], d.utc) || !readInt(fields[1], MinSnr, MaxSnr, d.snr)
        || !readDouble(fields[2], -MaxDt, MaxDt, d.dt) || !readInt(fields[3], 0, MaxOffsetHz, d.offsetHz)
        || fields[4] != marker)
        return std::nullopt;
    // jt9 appends "a1".."a7" or "?" to decodes it trusts less; the message
    // ends before them.
    QList<QByteArray> words = fields;
    // Trailing marks are stripped only while a message word stays before them: "CQ K1ABC FN42 a1"
    // loses "a1", while a lone "a1" stays as the message.
    while (words.size() > 6
        && (words.last() == "?"
            || (words.last().size() == 2 && words.last()[0] == 'a' && std::isdigit(uchar(words.last()[1])))))
        words.removeLast();
    const std::optional<QString> message = readMessage(words, 5);
    if (!message)
        return std::nullopt;
    d.message = *message;
    return d;
}

bool DecodeParser::isEndMark(const QByteArray& line)
{
    return line.trimmed().startsWith("<DecodeFinished>");
}

qint64 DecodeParser::rfFrequency(qint64 dialHz, int mode, int offsetHz)
{
    // Lower sideband puts the signal below the dial: dial 7074000 Hz with offset 1500 Hz gives
    // 7072500 Hz; any other mode adds the offset.
    return mode == Mode::Lsb ? dialHz - offsetHz : dialHz + offsetHz;
}

QString DecodeParser::shortLabel(const Decode& decode)
{
    const QStringList words = decode.message.split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    // "CQ K1ABC FN42", "CQ DX K1ABC FN42", "CQ POTA K1ABC FN42": the caller.
    if (words[0] == "CQ" || words[0] == "QRZ" || words[0].startsWith("CQ_")) {
        for (int i = 1; i < words.size(); ++i) {
            // The first word after the CQ that is a call: in "CQ DX K1ABC FN42", DX has no digit
            // and is passed over.
            if (isCallsign(bare(words[i])))
                return bare(words[i]);
        }
    }
    // "W9XYZ K1ABC -12": K1ABC calls W9XYZ.
    if (words.size() >= 2 && isCallsign(bare(words[0])) && isCallsign(bare(words[1])))
        return bare(words[1]);
    // Neither pattern matched: the first call anywhere in the message.
    for (const QString& word : words) {
        if (isCallsign(bare(word)))
            return bare(word);
    }
    // No call at all: the first word, cut to ten characters.
    return words[0].left(10);
}

int DecodeParser::periodMs(DecodeMode mode)
{
    switch (mode) {
    case DecodeMode::Ft8:
        return 15000;
    case DecodeMode::Ft4:
        return 7500;
    case DecodeMode::Wspr:
        return 120000;
    }
    // The returns after each switch cover a value outside the enum.
    return 15000;
}

const char* DecodeParser::name(DecodeMode mode)
{
    switch (mode) {
    case DecodeMode::Ft8:
        return "FT8";
    case DecodeMode::Ft4:
        return "FT4";
    case DecodeMode::Wspr:
        return "WSPR";
    }
    return "";
}
