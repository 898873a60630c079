/*
 * Writes server names and information lines straight into the CONNECT_SERVER and CONNECT_INFO rows
 * of the label table, as zero-padded UTF-8 bytes. fillServerRows resets every server entry first,
 * so a shorter list leaves no old names behind, and then copies in the cut names. Information
 * entries are overwritten only up to the new list's length.
 */
#include "display/serverrows.h"

#include <cstring>

#include "core/commands.h"

namespace {
constexpr int NameBytes = 8;
constexpr int InfoBytes = static_cast<int>(sizeof(LabelEntry::text)) - 1;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void copyText(LabelEntry& entry, const QByteArray& bytes)
{
    // Zeroing the whole entry first ends the copied bytes with a NUL, because every caller cuts
    // text to fewer bytes than the array holds.
    std::memset(entry.text, 0, sizeof entry.text);
    std::memcpy(entry.text, bytes.constData(), static_cast<size_t>(bytes.size()));
}
} // namespace

QByteArray utf8Prefix(const QString& text, int maxBytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return utf8;
    int end = maxBytes;
    // The byte at end starts the first character that no longer fits.
    while (end > 0 && isContinuationByte(utf8.at(end)))
        --end;
    return utf8.left(end);
}

void resetServerRow()
{
    LabelEntry* row = labelRow(CONNECT_SERVER);
    for (int k = 0; k < LabelRowSize; ++k) {
        copyText(row[k], QByteArrayLiteral("-"));
        row[k].value = k;
    }
}

void fillServerRows(const QStringList& names, const QStringList& infos)
{
    resetServerRow();
    LabelEntry* servers = labelRow(CONNECT_SERVER);
    for (int k = 0; k < names.size() && k < LabelRowSize; ++k)
        copyText(servers[k], utf8Prefix(names.at(k), NameBytes));
    LabelEntry* info = labelRow(CONNECT_INFO);
    for (int k = 0; k < infos.size() && k < LabelRowSize; ++k)
        copyText(info[k], utf8Prefix(infos.at(k), InfoBytes));
}
