/*
 * Keeps each answer as an optional, so that nothing said stays apart from a no. refusal() turns
 * keying down only for an explicit answer. awaitingAnswer() counts out q-cantx questions until the
 * newest is answered or waitEnded() gives it up.
 */
#include "sdr/transmitrights.h"

// Assigning a fresh object also clears cantxUnanswered, so the server on a new connection is
// waited for again.
void TransmitRights::reset()
{
    *this = TransmitRights();
}

void TransmitRights::answered(const QtRadioAnswer& answer)
{
    switch (answer.kind) {
    case QtRadioAnswer::Kind::Server:
        policy = answer.policy;
        break;
    case QtRadioAnswer::Kind::Role:
        master = answer.master;
        break;
    case QtRadioAnswer::Kind::CanTransmit:
        // With two questions out, the first answer only brings the count to 1; the second reaches
        // 0 and sets canTransmit. An answer with none out stays at 0 and is taken.
        if (cantxOutstanding > 0)
            --cantxOutstanding;
        if (cantxOutstanding == 0) {
            canTransmit = answer.canTransmit;
            askedAtMs.reset();
        }
        break;
    case QtRadioAnswer::Kind::NotAQuestion:
    case QtRadioAnswer::Kind::Malformed:
        break;
    }
}

void TransmitRights::canTransmitAsked(qint64 nowMs)
{
    // The answer to an earlier question speaks of an earlier frequency.
    canTransmit.reset();
    ++cantxOutstanding;
    askedAtMs = nowMs;
}

void TransmitRights::waitEnded()
{
    // With no question out, the server is not marked as one that leaves questions unanswered.
    if (!askedAtMs)
        return;
    askedAtMs.reset();
    cantxOutstanding = 0;
    cantxUnanswered = true;
}

QString TransmitRights::refusal(bool credentialsSet) const
{
    if (policy == QtRadioAnswer::Policy::Nobody)
        return QStringLiteral("transmit refused: server allows no transmitting");
    // Comparing an optional with false refuses only on an explicit no; an unknown role passes.
    if (master == false)
        return QStringLiteral("transmit refused: this client is the receiver's slave (another client came first)");
    if (policy == QtRadioAnswer::Policy::WithPassword && !credentialsSet)
        return QStringLiteral("transmit refused: server needs QtRadio/txUser and QtRadio/txPassword");
    if (canTransmit == false)
        return QStringLiteral("transmit refused: server does not let this user transmit here (frequency or mode)");
    return QString();
}

bool TransmitRights::awaitingAnswer(qint64 nowMs) const
{
    // A server that never answered "q-server" does not answer questions.
    return policy && askedAtMs && !cantxUnanswered && nowMs - *askedAtMs < AnswerWaitMs;
}
