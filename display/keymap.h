#pragma once

#include <QtGlobal>

// The touch display's keyboard: a key press in, what it asks of the window
// out. Pure, so that the whole map can be checked without a window.
class KeyMap {
public:
    // Keys that depend on the window's state (transmit, volume, full screen)
    // name what they toggle or step; every other key is one command.
    enum class Kind { Nothing, Command, ToggleTransmit, ToggleFullScreen, VolumeUp, VolumeDown, ToggleRecord };

    struct Action {
        Kind kind = Kind::Nothing;
        int id = 0;
        int par = 0;
    };

    // The numeric keypad is recognised by its X11 key code first, so that it
    // presses menu buttons with or without Num Lock; every other key goes by
    // its key code.
    static Action actionFor(int key, quint32 nativeScanCode);

private:
    // The menu position a keypad key presses, or -1 for any other key.
    static int menuPositionOfScanCode(quint32 nativeScanCode);
};
