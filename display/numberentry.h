#pragma once

// The number typed on the keypad: digits are appended, 10 removes the last
// one. It later becomes a frequency in kHz or a memory or band number.
class NumberEntry {
public:
    static constexpr int Maximum = 999999;
    static constexpr int DeleteKey = 10;

    int value() const { return number; }
    // Nothing typed, or only zeros: the readout shows both alike.
    bool isEmpty() const { return number == 0; }
    void clear() { number = 0; }

    // A digit 0 to 9 or DeleteKey; returns false (nothing changed) for any
    // other key. A number that would exceed Maximum stays at Maximum.
    bool press(int key);

private:
    int number = 0;
};
