#pragma once

// Turns the payload of one native answer frame into what the back-end
// reports, in a fixed order: decoded audio, the spectrum frame, the signal
// strength, the server's gain, the version text. Fields the client does not
// read (command, txDataAck, fftRate) give nothing.
//
// The answer message is kept and reused from frame to frame; the only
// allocations are the event payloads themselves (created on next()).

#include "wire/orvogui.pb.h"

#include <QByteArray>

class OrvoAnswerParser {
public:
    // Audio decoded from one answer is capped at this many samples.
    static constexpr int MaxAudioSamples = 16384;
    // Signal strength is clamped to this range before truncation to whole dBm,
    // so that a NaN or huge value from a server cannot overflow the conversion.
    static constexpr double MinRssi = -200.0;
    static constexpr double MaxRssi = 200.0;
    static constexpr const char* ParseErrorMessage = "parse error";
    // A refusal's reason goes to the status line: one short line.
    static constexpr int MaxReasonBytes = 160;

    enum class EventKind {
        Audio, // data: signed 16-bit little-endian samples
        Spectrum, // data: one unsigned byte per bin, as sent
        Rssi, // value: whole dBm
        Preamp, // value: dB
        Version, // data: the server's version text
        TransmitRefused, // data: the server's reason, UTF-8, at most MaxReasonBytes
    };

    struct Event {
        EventKind kind = EventKind::Audio;
        QByteArray data;
        int value = 0;
    };

    // Parses one payload; false when it is not a valid answer (nothing to take).
    bool parse(const char* payload, int size);

    // The next report of the last parsed answer; false when there is none left.
    bool next(Event& event);

    const ORVOGuiProto::ORVOGuiMessageAnswer& answer() const { return message; }

    // Truncates toward zero after clamping to MinRssi..MaxRssi (NaN gives MinRssi).
    static int rssiToDbm(double rssi);

private:
    static QByteArray reason(const std::string& text);

    enum Step { AudioStep, SpectrumStep, RssiStep, PreampStep, VersionStep, RefusedStep, Done };

    ORVOGuiProto::ORVOGuiMessageAnswer message;
    int step = Done;
};
