#pragma once

// The text of a QtRadio server's answer packet, read as the answer to one of
// the three questions a client asks about transmitting:
//   "q-server:<name> Y"  transmitting is for everybody (P: with user and
//                        password, N: not at all); the name may hold blanks
//   "q-master:master"    this client is the receiver's master ("slave": a
//                        later client, which may not transmit)
//   "q-cantx:Y"          this user may transmit on the current frequency and
//                        mode ("N": may not)
// Any other text (such as the hardware's "OK") is no such answer. A text
// that starts as one of them but does not end as one is malformed.
//
// Pure code: bytes in, one answer out.

#include <QByteArray>

class QtRadioAnswer {
public:
    enum class Kind { NotAQuestion, Server, Role, CanTransmit, Malformed };
    enum class Policy { Everybody, WithPassword, Nobody };

    Kind kind = Kind::NotAQuestion;
    // Server: the server's name as it gave it (raw bytes).
    QByteArray serverName;
    Policy policy = Policy::Everybody;
    // Role: true for master, false for slave.
    bool master = true;
    // CanTransmit.
    bool canTransmit = true;

    static QtRadioAnswer parse(const char* text, int size);

    // The questions, as command texts.
    static QByteArray serverQuestion() { return "q-server"; }
    static QByteArray roleQuestion() { return "q-master"; }
    static QByteArray canTransmitQuestion(const QByteArray& user) { return "q-cantx#" + user; }
};
