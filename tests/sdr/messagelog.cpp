/*
 * Puts a message handler in front of the previous one. It stores each line with its leading time
 * stamp removed and passes the unchanged message on.
 */
#include "messagelog.h"

#include <QRegularExpression>

namespace {
QStringList collected;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Optional blanks, digits, a dot, exactly six digits and a space; a line without this prefix
    // is kept whole.
    static const QRegularExpression stamp(QStringLiteral("^\\s*\\d+\\.\\d{6} "));
    QString text = message;
    collected << text.remove(stamp);
    if (previous)
        previous(type, context, message);
}
} // namespace

void MessageLog::install()
{
    previous = qInstallMessageHandler(collect);
}

void MessageLog::clear()
{
    collected.clear();
}

QStringList MessageLog::lines()
{
    return collected;
}

QStringList MessageLog::only(const QStringList& wanted)
{
    QStringList out;
    for (const QString& line : collected)
        if (wanted.contains(line))
            out << line;
    return out;
}
