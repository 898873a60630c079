#pragma once

#include <QString>
#include <vector>

// Text keyed in International Morse code, as key-down intervals on a grid of
// dit units: a dah is three units, the gap inside a character one, between
// characters three and between words seven.
class MorseCode {
public:
    struct Element {
        int start; // units from the start of the text
        int length; // 1 for a dit, 3 for a dah
    };

    explicit MorseCode(const QString& text);

    const std::vector<Element>& elements() const { return elementList; }
    // Length including the word gap after the last character.
    int lengthUnits() const { return totalUnits; }

    // ".-" for 'A'; empty for characters without a code.
    static QString pattern(QChar c);

private:
    std::vector<Element> elementList;
    int totalUnits = 0;
};
