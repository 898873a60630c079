#pragma once

// A remote-control request as it arrives on UDP: a request letter and an
// optional number, for example "f 14000000" (tune), "F" (query the receive
// frequency), "t 1" (key the transmitter) or "r 1" (record what is heard;
// "r 0" stops). Only the first letter and the
// word after it count; everything else in the datagram is ignored.
// Pure code: datagram bytes in, one request out.

#include <QByteArray>
#include <QString>

class RemoteRequest {
public:
    // BadFrequency: an "f" whose word is no whole number from 1 Hz to the
    // radio's top frequency; it must leave the radio alone.
    enum Kind { Ignored, SetFrequency, QueryFrequency, Transmit, BadFrequency, Record };

    Kind kind = Ignored;
    // The word after the letter in base 10; 0 when absent or not a number.
    int argument = 0;
    // The word after the letter as it came (Latin-1), for a warning.
    QString word;

    static RemoteRequest parse(const QByteArray& datagram);

    // Answer to a frequency query: "f " and the frequency right-aligned in 12
    // characters, then a line feed, 15 bytes for any frequency below 10^12.
    static QByteArray frequencyReply(int frequency);
};
