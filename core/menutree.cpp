/*
 * Builds the touch menu tree as constant tables fixed at compile time: a row of title labels and
 * an array of pages whose entries point into those titles, into the command label table, or at
 * other pages. Each entry pairs a label with the command it sends (NONE for a title or back entry)
 * and the page to show next, or nullptr to stay. Because everything is pointers into arrays, the
 * title and page rows must stand in MenuTitle and MenuPage order, and each label index must match
 * its command's label row. Other code reaches the tree through titleEntry, menuPage and rootMenu.
 */
#include "core/commands.h"

// The touch menu tree. Every page but Root and Root 2 starts with "<- back"
// and then lists consecutive label-table entries of one command; a choice
// either keeps the page (next == nullptr) or returns to Root.

namespace {

// Indexed by MenuTitle value, so the rows must keep that enum's order. The two "-> next" rows are
// separate positions, one for each title that uses that text. Every value is 0, since a title
// entry sends NONE and only opens a page.
const LabelEntry titleEntries[MenuTitleCount] = {
    { "Freq", 0 },
    { "Display", 0 },
    { "Band", 0 },
    { "Filt Lo", 0 },
    { "Filt Hi", 0 },
    { "Att", 0 },
    { "AGC", 0 },
    { "Server", 0 },
    { "MRecall", 0 },
    { "MStore", 0 },
    { "FFT Size", 0 },
    { "Settings", 0 },
    { "QtRadio", 0 },
    { "QtRadio RX", 0 },
    { "FFT Rate", 0 },
    { "Color", 0 },
    { "Notch", 0 },
    { "Step", 0 },
    { "Mode", 0 },
    { "Ant", 0 },
    { "FFT Time", 0 },
    { "-> next", 0 },
    { "-> next", 0 },
};

// Declared ahead of its definition so that the helpers below, and so the pages initializer itself,
// can take the address of any page, including ones defined later, as when Root opens Root2 or
// Servers2's back entry points at Servers1.
extern const Menu pages[MenuPageCount];

constexpr const Menu* page(MenuPage p)
{
    // Only the address of a slot is taken, never its contents, which is what lets this be a
    // constant expression while pages is still being initialized. The page is not range-checked
    // here.
    return &pages[static_cast<int>(p)];
}

// A title position that only opens another page.
constexpr MenuEntry title(MenuTitle t, MenuPage to)
{
    // The label comes from titleEntries rather than the label table, and the entry sends NONE, so
    // choosing it only changes the page.
    return { &titleEntries[static_cast<int>(t)], NONE, page(to) };
}

// Entry `index` of the command's label row, sent with that command.
constexpr MenuEntry choice(CommandId command, int index)
{
    // The index is the position in the label row, not the value sent: choice(MODE, 4) points at
    // the AM entry, whose value is 6. The index is not checked and must name a written entry of
    // the row. Band, MemoryRecall and MemoryStore start at index 1, so their entry 0 is not
    // offered.
    return { &labelTable[command][index], command, nullptr };
}

constexpr MenuEntry choiceThen(CommandId command, int index, MenuPage to)
{
    // Sends the choice and then shows the given page; the memory, step, QtRadio RX pages and the
    // number pad's kHz key use it to return to Root.
    return { &labelTable[command][index], command, page(to) };
}

constexpr MenuEntry back(MenuPage to)
{
    // Every back entry shares the NONE row's single "<- back" label; most go to Root, but Servers2
    // and Servers3 go up one server page.
    return { &labelTable[NONE][0], NONE, page(to) };
}

// A blank position with no label, command or next page. Writing it explicitly keeps later entries
// at their places, as on the Display page, where blanks at positions 1 and 6 set the views apart
// from back and from the two range choices.
constexpr MenuEntry empty = { nullptr, NONE, nullptr };

using P = MenuPage;
using T = MenuTitle;

// Positions not written are empty; the thirteenth entry of every page stays
// all-empty and ends the array.
const Menu pages[MenuPageCount] = {
    /* Root */
    { { title(T::Freq, P::NumberPad), title(T::Display, P::Display), title(T::Band, P::Band),
        title(T::FiltLo, P::FilterLow), title(T::FiltHi, P::FilterHigh), title(T::Att, P::Attenuator),
        title(T::Agc, P::Agc), title(T::Server, P::Servers1), title(T::MRecall, P::MemoryRecall),
        title(T::MStore, P::MemoryStore), title(T::FftSize, P::FftSize), title(T::NextRoot, P::Root2) } },
    /* Root2 */
    { { back(P::Root), title(T::Settings, P::Settings), title(T::QtRadio, P::QtRadio),
        title(T::QtRadioRx, P::QtRadioRx), title(T::FftRate, P::FftRate), title(T::Color, P::Color),
        title(T::Notch, P::Notch), title(T::Step, P::Step), title(T::Mode, P::Mode), title(T::Ant, P::Antenna) } },
    /* NumberPad */
    { { back(P::Root), choice(NUMBER, 0), choice(NUMBER, 1), choice(NUMBER, 2), choice(NUMBER, 3), choice(NUMBER, 4),
        choice(NUMBER, 5), choice(NUMBER, 6), choice(NUMBER, 7), choice(NUMBER, 8), choice(NUMBER, 9),
        choiceThen(INPUT_FREQ, 1, P::Root) } },
    /* Display */
    // The colour range after the views: fixed (the sliders) or automatic.
    { { back(P::Root), empty, choice(DISP_MODE, 0), choice(DISP_MODE, 1), choice(DISP_MODE, 2), choice(DISP_MODE, 3),
        empty, choice(AUTO_RANGE, 0), choice(AUTO_RANGE, 1) } },
    /* Band */
    { { back(P::Root), choice(BAND, 1), choice(BAND, 2), choice(BAND, 3), choice(BAND, 4), choice(BAND, 5),
        choice(BAND, 6), choice(BAND, 7), choice(BAND, 8), choice(BAND, 9), choice(BAND, 10) } },
    /* FilterLow */
    { { back(P::Root), empty, choice(FILTER_RX_LO, 0), choice(FILTER_RX_LO, 1), choice(FILTER_RX_LO, 2),
        choice(FILTER_RX_LO, 3), choice(FILTER_RX_LO, 4), choice(FILTER_RX_LO, 5), choice(FILTER_RX_LO, 6) } },
    /* FilterHigh */
    { { back(P::Root), empty, choice(FILTER_RX_HI, 0), choice(FILTER_RX_HI, 1), choice(FILTER_RX_HI, 2),
        choice(FILTER_RX_HI, 3), choice(FILTER_RX_HI, 4), choice(FILTER_RX_HI, 5), choice(FILTER_RX_HI, 6),
        choice(FILTER_RX_HI, 7), choice(FILTER_RX_HI, 8) } },
    /* Attenuator */
    { { back(P::Root), empty, choice(PREAMP, 0), choice(PREAMP, 1), choice(PREAMP, 2), choice(PREAMP, 3),
        choice(PREAMP, 4), choice(PREAMP, 5), choice(PREAMP, 6) } },
    /* Agc */
    { { back(P::Root), empty, choice(AGC, 0), choice(AGC, 1), choice(AGC, 2), choice(AGC, 3), choice(AGC, 4) } },
    /* Servers1 */
    { { back(P::Root), choice(CONNECT_SERVER, 0), choice(CONNECT_SERVER, 1), choice(CONNECT_SERVER, 2),
        choice(CONNECT_SERVER, 3), choice(CONNECT_SERVER, 4), choice(CONNECT_SERVER, 5), choice(CONNECT_SERVER, 6),
        choice(CONNECT_SERVER, 7), choice(CONNECT_SERVER, 8), choice(CONNECT_SERVER, 9),
        title(T::NextServer, P::Servers2) } },
    /* Servers2 */
    { { back(P::Servers1), choice(CONNECT_SERVER, 10), choice(CONNECT_SERVER, 11), choice(CONNECT_SERVER, 12),
        choice(CONNECT_SERVER, 13), choice(CONNECT_SERVER, 14), choice(CONNECT_SERVER, 15), choice(CONNECT_SERVER, 16),
        choice(CONNECT_SERVER, 17), choice(CONNECT_SERVER, 18), choice(CONNECT_SERVER, 19),
        title(T::NextServer, P::Servers3) } },
    /* Servers3 */
    { { back(P::Servers2), choice(CONNECT_SERVER, 20), choice(CONNECT_SERVER, 21), choice(CONNECT_SERVER, 22),
        choice(CONNECT_SERVER, 23), choice(CONNECT_SERVER, 24), choice(CONNECT_SERVER, 25), choice(CONNECT_SERVER, 26),
        choice(CONNECT_SERVER, 27), choice(CONNECT_SERVER, 28), choice(CONNECT_SERVER, 29),
        choice(CONNECT_SERVER, 30) } },
    /* MemoryRecall */
    { { back(P::Root), choiceThen(RECALL_MEMORY, 1, P::Root), choiceThen(RECALL_MEMORY, 2, P::Root),
        choiceThen(RECALL_MEMORY, 3, P::Root), choiceThen(RECALL_MEMORY, 4, P::Root),
        choiceThen(RECALL_MEMORY, 5, P::Root), choiceThen(RECALL_MEMORY, 6, P::Root),
        choiceThen(RECALL_MEMORY, 7, P::Root), choiceThen(RECALL_MEMORY, 8, P::Root),
        choiceThen(RECALL_MEMORY, 9, P::Root), choiceThen(RECALL_MEMORY, 10, P::Root),
        choiceThen(RECALL_MEMORY, 11, P::Root) } },
    /* MemoryStore */
    { { back(P::Root), choiceThen(STORE_MEMORY, 1, P::Root), choiceThen(STORE_MEMORY, 2, P::Root),
        choiceThen(STORE_MEMORY, 3, P::Root), choiceThen(STORE_MEMORY, 4, P::Root),
        choiceThen(STORE_MEMORY, 5, P::Root), choiceThen(STORE_MEMORY, 6, P::Root),
        choiceThen(STORE_MEMORY, 7, P::Root), choiceThen(STORE_MEMORY, 8, P::Root),
        choiceThen(STORE_MEMORY, 9, P::Root), choiceThen(STORE_MEMORY, 10, P::Root),
        choiceThen(STORE_MEMORY, 11, P::Root) } },
    /* FftSize */
    { { back(P::Root), empty, choice(FFT_SIZE, 0), choice(FFT_SIZE, 1), choice(FFT_SIZE, 2), choice(FFT_SIZE, 3),
        choice(FFT_SIZE, 4) } },
    /* Settings */
    { { back(P::Root), empty, title(T::FftTime, P::FftTime) } },
    /* FftTime */
    { { back(P::Root), empty, choice(FFT_TIME, 0), choice(FFT_TIME, 1), choice(FFT_TIME, 2), choice(FFT_TIME, 3),
        choice(FFT_TIME, 4) } },
    /* QtRadio */
    { { back(P::Root), empty, choice(QTRADIO_MODE, 0), choice(QTRADIO_MODE, 1) } },
    /* QtRadioRx */
    { { back(P::Root), empty, choiceThen(QTRADIO_RX, 0, P::Root), choiceThen(QTRADIO_RX, 1, P::Root),
        choiceThen(QTRADIO_RX, 2, P::Root), choiceThen(QTRADIO_RX, 3, P::Root), choiceThen(QTRADIO_RX, 4, P::Root),
        choiceThen(QTRADIO_RX, 5, P::Root), choiceThen(QTRADIO_RX, 6, P::Root), choiceThen(QTRADIO_RX, 7, P::Root) } },
    /* FftRate */
    { { back(P::Root), empty, choice(FFT_SAMPLE_RATE, 0), choice(FFT_SAMPLE_RATE, 1) } },
    /* Color */
    { { back(P::Root), empty, choice(DISP_COLOR, 0), choice(DISP_COLOR, 1), choice(DISP_COLOR, 2) } },
    /* Notch */
    { { back(P::Root), empty, choice(NOTCH, 0), choice(NOTCH, 1) } },
    /* Step */
    { { back(P::Root), empty, choiceThen(STEP, 0, P::Root), choiceThen(STEP, 1, P::Root), choiceThen(STEP, 2, P::Root),
        choiceThen(STEP, 3, P::Root), choiceThen(STEP, 4, P::Root), choiceThen(STEP, 5, P::Root),
        choiceThen(STEP, 6, P::Root), choiceThen(STEP, 7, P::Root), choiceThen(STEP, 8, P::Root),
        choiceThen(STEP, 9, P::Root) } },
    /* Mode */
    { { back(P::Root), empty, choice(MODE, 0), choice(MODE, 1), choice(MODE, 2), choice(MODE, 3), choice(MODE, 4),
        choice(MODE, 5) } },
    /* Antenna */
    { { back(P::Root), empty, choice(ANT, 0), choice(ANT, 1) } },
};

} // namespace

const LabelEntry* titleEntry(MenuTitle title)
{
    const int index = static_cast<int>(title);
    // Returns nullptr for a value outside the title row instead of reading past it.
    return (index >= 0 && index < MenuTitleCount) ? &titleEntries[index] : nullptr;
}

const Menu* menuPage(MenuPage p)
{
    const int index = static_cast<int>(p);
    // The checked counterpart of page(): nullptr for a value outside the page array.
    return (index >= 0 && index < MenuPageCount) ? &pages[index] : nullptr;
}

const Menu* rootMenu()
{
    // The entry point of the tree; Root2 is reached only through Root's last title.
    return menuPage(MenuPage::Root);
}
