/*
 * Turns text into timed Morse elements counted in units: a dot is 1, a dash 3, the gap within a
 * character 1, between characters 3, between words 7. Lookup ignores case, through a table built
 * once. Characters outside the table are skipped.
 */
#include "morsecode.h"

#include <QHash>

namespace {
const QHash<QChar, QString>& codeTable()
{
    static const QHash<QChar, QString> table = {
        { 'A', ".-" },
        { 'B', "-..." },
        { 'C', "-.-." },
        { 'D', "-.." },
        { 'E', "." },
        { 'F', "..-." },
        { 'G', "--." },
        { 'H', "...." },
        { 'I', ".." },
        { 'J', ".---" },
        { 'K', "-.-" },
        { 'L', ".-.." },
        { 'M', "--" },
        { 'N', "-." },
        { 'O', "---" },
        { 'P', ".--." },
        { 'Q', "--.-" },
        { 'R', ".-." },
        { 'S', "..." },
        { 'T', "-" },
        { 'U', "..-" },
        { 'V', "...-" },
        { 'W', ".--" },
        { 'X', "-..-" },
        { 'Y', "-.--" },
        { 'Z', "--.." },
        { '0', "-----" },
        { '1', ".----" },
        { '2', "..---" },
        { '3', "...--" },
        { '4', "....-" },
        { '5', "....." },
        { '6', "-...." },
        { '7', "--..." },
        { '8', "---.." },
        { '9', "----." },
        { '/', "-..-." },
        { '?', "..--.." },
        { '=', "-...-" },
        { '.', ".-.-.-" },
        { ',', "--..--" },
        { '+', ".-.-." },
    };
    return table;
}
} // namespace

QString MorseCode::pattern(QChar c)
{
    // A character that is not in the table gives an empty string.
    return codeTable().value(c.toUpper());
}

MorseCode::MorseCode(const QString& text)
{
    int position = 0;
    bool pendingWordGap = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // Spaces before the first element leave no gap, because the list is still empty.
            pendingWordGap = !elementList.empty();
            continue;
        }
        const QString code = pattern(c);
        // A skipped character leaves pendingWordGap unchanged, so in "A # B" A and B still sit a
        // word gap apart.
        if (code.isEmpty())
            continue;
        if (!elementList.empty())
            position += pendingWordGap ? 7 : 3;
        pendingWordGap = false;
        for (int i = 0; i < code.size(); ++i) {
            if (i > 0)
                position += 1;
            const int length = code[i] == '-' ? 3 : 1;
            elementList.push_back({ position, length });
            position += length;
        }
    }
    // A trailing word gap of 7 ends the text: "E" gives element {0,1} and a total of 8; "ET" puts
    // T at 4 and gives a total of 14.
    totalUnits = elementList.empty() ? 0 : position + 7;
}
