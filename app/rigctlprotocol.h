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
//   "x\n"                  ->  "RPRT -4\n"      (not implemented)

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
    // The receive range announced to clients; frequencies outside it are refused.
    static constexpr int MaxFrequency = 61440000;
    // Hamlib's signal strength is in dB relative to S9, which is -73 dBm.
    static constexpr int S9Dbm = -73;

    // What the answers are made of: the stored values and the last signal
    // strength report (none before the first).
    struct RigState {
        int frequency = 0;
        int mode = 0;
        int filterLow = 0;
        int filterHigh = 0;
        int tx = 0;
        std::optional<int> rssi;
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
    };

    // Buffers received bytes. Returns false when the unfinished line has
    // grown beyond MaxLineLength; the connection should then be closed.
    bool feed(const QByteArray& bytes);
    // Takes the next complete line (without line feed or carriage return).
    bool nextLine(QByteArray* line);

    // Answers one line. Blank lines get no answer.
    static Result handle(const QByteArray& line, const RigState& state);

    // The block Hamlib's NET rigctl reads when it opens a connection
    // (protocol 0): ranges, modes, filters, and which levels can be read.
    static QByteArray dumpState();

    // Name of a mode value as Hamlib spells it; nullptr where Hamlib has none.
    static const char* modeName(int mode);
    // Width of the receive filter that a mode and filter edges give.
    static int passband(int mode, int filterLow, int filterHigh);

private:
    QByteArray buffer;
};
