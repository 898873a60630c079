// The decoders' standard output: every line read for every mode, as the
// service reads it, then the label and the UDP message built from it.

#include "decode/decodemessage.h"
#include "decode/decodeparser.h"
#include "streamchunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const QByteArray& line : output.split('\n')) {
        for (const DecodeMode mode : { DecodeMode::Ft8, DecodeMode::Ft4, DecodeMode::Wspr }) {
            const std::optional<Decode> d = DecodeParser::parse(mode, line);
            if (!d)
                continue;
            fuzzCheck(d->utc.isValid());
            fuzzCheck(d->offsetHz >= 0 && d->offsetHz <= 6000);
            fuzzCheck(!d->message.isEmpty() && d->message.size() <= 64);
            fuzzCheck(DecodeParser::shortLabel(*d).size() <= 13);
            fuzzCheck(!DecodeMessage::encode("ORVO", *d).isEmpty());
        }
    }
    return 0;
}
