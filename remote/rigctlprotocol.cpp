/*
 * Turns lines of Hamlib's rigctld protocol into replies and radio commands. feed() appends
 * received bytes and checks line lengths, and nextLine() takes complete lines off the buffer.
 * handle() looks each line's first word up in a verb table and passes the rest to a helper that
 * builds a Result. The caller routes the Result's commands in order and checks keying with keys().
 * After a mode setting it passes the radio's new state to remember(), and the ModeMemory that
 * comes back goes into RigState so getMode() can read back what the program set.
 */
#include "remote/rigctlprotocol.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "core/commands.h"
#include "core/debug.h"
#include "core/passband.h"
#include "core/radiolimits.h"

namespace {

using Mode::Am;
using Mode::Cw;
using Mode::Dsb;
using Mode::Fm;
using Mode::Lsb;
using Mode::Usb;

// Hamlib's mode bits.
constexpr unsigned long HamlibAm = 1ul << 0;
constexpr unsigned long HamlibCw = 1ul << 1;
constexpr unsigned long HamlibUsb = 1ul << 2;
constexpr unsigned long HamlibLsb = 1ul << 3;
constexpr unsigned long HamlibFm = 1ul << 5;
constexpr unsigned long HamlibCwr = 1ul << 7;
constexpr unsigned long HamlibPktLsb = 1ul << 10;
constexpr unsigned long HamlibPktUsb = 1ul << 11;
constexpr unsigned long HamlibPktFm = 1ul << 12;
constexpr unsigned long HamlibDsb = 1ul << 19;
constexpr unsigned long HamlibPktAm = 1ul << 22;
// Data modes are advertised too, since setMode() accepts them and getMode() reads them back.
constexpr unsigned long HamlibDataModes = HamlibPktLsb | HamlibPktUsb | HamlibPktFm | HamlibPktAm;
constexpr unsigned long HamlibModes
    = HamlibAm | HamlibCw | HamlibUsb | HamlibLsb | HamlibFm | HamlibCwr | HamlibDsb | HamlibDataModes;
// Level bits for dump_state: signal strength can be read, microphone gain read and set.
constexpr unsigned long HamlibLevelMicGain = 1ul << 13;
constexpr unsigned long HamlibLevelStrength = 1ul << 30;
constexpr unsigned long HamlibVfoA = 1ul << 0;
// The model number dumpState() reports on its second line.
constexpr int HamlibModelNetRigctl = 2;

// Passbands Hamlib sends for "leave the width as it is".
constexpr int PassbandNormal = 0;
// setMode() uses this when no width is given; widths below it are refused.
constexpr int PassbandNoChange = -1;

enum class Verb {
    GetFreq,
    SetFreq,
    GetMode,
    SetMode,
    GetPtt,
    SetPtt,
    GetVfo,
    SetVfo,
    GetSplitVfo,
    SetSplitVfo,
    GetLevel,
    SetLevel,
    CheckVfo,
    GetPowerStat,
    GetLockMode,
    DumpState,
    Quit,
};

// Short and long names of each verb, built once on first use; lookup is case-sensitive, so "f"
// reads and "F" sets the frequency.
const QHash<QByteArray, Verb>& verbs()
{
    static const QHash<QByteArray, Verb> table {
        { "f", Verb::GetFreq },
        { "\\get_freq", Verb::GetFreq },
        { "F", Verb::SetFreq },
        { "\\set_freq", Verb::SetFreq },
        { "m", Verb::GetMode },
        { "\\get_mode", Verb::GetMode },
        { "M", Verb::SetMode },
        { "\\set_mode", Verb::SetMode },
        { "t", Verb::GetPtt },
        { "\\get_ptt", Verb::GetPtt },
        { "T", Verb::SetPtt },
        { "\\set_ptt", Verb::SetPtt },
        { "v", Verb::GetVfo },
        { "\\get_vfo", Verb::GetVfo },
        { "V", Verb::SetVfo },
        { "\\set_vfo", Verb::SetVfo },
        { "s", Verb::GetSplitVfo },
        { "\\get_split_vfo", Verb::GetSplitVfo },
        { "S", Verb::SetSplitVfo },
        { "\\set_split_vfo", Verb::SetSplitVfo },
        { "l", Verb::GetLevel },
        { "\\get_level", Verb::GetLevel },
        { "L", Verb::SetLevel },
        { "\\set_level", Verb::SetLevel },
        { "\\chk_vfo", Verb::CheckVfo },
        { "\\get_powerstat", Verb::GetPowerStat },
        // Hamlib's client asks this before every mode change and skips the
        // change unless the answer is 0.
        { "\\get_lock_mode", Verb::GetLockMode },
        { "\\dump_state", Verb::DumpState },
        { "q", Verb::Quit },
        { "Q", Verb::Quit },
        { "\\quit", Verb::Quit },
    };
    return table;
}

// Errors go out negated: InvalidArgument gives "RPRT -1\n", Ok gives "RPRT 0\n".
RigctlProtocol::Result report(int error)
{
    return { "RPRT " + QByteArray::number(-error) + '\n', {}, false, std::nullopt, {} };
}

RigctlProtocol::Result values(const QByteArray& text)
{
    return { text, {}, false, std::nullopt, {} };
}

// Answers success before the commands are routed; for keying, keys() and refusedKeying() let the
// caller replace the answer.
RigctlProtocol::Result done(QList<RigctlProtocol::Command> commands)
{
    return { "RPRT 0\n", std::move(commands), false, std::nullopt, {} };
}

// Lower-case hex with a 0x prefix: HamlibVfoA gives "0x1", HamlibModes gives "0x481caf".
QByteArray hex(unsigned long value)
{
    return "0x" + QByteArray::number(qulonglong(value), 16);
}

struct NamedMode {
    int mode;
    bool data;
};

// Names match whatever their case, so "pktusb" gives USB with the data flag; an unknown name gives
// none.
std::optional<NamedMode> modeOfName(const QByteArray& name)
{
    static const QHash<QByteArray, NamedMode> modes {
        { "LSB", { Lsb, false } },
        { "USB", { Usb, false } },
        { "DSB", { Dsb, false } },
        { "CW", { Cw, false } },
        // One CW mode: the reverse sideband is the same receive filter here.
        { "CWR", { Cw, false } },
        { "FM", { Fm, false } },
        { "AM", { Am, false } },
        // Data modes: the radio has no separate data path, so they are the
        // voice modes, but they are read back as set. Hamlib itself sends
        // the data modes of FM and AM as "FM-D" and "AM-D".
        { "PKTLSB", { Lsb, true } },
        { "PKTUSB", { Usb, true } },
        { "PKTFM", { Fm, true } },
        { "FM-D", { Fm, true } },
        { "PKTAM", { Am, true } },
        { "AM-D", { Am, true } },
    };
    const auto found = modes.constFind(name.toUpper());
    return found == modes.constEnd() ? std::nullopt : std::optional<NamedMode>(found.value());
}

// Only the four modes with a Hamlib data form have a name here, so CW and DSB can never be
// remembered as data.
const char* dataModeName(int mode)
{
    switch (mode) {
    case Lsb:
        return "PKTLSB";
    case Usb:
        return "PKTUSB";
    case Fm:
        return "PKTFM";
    case Am:
        return "PKTAM";
    default:
        return nullptr;
    }
}

// Whether the radio still has the mode and filter a mode setting led to.
bool stillHolds(const RigctlProtocol::ModeMemory& memory, const RigctlProtocol::RigState& state)
{
    // Any change of mode or of either edge ends the memory, whatever made it.
    return memory.mode == state.mode && memory.filterLow == state.filterLow && memory.filterHigh == state.filterHigh;
}

// The filter command that gives a mode the requested width, or none when
// the width is to stay. The store clamps the edge to its range.
std::optional<RigctlProtocol::Command> filterForPassband(int mode, int width, int filterLow)
{
    // Both 0 and -1 mean keep the width, so no filter command is made.
    if (width == PassbandNormal || width == PassbandNoChange)
        return std::nullopt;
    const std::optional<FilterSetting> filter = filterForWidth(mode, width, filterLow);
    // filterForWidth() may give no setting; then only MODE is sent.
    if (!filter)
        return std::nullopt;
    return RigctlProtocol::Command { filter->id, filter->value };
}

RigctlProtocol::Result setFrequency(const QList<QByteArray>& args)
{
    bool ok = false;
    const double hz = args.isEmpty() ? 0.0 : args.at(0).toDouble(&ok);
    // 0.5 is the least value that rounds to 1 Hz; NaN and infinities are refused before the range
    // test.
    if (!ok || !std::isfinite(hz) || hz < 0.5 || hz > MaxFrequency) {
        RigctlProtocol::Result refused = report(RigctlProtocol::InvalidArgument);
        const QByteArray shown
            = args.isEmpty() ? QByteArray("no number") : '"' + printableExcerpt(args.at(0), 40) + '"';
        refused.problem = "set_freq with " + shown + ", not a frequency from 1 to " + QByteArray::number(MaxFrequency)
            + " Hz; the radio stays where it is";
        return refused;
    }
    // Rounded to the nearest hertz: 14074000.6 gives 14074001.
    const int frequency = int(std::lround(hz));
    // Receive and transmit move together, so split stays off as GetSplitVfo reports.
    return done({ { RX_FREQ, frequency }, { TX_FREQ, frequency } });
}

RigctlProtocol::Result getMode(const RigctlProtocol::RigState& state)
{
    const auto& memory = state.modeMemory;
    // While the radio still has the mode and edges left by the last "M", the name and width asked
    // for are read back, for example AM with 2700 although the edges cannot give 2700.
    if (memory && stillHolds(*memory, state)) {
        const char* name = memory->data ? dataModeName(state.mode) : RigctlProtocol::modeName(state.mode);
        if (name)
            return values(QByteArray(name) + '\n' + QByteArray::number(memory->passband) + '\n');
    }
    // Otherwise the width comes from the current edges; a mode with no Hamlib name answers
    // NotAvailable.
    const char* name = RigctlProtocol::modeName(state.mode);
    if (!name)
        return report(RigctlProtocol::NotAvailable);
    return values(QByteArray(name) + '\n'
        + QByteArray::number(RigctlProtocol::passband(state.mode, state.filterLow, state.filterHigh)) + '\n');
}

RigctlProtocol::Result setMode(const QList<QByteArray>& args, const RigctlProtocol::RigState& state)
{
    const std::optional<NamedMode> named = args.isEmpty() ? std::nullopt : modeOfName(args.at(0));
    if (!named)
        return report(RigctlProtocol::InvalidArgument);
    bool ok = true;
    // No width argument means keep; a width that is no integer or is below -1 is refused.
    const int width = args.size() > 1 ? args.at(1).toInt(&ok) : PassbandNoChange;
    if (!ok || width < PassbandNoChange)
        return report(RigctlProtocol::InvalidArgument);

    // MODE goes first and the filter command after it, routed in this order; the filter is worked
    // out from the low edge the radio has before the change.
    QList<RigctlProtocol::Command> commands { { MODE, named->mode } };
    if (const auto filter = filterForPassband(named->mode, width, state.filterLow))
        commands.append(*filter);
    RigctlProtocol::Result result = done(commands);
    // -1 is stored as 0, which remember() treats as keep.
    result.modeRequest = RigctlProtocol::ModeRequest { std::max(width, 0), named->data };
    return result;
}

RigctlProtocol::Result setPtt(const QList<QByteArray>& args)
{
    bool ok = false;
    // A missing or non-numeric argument becomes -1 and is refused.
    const int ptt = args.isEmpty() ? -1 : args.at(0).toInt(&ok);
    // 1 to 3 are Hamlib's ways of keying (plain, microphone, data); all key.
    if (!ok || ptt < 0 || ptt > 3)
        return report(RigctlProtocol::InvalidArgument);
    // "T 2" keys just as "T 1" does: TX 1.
    return done({ { TX, ptt > 0 ? 1 : 0 } });
}

// There is one receiver: it answers to the names Hamlib gives the first or
// the current VFO.
bool isOurVfo(const QByteArray& name)
{
    // Exact, case-sensitive names; any other name is InvalidArgument.
    return name == "VFOA" || name == "Main" || name == "currVFO" || name == "VFO";
}

RigctlProtocol::Result setSplit(const QList<QByteArray>& args)
{
    bool ok = false;
    // Only the first argument counts; a transmit VFO after it is not read.
    const int split = args.isEmpty() ? -1 : args.at(0).toInt(&ok);
    if (!ok || split < 0 || split > 1)
        return report(RigctlProtocol::InvalidArgument);
    // Tuning always moves the transmit frequency with the receive frequency.
    return report(split == 0 ? RigctlProtocol::Ok : RigctlProtocol::NotAvailable);
}

RigctlProtocol::Result getLevel(const QList<QByteArray>& args, const RigctlProtocol::RigState& state)
{
    if (args.isEmpty())
        return report(RigctlProtocol::InvalidArgument);
    // The MIC value scaled to 0.0 to 1.0 with six decimals: 128 gives 0.501961.
    if (args.at(0) == "MICGAIN")
        return values(QByteArray::number(double(state.mic) / RigctlProtocol::MicMaximum, 'f', 6) + '\n');
    if (args.at(0) != "STRENGTH")
        return report(RigctlProtocol::NotImplemented);
    // No strength can be given before the first report arrives.
    if (!state.rssi)
        return report(RigctlProtocol::NotAvailable);
    // dBm to dB over S9: -93 dBm gives -20, -73 gives 0.
    return values(QByteArray::number(*state.rssi - RigctlProtocol::S9Dbm) + '\n');
}

RigctlProtocol::Result setLevel(const QList<QByteArray>& args)
{
    // A level name and a value are both needed.
    if (args.size() < 2)
        return report(RigctlProtocol::InvalidArgument);
    if (args.at(0) != "MICGAIN")
        return report(RigctlProtocol::NotImplemented);
    bool ok = false;
    const double level = args.at(1).toDouble(&ok);
    if (!ok || !std::isfinite(level) || level < 0.0 || level > 1.0)
        return report(RigctlProtocol::InvalidArgument);
    // 0.5 times 255 is 127.5, which rounds to MIC 128.
    return done({ { MIC, int(std::lround(level * RigctlProtocol::MicMaximum)) } });
}

} // namespace

// Any TX command with a nonzero value counts; "T 0" makes TX 0 and does not.
bool RigctlProtocol::keys(const Result& result)
{
    for (const Command& command : result.commands)
        if (command.id == TX && command.par != 0)
            return true;
    return false;
}

QByteArray RigctlProtocol::refusedKeying()
{
    // Hamlib's NotAvailable: "RPRT -11\n".
    return report(NotAvailable).reply;
}

bool RigctlProtocol::feed(const QByteArray& bytes)
{
    // Every line still in the buffer is checked, complete or not, so the caller must drain lines
    // with nextLine() between calls.
    buffer.append(bytes);
    // The buffer holds only lines not yet taken, so this scan stays short.
    for (int start = 0;;) {
        const int end = buffer.indexOf('\n', start);
        const int length = (end < 0 ? buffer.size() : end) - start;
        // The length leaves out the line feed but counts a carriage return: 1025 bytes without a
        // line feed end the connection.
        if (length > MaxLineLength)
            return false;
        if (end < 0)
            return true;
        start = end + 1;
    }
}

bool RigctlProtocol::nextLine(QByteArray* line)
{
    const int end = buffer.indexOf('\n');
    if (end < 0)
        return false;
    *line = buffer.left(end);
    // The line and its line feed leave the buffer, so the next call starts at the following line.
    buffer.remove(0, end + 1);
    // Only one trailing carriage return is taken: "f\r\n" gives "f".
    if (line->endsWith('\r'))
        line->chop(1);
    return true;
}

RigctlProtocol::Result RigctlProtocol::handle(const QByteArray& line, const RigState& state)
{
    // simplified() trims and collapses whitespace, so "  M  USB   2400 " splits into three words;
    // a blank line leaves one empty word, so takeFirst() always has one to take.
    QList<QByteArray> words = line.simplified().split(' ');
    const QByteArray name = words.takeFirst();
    // A default Result: empty reply, no commands, connection kept.
    if (name.isEmpty())
        return {};
    const auto verb = verbs().constFind(name);
    if (verb == verbs().constEnd())
        return report(NotImplemented);

    switch (verb.value()) {
    case Verb::GetFreq:
        return values(QByteArray::number(state.frequency) + '\n');
    case Verb::SetFreq:
        return setFrequency(words);
    case Verb::GetMode:
        return getMode(state);
    case Verb::SetMode:
        return setMode(words, state);
    case Verb::GetPtt:
        // Any nonzero TX value reads as 1.
        return values(QByteArray::number(state.tx != 0 ? 1 : 0) + '\n');
    case Verb::SetPtt:
        return setPtt(words);
    case Verb::GetVfo:
        return values("VFOA\n");
    case Verb::SetVfo:
        // Only names accepted by isOurVfo() pass; choosing a VFO changes nothing.
        return report(!words.isEmpty() && isOurVfo(words.at(0)) ? Ok : InvalidArgument);
    case Verb::GetSplitVfo:
        return values("0\nVFOA\n");
    case Verb::SetSplitVfo:
        return setSplit(words);
    case Verb::GetLevel:
        return getLevel(words, state);
    case Verb::SetLevel:
        return setLevel(words);
    case Verb::CheckVfo:
    case Verb::GetLockMode:
        // Both are answered 0; for \chk_vfo that tells the client not to put a VFO name in each
        // command.
        return values("0\n");
    case Verb::GetPowerStat:
        return values("1\n");
    case Verb::DumpState:
        return values(dumpState());
    case Verb::Quit:
        // As Hamlib's own server: the client waits for this before it closes.
        return { "RPRT 0\n", {}, true, std::nullopt, {} };
    }
    // Reached only by a Verb value that has no case above.
    return report(NotImplemented);
}

QByteArray RigctlProtocol::dumpState()
{
    // Every mode the server takes, used in both frequency ranges and the tuning steps.
    const QByteArray modes = hex(HamlibModes);
    // Range line: 0 Hz to MaxFrequency in all modes, -1 -1 for low and high power, VFO A, no
    // antenna; the seven zeros of rangeEnd close each range list.
    const QByteArray range
        = "0.000000 " + QByteArray::number(MaxFrequency) + ".000000 " + modes + " -1 -1 " + hex(HamlibVfoA) + " 0x0\n";
    const QByteArray rangeEnd = "0 0 0 0 0 0 0\n";
    QByteArray block;
    // The lines are read by position, so their order must stay as it is.
    block += "0\n"; // protocol version
    block += QByteArray::number(HamlibModelNetRigctl) + '\n';
    block += "0\n"; // ITU region
    block += range + rangeEnd; // receive
    block += range + rangeEnd; // transmit
    block += modes + " 1\n0 0\n"; // tuning steps: 1 Hz in every mode
    // The usual filter widths: the default edges 300 and 3000 Hz.
    block += hex(HamlibUsb | HamlibLsb | HamlibPktUsb | HamlibPktLsb) + " 2700\n";
    block += hex(HamlibCw | HamlibCwr) + " 300\n";
    block += hex(HamlibAm | HamlibFm | HamlibDsb | HamlibPktAm | HamlibPktFm) + " 6000\n";
    block += "0 0\n";
    block += "0\n0\n0\n0\n"; // no RIT, XIT, IF shift or announcements
    block += "0\n0\n"; // no preamplifier or attenuator steps
    block += "0x0\n0x0\n"; // functions read and set
    // Matches getLevel(), which reads both, and setLevel(), which sets only the microphone gain.
    block += hex(HamlibLevelStrength | HamlibLevelMicGain) + '\n' + hex(HamlibLevelMicGain) + '\n'; // levels read, set
    block += "0x0\n0x0\n"; // parameters read and set
    return block;
}

// Six modes have names; any other value gives nullptr.
const char* RigctlProtocol::modeName(int mode)
{
    switch (mode) {
    case Lsb:
        return "LSB";
    case Usb:
        return "USB";
    case Dsb:
        return "DSB";
    case Cw:
        return "CW";
    case Fm:
        return "FM";
    case Am:
        return "AM";
    default:
        return nullptr;
    }
}

int RigctlProtocol::passband(int mode, int filterLow, int filterHigh)
{
    // The width of the very edges the controller sends with the mode.
    const std::optional<Passband> band = passbandOf(mode, filterLow, filterHigh);
    // 0 when passbandOf() finds no passband for these edges.
    return band ? band->width() : 0;
}

// after is the state once the request's commands were routed; its modeMemory still comes from
// before the request.
RigctlProtocol::ModeMemory RigctlProtocol::remember(const ModeRequest& request, const RigState& after)
{
    ModeMemory memory;
    memory.mode = after.mode;
    memory.filterLow = after.filterLow;
    memory.filterHigh = after.filterHigh;
    // Data is kept only where the resulting mode has a data name, so a data request that left the
    // radio in CW is remembered as plain CW.
    memory.data = request.data && dataModeName(after.mode) != nullptr;
    // A width that was asked for is kept as asked: "M AM 2700" stores 2700 whatever edges the
    // radio reached.
    if (request.passband > 0)
        memory.passband = request.passband;
    else if (after.modeMemory && stillHolds(*after.modeMemory, after))
        // "Keep the width": the one set before, while the filter is unchanged.
        memory.passband = after.modeMemory->passband;
    else
        memory.passband = passband(after.mode, after.filterLow, after.filterHigh);
    return memory;
}
