/*
 * Keeps the server menu's texts as QStrings. The constructor marks every slot free with "-".
 * setServers replaces every name, but only the information lines the new list covers, cutting each
 * to its byte limit with utf8Prefix. The getters return empty text outside the slots.
 */
#include "display/servermenumodel.h"

namespace {
bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

QString cut(const QString& text, int maxBytes)
{
    return QString::fromUtf8(utf8Prefix(text, maxBytes));
}
} // namespace

QByteArray utf8Prefix(const QString& text, int maxBytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return utf8;
    // For example, "ab" followed by "é" (61 62 C3 A9) with maxBytes 3: the byte at 3 is A9, a
    // continuation byte, so end stops at 2 and only "ab" is kept.
    int end = maxBytes;
    // The byte at end starts the first character that no longer fits.
    while (end > 0 && isContinuationByte(utf8.at(end)))
        --end;
    return utf8.left(end);
}

ServerMenuModel::ServerMenuModel()
{
    for (QString& name : names)
        name = QStringLiteral("-");
}

void ServerMenuModel::setServers(const QStringList& newNames, const QStringList& newInfos)
{
    for (int k = 0; k < SlotCount; ++k)
        names[k] = k < newNames.size() ? cut(newNames.at(k), NameBytes) : QStringLiteral("-");
    for (int k = 0; k < newInfos.size() && k < SlotCount; ++k)
        infos[k] = cut(newInfos.at(k), InfoBytes);
}

QString ServerMenuModel::name(int slot) const
{
    return isSlot(slot) ? names[slot] : QString();
}

QString ServerMenuModel::info(int slot) const
{
    return isSlot(slot) ? infos[slot] : QString();
}
