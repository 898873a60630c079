#include "display/keymap.h"

#include <Qt>

#include "core/commands.h"
#include "display/numberentry.h"

namespace {

// X11 key codes of the numeric keypad and the menu position each presses.
// Keypad 2 and the operator keys are left out on purpose: they arrive as
// ordinary keys.
struct ScanCodeMenuKey {
    quint32 scanCode;
    int position;
};
constexpr ScanCodeMenuKey keypadMenuKeys[] = {
    { 90, 0 }, // keypad 0
    { 91, 1 }, // keypad decimal point
    { 87, 2 }, // keypad 1
    { 89, 4 }, // keypad 3
    { 83, 5 }, // keypad 4
    { 84, 6 }, // keypad 5
    { 85, 7 }, // keypad 6
    { 79, 8 }, // keypad 7
    { 80, 9 }, // keypad 8
    { 81, 10 }, // keypad 9
    { 104, 11 }, // keypad Enter
};
constexpr quint32 LastLookedUpScanCode = 255;

KeyMap::Action command(int id, int par)
{
    return { KeyMap::Kind::Command, id, par };
}

KeyMap::Action only(KeyMap::Kind kind)
{
    return { kind, 0, 0 };
}

} // namespace

int KeyMap::menuPositionOfScanCode(quint32 nativeScanCode)
{
    if (nativeScanCode > LastLookedUpScanCode)
        return -1;
    for (const ScanCodeMenuKey& key : keypadMenuKeys) {
        if (key.scanCode == nativeScanCode)
            return key.position;
    }
    return -1;
}

KeyMap::Action KeyMap::actionFor(int key, quint32 nativeScanCode)
{
    const int position = menuPositionOfScanCode(nativeScanCode);
    if (position >= 0)
        return command(MENU, position);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return command(NUMBER, key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return command(MENU, key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return only(Kind::ToggleTransmit);
    case Qt::Key_Plus:
    case Qt::Key_Right:
        return command(FREQ_STEP_UP, 0);
    case Qt::Key_Minus:
    case Qt::Key_Left:
        return command(FREQ_STEP_DOWN, 0);
    case Qt::Key_Delete:
        return command(NUMBER, NumberEntry::DeleteKey);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return command(INPUT_FREQ, 0);
    case Qt::Key_F:
        return only(Kind::ToggleFullScreen);
    // The colour range follows the noise floor again after the sliders set it.
    case Qt::Key_A:
        return command(AUTO_RANGE, 1);
    case Qt::Key_R:
        return only(Kind::ToggleRecord);
    // Both arrows raise the volume; only the volume-down key lowers it.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_VolumeUp:
        return only(Kind::VolumeUp);
    case Qt::Key_VolumeDown:
        return only(Kind::VolumeDown);
    default:
        return {};
    }
}
