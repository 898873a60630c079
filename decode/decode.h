#pragma once

#include <QMetaType>
#include <QString>
#include <QTime>

// The digital modes the decoders read, each with its slot on the UTC clock.
enum class DecodeMode { Ft8, Ft4, Wspr };

// One message a decoder found in one slot.
struct Decode {
    DecodeMode mode = DecodeMode::Ft8;
    // The slot's start as the decoder reports it (FT8/FT4 to the second,
    // WSPR to the minute).
    QTime utc;
    int snr = 0;
    // Seconds the signal started after the slot's start.
    double dt = 0;
    // Audio frequency in the received passband, Hz.
    int offsetHz = 0;
    // Hz per minute; WSPR only.
    int drift = 0;
    QString message;
    // Filled in by the service from the dial frequency and the mode.
    qint64 rfHz = 0;
    // The slot's start, milliseconds since the epoch (UTC).
    qint64 slotStartMs = 0;
};

Q_DECLARE_METATYPE(Decode)
Q_DECLARE_METATYPE(DecodeMode)
