#pragma once

// One connection of the rig-control server as bytes in, answers and commands
// out, with no socket. Programs drive the radio through the network protocol
// of Hamlib's rigctld (Hamlib's "NET rigctl" model): one command per line in
// a short or a long form, values answered one per line, set commands answered
// "RPRT 0" or "RPRT -n" with Hamlib's error number. For example:
//
//   "F 14074000.000000\n"  ->  "RPRT 0\n"       (RX_FREQ and TX_FREQ 14074000)
//   "\\get_mode\n"          ->  "USB\n2700\n"
//   "M CW 500\n"           ->  "RPRT 0\n"       (MODE 3, FILTER_RX_LO 500)
//   "M PKTUSB -1\n"        ->  "RPRT 0\n"       (MODE 1; "m" then reads PKTUSB)
//   "L MICGAIN 0.5\n"      ->  "RPRT 0\n"       (MIC 128)
//   "T 1\n"                ->  "RPRT 0\n"       (TX 1), or "RPRT -11\n" when
//                                               the radio refuses to key
//   "x\n"                  ->  "RPRT -4\n"      (not implemented)
//   "q\n"                  ->  "RPRT 0\n"       (then the connection closes)
//
// The filter edges have steps and limits, so the width a program sets cannot
// always be held by them (AM 2700 needs a high edge of 1350, below the
// lowest). What a program set with "M" is therefore remembered with the
// filter it led to: while the radio keeps that mode and filter, "m" reads
// back the very name and width that were set.

#include <QByteArray>
#include <QList>
#include <optional>

class RigctlProtocol {
public:
    // Hamlib's error numbers (answered negated).
    enum Error : int {
        Ok = 0,
        InvalidArgument = 1,
        NotImplemented = 4,
        NotAvailable = 11,
    };

    // A line longer than this (without its line feed) ends the connection.
    static constexpr int MaxLineLength = 1024;
    // Hamlib's signal strength is in dB relative to S9, which is -73 dBm.
    static constexpr int S9Dbm = -73;

    // The last mode setting of a program, with the mode and filter edges the
    // radio had once it was carried out.
    struct ModeMemory {
        int mode = 0;
        int filterLow = 0;
        int filterHigh = 0;
        int passband = 0;
        bool data = false;
    };

    // What the answers are made of: the stored values, the last signal
    // strength report (none before the first) and the last mode setting.
    struct RigState {
        int frequency = 0;
        int mode = 0;
        int filterLow = 0;
        int filterHigh = 0;
        int tx = 0;
        int mic = 0;
        std::optional<int> rssi;
        std::optional<ModeMemory> modeMemory;
    };

    // A mode setting as a program asked for it: the passband in Hz (0 or
    // less: the radio's width stays) and whether a data mode was named.
    struct ModeRequest {
        int passband = 0;
        bool data = false;
    };

    struct Command {
        int id;
        int par;
        bool operator==(const Command& other) const { return id == other.id && par == other.par; }
    };

    struct Result {
        QByteArray reply;
        // To be routed in this order before the next line is handled.
        QList<Command> commands;
        bool closeConnection = false;
        // Set when the line set the mode; see remember().
        std::optional<ModeRequest> modeRequest;
        // Why a line that asked for a change was refused, for the log; empty
        // otherwise (a command the radio does not have is no problem).
        QByteArray problem;
    };

    // Buffers received bytes. Returns false when the unfinished line has
    // grown beyond MaxLineLength; the connection should then be closed.
    bool feed(const QByteArray& bytes);
    // Takes the next complete line (without line feed or carriage return).
    bool nextLine(QByteArray* line);

    // Answers one line. Blank lines get no answer.
    static Result handle(const QByteArray& line, const RigState& state);

    // Whether the line's commands key the transmitter: its answer stands only
    // if the transmitter is keyed once they have been routed, otherwise the
    // radio refused and the answer is refusedKeying().
    static bool keys(const Result& result);
    static QByteArray refusedKeying();

    // The microphone gain: Hamlib's 0.0 to 1.0 and the MIC value 0 to 255.
    static constexpr int MicMaximum = 255;

    // The block Hamlib's NET rigctl reads when it opens a connection
    // (protocol 0): ranges, modes, filters, and which levels can be read.
    static QByteArray dumpState();

    // Name of a mode value as Hamlib spells it; nullptr where Hamlib has none.
    static const char* modeName(int mode);
    // Width of the receive filter that a mode and filter edges give.
    static int passband(int mode, int filterLow, int filterHigh);
    // What "m" reports from now on, once a mode request has been routed and
    // the radio is in state after (whose modeMemory is the one from before).
    static ModeMemory remember(const ModeRequest& request, const RigState& after);

private:
    QByteArray buffer;
};
