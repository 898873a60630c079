#include "remote/remoterequest.h"

#include <QRegularExpression>
#include <QString>

RemoteRequest RemoteRequest::parse(const QByteArray& datagram)
{
    static const QRegularExpression requestPattern(QStringLiteral("(\\S) *(\\S*)"));

    const int nul = datagram.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? datagram : datagram.left(nul));
    const QRegularExpressionMatch match = requestPattern.match(text);

    RemoteRequest request;
    if (!match.hasMatch())
        return request;
    request.argument = match.captured(2).toInt(nullptr, 10);

    const QString letter = match.captured(1);
    if (letter == QLatin1String("f"))
        request.kind = SetFrequency;
    else if (letter == QLatin1String("F"))
        request.kind = QueryFrequency;
    else if (letter == QLatin1String("t"))
        request.kind = Transmit;
    return request;
}

QByteArray RemoteRequest::frequencyReply(int frequency)
{
    return QStringLiteral("f %1\n").arg(frequency, 12).toUtf8();
}
