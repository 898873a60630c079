// One rig-control connection as the server handles it: reads go into the
// line buffer, every complete line is answered from the radio's state, and
// the commands of each answer are carried out on a state store before the
// next line, so set commands are read back by the lines after them.
//
// Input: one byte for the signal strength (0: no report yet, n: n - 200 dBm),
// then the read size and the stream as StreamChunks takes them.
//
// Checks: the buffer refuses exactly the streams with a line longer than the
// limit and otherwise holds no more than one such line; the lines taken are
// the stream's lines, whatever the read size; every non-blank line gets an
// answer of whole printable lines, an error as one "RPRT -n" line with none
// of the line's commands; what "F" and "M" set is what "f" and "m" read back.

#include "core/commands.h"
#include "core/commandstatestore.h"
#include "core/radiolimits.h"
#include "remote/rigctlprotocol.h"
#include "streamchunks.h"

#include <cmath>

namespace {

using Protocol = RigctlProtocol;

struct Radio {
    CommandStateStore store { nullptr, StateCommandCount };
    std::optional<int> rssi;
    std::optional<Protocol::ModeMemory> modeMemory;

    Protocol::RigState state() const
    {
        Protocol::RigState state;
        state.frequency = store.get(RX_FREQ);
        state.mode = store.get(MODE);
        state.filterLow = store.get(FILTER_RX_LO);
        state.filterHigh = store.get(FILTER_RX_HI);
        state.tx = store.get(TX);
        state.mic = store.get(MIC);
        state.rssi = rssi;
        state.modeMemory = modeMemory;
        return state;
    }
};

bool isPrintableLines(const QByteArray& reply)
{
    if (!reply.endsWith('\n'))
        return false;
    for (const char c : reply) {
        if (c != '\n' && (c < ' ' || c > '~'))
            return false;
    }
    return true;
}

bool isKnownError(int error)
{
    return error == Protocol::InvalidArgument || error == Protocol::NotImplemented || error == Protocol::NotAvailable;
}

void checkReportShape(const Protocol::Result& result)
{
    if (!result.reply.startsWith("RPRT "))
        return;
    // A report is one line; only "RPRT 0" carries commands or ends the connection.
    fuzzCheck(result.reply.count('\n') == 1);
    bool ok = false;
    const int code = result.reply.mid(5).trimmed().toInt(&ok);
    fuzzCheck(ok && (code == 0 || isKnownError(-code)));
    if (code != 0)
        fuzzCheck(result.commands.isEmpty() && !result.closeConnection && !result.modeRequest);
}

// A refusal explains itself in one bounded log line; nothing else does.
void checkProblem(const Protocol::Result& result)
{
    if (result.problem.isEmpty())
        return;
    fuzzCheck(result.reply.startsWith("RPRT -") && result.problem.size() <= 200);
    for (const char c : result.problem)
        fuzzCheck(c >= 0x20 && c < 0x7f);
}

void checkCommand(const Protocol::Command& command)
{
    switch (command.id) {
    case RX_FREQ:
    case TX_FREQ:
        fuzzCheck(command.par >= 0 && command.par <= MaxFrequency);
        break;
    case TX:
        fuzzCheck(command.par == 0 || command.par == 1);
        break;
    case MODE:
        fuzzCheck(Protocol::modeName(command.par) != nullptr);
        break;
    case MIC:
        fuzzCheck(command.par >= 0 && command.par <= Protocol::MicMaximum);
        break;
    case FILTER_RX_LO:
    case FILTER_RX_HI:
        break;
    default:
        fuzzCheck(false);
    }
}

// After "F hz" was carried out, "f" reads hz to the nearest hertz.
void checkFrequencyReadBack(const Radio& radio, const QByteArray& line)
{
    const double asked = line.simplified().split(' ').value(1).toDouble();
    bool ok = false;
    const double read = Protocol::handle("f", radio.state()).reply.trimmed().toDouble(&ok);
    fuzzCheck(ok && std::fabs(read - asked) <= 0.5);
}

// After "L MICGAIN level" was carried out, "l MICGAIN" reads the level to
// within half a step of the 256 MIC values.
void checkMicReadBack(const Radio& radio, const QByteArray& line)
{
    const double asked = line.simplified().split(' ').value(2).toDouble();
    bool ok = false;
    const double read = Protocol::handle("l MICGAIN", radio.state()).reply.trimmed().toDouble(&ok);
    fuzzCheck(ok && std::fabs(read - asked) <= 0.5 / Protocol::MicMaximum + 1e-6);
}

// After "M name width" was carried out, "m" reads a name that sets the same
// mode (data or not), and the width itself when one was given.
void checkModeReadBack(const Radio& radio, const Protocol::Result& set)
{
    const QList<QByteArray> read = Protocol::handle("m", radio.state()).reply.split('\n');
    fuzzCheck(read.size() == 3 && read.at(2).isEmpty());
    const Protocol::Result again = Protocol::handle("M " + read.at(0) + " -1", radio.state());
    fuzzCheck(again.reply == "RPRT 0\n" && !again.commands.isEmpty() && !set.commands.isEmpty());
    fuzzCheck(again.commands.first() == set.commands.first());
    fuzzCheck(again.modeRequest && again.modeRequest->data == set.modeRequest->data);
    if (set.modeRequest->passband > 0)
        fuzzCheck(read.at(1) == QByteArray::number(set.modeRequest->passband));
}

// Answers one line and carries out its commands as the server does.
// Returns false when the connection ends.
bool answer(Radio& radio, const QByteArray& line)
{
    static const int longestReply = Protocol::dumpState().size();
    const Protocol::Result result = Protocol::handle(line, radio.state());
    if (line.trimmed().isEmpty()) {
        fuzzCheck(
            result.reply.isEmpty() && result.commands.isEmpty() && !result.closeConnection && result.problem.isEmpty());
        return true;
    }
    fuzzCheck(isPrintableLines(result.reply));
    fuzzCheck(result.reply.size() <= longestReply);
    checkReportShape(result);
    checkProblem(result);
    for (const Protocol::Command& command : result.commands) {
        checkCommand(command);
        radio.store.set(command.id, command.par);
    }
    if (result.modeRequest)
        radio.modeMemory = Protocol::remember(*result.modeRequest, radio.state());

    if (result.reply == "RPRT 0\n" && !result.commands.isEmpty()) {
        if (result.commands.first().id == RX_FREQ)
            checkFrequencyReadBack(radio, line);
        else if (result.commands.first().id == MIC)
            checkMicReadBack(radio, line);
        else if (result.modeRequest)
            checkModeReadBack(radio, result);
    }
    return !result.closeConnection;
}

// Whether a stream holds a line, finished or not, longer than the limit.
bool hasOverlongLine(const QByteArray& stream)
{
    for (int start = 0; start <= stream.size();) {
        int end = stream.indexOf('\n', start);
        if (end < 0)
            end = stream.size();
        if (end - start > Protocol::MaxLineLength)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Radio radio;
    if (data[0] != 0)
        radio.rssi = int(data[0]) - 200;

    Protocol protocol;
    // What was read and not yet taken as a line: the stream as the buffer
    // should hold it.
    QByteArray pending;
    StreamChunks reads(data + 1, size - 1);
    const char* chunk = nullptr;
    int chunkSize = 0;
    while (reads.next(chunk, chunkSize)) {
        pending.append(chunk, chunkSize);
        const bool accepted = protocol.feed(QByteArray::fromRawData(chunk, chunkSize));
        fuzzCheck(accepted == !hasOverlongLine(pending));
        if (!accepted)
            return 0;

        QByteArray line;
        while (protocol.nextLine(&line)) {
            const int end = pending.indexOf('\n');
            fuzzCheck(end >= 0);
            const int length = end > 0 && pending.at(end - 1) == '\r' ? end - 1 : end;
            fuzzCheck(line == QByteArray::fromRawData(pending.constData(), length));
            pending.remove(0, end + 1);
            if (!answer(radio, line))
                return 0;
        }
        // All complete lines are taken; what stays is one unfinished line.
        fuzzCheck(!pending.contains('\n') && pending.size() <= Protocol::MaxLineLength);
    }
    return 0;
}
