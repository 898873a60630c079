/*
 * Turns the text of one answer packet into a QtRadioAnswer. parse() trims the trailing bytes,
 * picks the question by its prefix and checks the rest; serverAnswer() handles the name-and-letter
 * form, and malformed() builds the fault value. Text with none of the three prefixes comes back as
 * NotAQuestion with the default fields.
 */
#include "wire/qtradioanswer.h"

namespace {

QtRadioAnswer malformed()
{
    QtRadioAnswer answer;
    answer.kind = QtRadioAnswer::Kind::Malformed;
    return answer;
}

// A server may end its text with blanks or a zero byte.
QByteArray trimmed(const QByteArray& text)
{
    int end = text.size();
    // Only trailing bytes are stripped, including CR and LF; leading bytes and blanks inside the
    // text stay.
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.left(end);
}

QtRadioAnswer serverAnswer(const QByteArray& rest)
{
    // "<name> Y": the letter after the last blank; the name before it.
    const int blank = rest.lastIndexOf(' ');
    // The last blank must be the second-to-last byte, so exactly one letter follows it: "radio Y"
    // (blank at 5, size 7) passes, while "radio YY" and "Y" fail.
    if (blank < 0 || blank != rest.size() - 2)
        return malformed();
    QtRadioAnswer answer;
    answer.kind = QtRadioAnswer::Kind::Server;
    answer.serverName = rest.left(blank);
    switch (rest.at(blank + 1)) {
    case 'Y':
        answer.policy = QtRadioAnswer::Policy::Everybody;
        break;
    case 'P':
        answer.policy = QtRadioAnswer::Policy::WithPassword;
        break;
    case 'N':
        answer.policy = QtRadioAnswer::Policy::Nobody;
        break;
    default:
        return malformed();
    }
    return answer;
}

} // namespace

QtRadioAnswer QtRadioAnswer::parse(const char* text, int size)
{
    // Null or empty input gives NotAQuestion, not Malformed.
    if (!text || size <= 0)
        return {};
    const QByteArray whole = trimmed(QByteArray(text, size));
    QtRadioAnswer answer;
    if (whole.startsWith("q-server:"))
        return serverAnswer(whole.mid(int(sizeof "q-server:") - 1));
    if (whole.startsWith("q-master:")) {
        const QByteArray role = whole.mid(int(sizeof "q-master:") - 1);
        if (role != "master" && role != "slave")
            return malformed();
        answer.kind = Kind::Role;
        answer.master = role == "master";
        return answer;
    }
    if (whole.startsWith("q-cantx:")) {
        const QByteArray value = whole.mid(int(sizeof "q-cantx:") - 1);
        if (value != "Y" && value != "N")
            return malformed();
        answer.kind = Kind::CanTransmit;
        answer.canTransmit = value == "Y";
        return answer;
    }
    return answer;
}
