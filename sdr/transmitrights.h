#pragma once

// What a QtRadio server said about transmitting, and the refusal that
// follows from it. The back-end asks "q-server" and "q-master" at connect
// and "q-cantx#<user>" at connect and after every change of frequency or
// mode (that user's rules depend on both), and hands every answer here.
//
// Keying is refused when the server allows nobody to transmit, when this
// client is a slave (a receiver's later client), when the server wants user
// and password and none are set, or when the last "q-cantx" said no. A
// question without an answer refuses nothing: a server that does not answer
// is treated as one that lets everybody transmit. While the newest "q-cantx"
// is unanswered for less than AnswerWaitMs, keying waits for its answer, if
// the server answered "q-server" (one that does not answer questions is not
// waited for).
//
// Pure code: answers and times (ms, monotonic) in, decisions out.

#include "wire/qtradioanswer.h"

#include <QString>
#include <optional>

class TransmitRights {
public:
    static constexpr int AnswerWaitMs = 300;

    // A new connection: nothing is known.
    void reset();
    void answered(const QtRadioAnswer& answer);
    void canTransmitAsked(qint64 nowMs);
    // The wait for the newest "q-cantx" ended without an answer.
    void waitEnded();

    // Why keying must be refused now (with or without user and password
    // set); empty when it may go ahead as far as is known.
    QString refusal(bool credentialsSet) const;
    // Whether keying should wait for the newest "q-cantx" answer.
    bool awaitingAnswer(qint64 nowMs) const;
    // The server checks a password it never confirms.
    bool passwordUnconfirmed() const { return policy == QtRadioAnswer::Policy::WithPassword; }
    bool serverAnswered() const { return policy.has_value(); }
    // When the newest unanswered "q-cantx" was asked.
    std::optional<qint64> askedAt() const { return askedAtMs; }

private:
    std::optional<QtRadioAnswer::Policy> policy;
    std::optional<bool> master;
    std::optional<bool> canTransmit;
    // The newest unanswered "q-cantx", and how many are out: only the
    // answer to the newest speaks of the current frequency and mode.
    std::optional<qint64> askedAtMs;
    int cantxOutstanding = 0;
    // A server that let one "q-cantx" go unanswered is not waited for again.
    bool cantxUnanswered = false;
};
