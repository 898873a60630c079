"""Where things are in the scaled panel layout (-l 0) at its design size of 800 x 480, and the keys."""

# (x, y, width, height) in window coordinates; at 800 x 480 the design grid is the window.
RX_READOUT = (8, 8, 288, 56)
SMETER = (600, 8, 128, 56)
SPECTRUM = (8, 72, 584, 240)
OFF = (8, 320, 80, 40)
CONNECT = (8, 416, 80, 40)
MODE = (600, 272, 128, 40)
STEP_UP = (600, 368, 128, 40)
STEP_DOWN = (600, 416, 128, 40)

# The twelve menu buttons, by menu position: a column at x = 96 and a 3 x 3 block.
MENU = {
    0: (96, 416), 1: (96, 368), 2: (220, 416), 3: (344, 416), 4: (468, 416), 5: (220, 368),
    6: (344, 368), 7: (468, 368), 8: (220, 320), 9: (344, 320), 10: (468, 320), 11: (96, 320),
}
MENU_SIZE = (120, 40)

# Root page positions and the positions inside the submenus.
ROOT_FREQ, ROOT_BAND, ROOT_SERVER, ROOT_RECALL, ROOT_STORE = 0, 2, 7, 8, 9
ROOT_NEXT = 11            # "-> next": the second root page
ROOT2_QTRADIO = 2         # on the second root page: the back-end choice
QTRADIO_OFF, QTRADIO_ON = 2, 3
BACK = 0
NUMBER_PAD_KHZ = 11
BAND_40M, BAND_20M = 3, 5


def number_pad_position(digit):
    """Menu position of a digit on the number pad: digit d sits at d + 1."""
    return digit + 1


def server_position(slot):
    """Menu position of a server slot on the first server page (slot 0 is the local server)."""
    return slot + 1


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def menu_centre(position):
    x, y = MENU[position]
    return x + MENU_SIZE[0] // 2, y + MENU_SIZE[1] // 2


def left_half(rect):
    x, y, w, h = rect
    return x + w // 4, y + h // 2


def right_half(rect):
    x, y, w, h = rect
    return x + (3 * w) // 4, y + h // 2


# The spectrum item spans fftSize bins, of which the central SPECTRUM width are
# visible; in the combined view (the default) the waterfall begins 130 pixels
# below the item's top.
WATERFALL_TOP = SPECTRUM[1] + 130
WATERFALL_HEIGHT = SPECTRUM[3] - 130


def spectrum_x(freq, tuned, span=192000, bins=1024):
    """Window x of a frequency in the spectrum and waterfall, for the tuned frequency at the centre bin."""
    x_offset = (bins - SPECTRUM[2]) // 2
    return SPECTRUM[0] + bins / 2.0 + (freq - tuned) * bins / float(span) - x_offset


# S-meter bar (signal-strength mode): the lowest quarter of the meter, from x = 1.
SMETER_BAR_ROW = SMETER[1] + (3 * SMETER[3]) // 4 + SMETER[3] // 8
SMETER_BAR_COLOUR = (0xD0, 0xD0, 0x00)

# X key codes (not keysyms).
KEY_RETURN, KEY_LEFT, KEY_RIGHT = 36, 113, 114
MAIN_ROW_DIGIT = {1: 10, 2: 11, 3: 12, 4: 13, 5: 14, 6: 15, 7: 16, 8: 17, 9: 18, 0: 19}
KP = {"0": 90, "1": 87, "2": 88, "3": 89, "4": 83, "5": 84, "6": 85, "7": 79, "8": 80, "9": 81, ".": 91,
      "enter": 104}
