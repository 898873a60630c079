#pragma once

// The two scene layouts of the touch display as plain data. All positions and
// sizes are in the 800 x 480 design grid; the window maps them onto its real
// size when it lays the scene out.

constexpr int DesignWidth = 800;
constexpr int DesignHeight = 480;

// Order of the seven resizable items in a layout's item table.
enum FixedItemIndex : int {
    FixedSMeter = 0,
    FixedRxNumeric,
    FixedTxNumeric,
    FixedInputNumeric,
    FixedFilterGraph,
    FixedFFTGraph,
    FixedClock,
    FixedItemCount,
};

struct LayoutRect {
    int x;
    int y;
    int width;
    int height;
};

struct LayoutButton {
    int slot;
    const char* name;
    int command;
    int index;
    LayoutRect rect;
};

struct LayoutAnalog {
    int slot;
    const char* name;
    int command;
    int min;
    int max;
    int value;
    LayoutRect rect;
};

struct LayoutLabel {
    int slot;
    const char* name;
    int command;
    int value;
    LayoutRect rect;
};

struct MenuButtonPlace {
    int x;
    int y;
};

constexpr int MenuButtonCount = 12;

struct TouchLayout {
    LayoutRect fixedItems[FixedItemCount];
    const LayoutLabel* labels;
    int labelCount;
    const LayoutAnalog* analogs;
    int analogCount;
    const LayoutButton* buttons;
    int buttonCount;
    int menuButtonBase;
    int menuButtonWidth;
    int menuButtonHeight;
    MenuButtonPlace menuButtons[MenuButtonCount];
};

// Layout 0 scales with the window; any other number is layout 1, which keeps
// the controls at fixed size along the bottom edge.
const TouchLayout& touchLayout(int number);
