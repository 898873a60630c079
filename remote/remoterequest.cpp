/*
 * Parses one remote-control datagram into a RemoteRequest and formats the answer to a frequency
 * query.
 */
#include "remote/remoterequest.h"

#include <QRegularExpression>
#include <QString>

#include "core/radiolimits.h"

RemoteRequest RemoteRequest::parse(const QByteArray& datagram)
{
    // Finds the first non-space character and the run after it: "  t1" gives letter t and word 1;
    // "f" alone gives an empty word, which toInt() turns into 0.
    static const QRegularExpression requestPattern(QStringLiteral("(\\S) *(\\S*)"));

    // Bytes from the first NUL on are dropped.
    const int nul = datagram.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? datagram : datagram.left(nul));
    const QRegularExpressionMatch match = requestPattern.match(text);

    RemoteRequest request;
    if (!match.hasMatch())
        return request;
    request.word = match.captured(2);
    bool isNumber = false;
    request.argument = request.word.toInt(&isNumber, 10);

    const QString letter = match.captured(1);
    // Other letters stay Ignored; "f 0" or "f abc" becomes BadFrequency.
    if (letter == QLatin1String("f"))
        request.kind
            = isNumber && request.argument >= 1 && request.argument <= MaxFrequency ? SetFrequency : BadFrequency;
    else if (letter == QLatin1String("F"))
        request.kind = QueryFrequency;
    else if (letter == QLatin1String("t"))
        request.kind = Transmit;
    else if (letter == QLatin1String("r"))
        request.kind = Record;
    return request;
}

QByteArray RemoteRequest::frequencyReply(int frequency)
{
    return QStringLiteral("f %1\n").arg(frequency, 12).toUtf8();
}
