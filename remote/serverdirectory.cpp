/*
 * Turns a downloaded server directory into rows of fields, then derives menu names, information
 * lines and a connect endpoint from those rows. parse() comes first, and the other three read the
 * rows it returns. They read fields through field(), which gives an empty text for any index a
 * short row lacks. Both the menu list and the information list start with a local entry, so list
 * position k matches row k - 1, which is the mapping endpointOfSlot() uses.
 */
#include "remote/serverdirectory.h"

namespace {
QString decodeLine(const QByteArray& line)
{
    const int nul = line.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? line : line.left(nul));
}
} // namespace

QList<QStringList> ServerDirectory::parse(const QByteArray& body)
{
    QList<QStringList> rows;
    int start = 0;
    while (start < body.size()) {
        const int newline = body.indexOf('\n', start);
        // The line break stays with its line, and text after the last break still becomes a row:
        // "A~B\nC" gives ["A", "B\n"] and ["C"], and an empty body gives no rows.
        const int end = newline < 0 ? body.size() : newline + 1;
        rows.append(decodeLine(body.mid(start, end - start)).split(QLatin1Char('~'), Qt::KeepEmptyParts));
        start = end;
    }
    return rows;
}

QStringList ServerDirectory::menuNames(const QList<QStringList>& rows)
{
    QStringList names { QStringLiteral("local") };
    for (const QStringList& row : rows)
        names.append(field(row, Status).left(1) + QLatin1Char(':') + field(row, Call));
    return names;
}

QStringList ServerDirectory::infoLines(const QList<QStringList>& rows, const QString& localAddress)
{
    QStringList infos { QStringLiteral("local ip: ") + localAddress };
    for (const QStringList& row : rows) {
        infos.append(QStringLiteral("%1 | Call: %2 | Location: %3 | Band: %4 | Rig: %5 | Ant: %6")
                         .arg(field(row, Status), field(row, Call), field(row, Location), field(row, Band),
                             field(row, Rig), field(row, Antenna)));
    }
    return infos;
}

ServerDirectory::Endpoint ServerDirectory::endpointOfSlot(const QList<QStringList>& rows, int slot)
{
    const int index = slot - 1;
    if (index < 0 || index >= rows.size() || rows.at(index).size() < FieldCount)
        return { QStringLiteral("0.0.0.0"), 0 };
    const QStringList& row = rows.at(index);
    // toInt() ignores the surrounding white space, so a port in the last field
    // converts with its line break; the port is cut to 16 bits as sent.
    return { row.at(Address), static_cast<uint16_t>(row.at(Port).toInt(nullptr, 10)) };
}

QString ServerDirectory::field(const QStringList& row, int index)
{
    return index < row.size() ? row.at(index) : QString();
}
