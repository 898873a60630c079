#pragma once

#include <QString>
#include <memory>

class Station;

// One --audio-station argument: "<dial Hz>,<file.wav>[,<power dBm>[,usb|lsb]]",
// for example "14074000,ft8.wav,-50,usb" (the path holds no comma).
struct AudioStationOption {
    double dialHz = 0;
    QString path;
    double powerDbm = -73; // S9
    bool upperSideband = true;

    // False with error set when text is not such an argument.
    static bool parse(const QString& text, AudioStationOption& out, QString& error);

    // The station playing the file, looped over its own length or, on a band
    // that runs on UTC, over whole 15 s slots; null with error set when the
    // file cannot be read.
    std::unique_ptr<Station> makeStation(bool utcClock, QString& error) const;
};
