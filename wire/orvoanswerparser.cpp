/*
 * Turns one answer payload into a run of events. parse() fills the reused message and points step
 * at AudioStep. Each next() advances step through the fixed order, returning one event for the
 * first present field and skipping absent ones. A failed parse sets step to Done, so next() yields
 * nothing until a later parse() succeeds.
 */
#include "wire/orvoanswerparser.h"

#include "wire/alaw.h"

#include <algorithm>
#include <cmath>

bool OrvoAnswerParser::parse(const char* payload, int size)
{
    // A negative size is rejected before parsing, and the message is cleared so answer() shows no
    // partly parsed fields.
    if (size < 0 || !message.ParseFromArray(payload, size)) {
        message.Clear();
        step = Done;
        return false;
    }
    step = AudioStep;
    return true;
}

bool OrvoAnswerParser::next(Event& event)
{
    while (step != Done) {
        // The post-increment leaves step on the following field, so the next call resumes after
        // the field just reported.
        const int current = step++;
        switch (current) {
        case AudioStep:
            if (message.has_rxdata()) {
                const std::string& alaw = message.rxdata();
                // Each A-law byte becomes one 2-byte sample, so the PCM event holds at most 32768
                // bytes.
                const int count = static_cast<int>(std::min<size_t>(alaw.size(), MaxAudioSamples));
                event = { EventKind::Audio, alawDecodeToPcm(alaw.data(), count), 0 };
                return true;
            }
            break;
        case SpectrumStep:
            if (message.has_fftdata()) {
                const std::string& bins = message.fftdata();
                event = { EventKind::Spectrum, QByteArray(bins.data(), static_cast<int>(bins.size())), 0 };
                return true;
            }
            break;
        case RssiStep:
            if (message.has_rssi()) {
                event = { EventKind::Rssi, QByteArray(), rssiToDbm(message.rssi()) };
                return true;
            }
            break;
        case PreampStep:
            if (message.has_gain()) {
                event = { EventKind::Preamp, QByteArray(), message.gain() };
                return true;
            }
            break;
        case VersionStep:
            if (message.has_version()) {
                const std::string& text = message.version();
                event = { EventKind::Version, QByteArray(text.data(), static_cast<int>(text.size())), 0 };
                return true;
            }
            break;
        case RefusedStep:
            if (message.has_txrefused()) {
                event = { EventKind::TransmitRefused, reason(message.txrefused()), 0 };
                return true;
            }
            break;
        }
    }
    return false;
}

QByteArray OrvoAnswerParser::reason(const std::string& text)
{
    // One line of printable text, cut short: it is shown and logged as it is.
    QByteArray out(text.data(), static_cast<int>(std::min<size_t>(text.size(), MaxReasonBytes)));
    // Control bytes and DEL become '?', keeping the reason on one line; bytes of 0x80 and above
    // pass through unchanged.
    for (char& c : out)
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            c = '?';
    return out;
}

int OrvoAnswerParser::rssiToDbm(double rssi)
{
    // NaN is handled first because clamp would return it unchanged, and converting NaN to int is
    // undefined. A value of -73.6 gives -73, and 1e9 gives 200.
    if (std::isnan(rssi))
        return static_cast<int>(MinRssi);
    return static_cast<int>(std::clamp(rssi, MinRssi, MaxRssi));
}
