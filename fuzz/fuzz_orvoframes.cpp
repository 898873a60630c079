// The native server's byte stream, as the back-end handles it: reads go into
// the frame reader, every frame into the answer parser, audio through the
// A-law decoder. Checks the bounds the back-end relies on.

#include "streamchunks.h"
#include "wire/alaw.h"
#include "wire/orvoanswerparser.h"
#include "wire/orvoframereader.h"

#include <algorithm>

namespace {

// A static initializer runs the table loop on the first input only, since every later input would
// get the same 256 results.
void checkAlaw()
{
    // The whole table once per process: symmetric, bounded, never zero.
    static const bool checked = [] {
        for (int byte = 0; byte < 256; ++byte) {
            const int sample = alawDecode(static_cast<uint8_t>(byte));
            fuzzCheck(sample == -alawDecode(static_cast<uint8_t>(byte ^ 0x80)));
            fuzzCheck(sample != 0 && sample >= -32256 && sample <= 32256);
        }
        return true;
    }();
    (void)checked;
}

void handleAnswer(OrvoAnswerParser& parser)
{
    // message is the answer the parser read last; the audio and spectrum events are checked
    // against its fields.
    const auto& message = parser.answer();
    OrvoAnswerParser::Event report;
    while (parser.next(report)) {
        switch (report.kind) {
        case OrvoAnswerParser::EventKind::Audio: {
            // Audio is capped at MaxAudioSamples A-law bytes, and each byte becomes one 16-bit
            // little-endian sample, so 160 bytes within the cap give 320 bytes of PCM.
            const size_t samples = std::min<size_t>(message.rxdata().size(), OrvoAnswerParser::MaxAudioSamples);
            fuzzCheck(report.data.size() == static_cast<int>(2 * samples));
            const auto* alaw = reinterpret_cast<const uint8_t*>(message.rxdata().data());
            const auto* pcm = reinterpret_cast<const uint8_t*>(report.data.constData());
            for (size_t i = 0; i < samples; ++i)
                fuzzCheck(static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8) == alawDecode(alaw[i]));
            break;
        }
        case OrvoAnswerParser::EventKind::Spectrum:
            fuzzCheck(report.data.size() == static_cast<int>(message.fftdata().size()));
            break;
        case OrvoAnswerParser::EventKind::Rssi:
            fuzzCheck(report.value >= OrvoAnswerParser::MinRssi && report.value <= OrvoAnswerParser::MaxRssi);
            break;
        case OrvoAnswerParser::EventKind::Preamp:
        case OrvoAnswerParser::EventKind::Version:
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkAlaw();
    // Both objects persist across inputs; reset() drops whatever the previous input left in the
    // reader.
    static OrvoFrameReader reader;
    static OrvoAnswerParser parser;
    reader.reset();

    StreamChunks reads(data, size);
    const char* chunk = nullptr;
    int chunkSize = 0;
    while (reads.next(chunk, chunkSize)) {
        while (chunkSize > 0) {
            // feed may take only part of a chunk when its buffer is full, so the loop drains
            // frames and then offers the rest.
            const int taken = reader.feed(chunk, chunkSize);
            fuzzCheck(taken >= 0 && taken <= chunkSize);
            fuzzCheck(reader.held() <= OrvoFrameReader::BufferSize);
            chunk += taken;
            chunkSize -= taken;

            OrvoFrameReader::Event event;
            while (reader.next(event)) {
                // Every event that is not a frame carries a message text and leaves the reader
                // empty.
                if (event.kind != OrvoFrameReader::EventKind::Frame) {
                    fuzzCheck(OrvoFrameReader::message(event.kind) != nullptr);
                    fuzzCheck(reader.held() == 0);
                    continue;
                }
                fuzzCheck(event.size >= 0 && event.size <= OrvoFrameReader::MaxPayload);
                // After a rejected payload, the reader is cleared and no further events are taken
                // from this chunk; the remaining bytes go into the emptied reader.
                if (!parser.parse(event.payload, event.size)) {
                    reader.reset();
                    break;
                }
                handleAnswer(parser);
            }
            // Between reads only an incomplete frame's bytes may stay behind.
            fuzzCheck(reader.held() <= OrvoFrameReader::MaxHeld);
            // Either bytes were taken or the reader has room again, so the loop over one chunk
            // always makes progress.
            fuzzCheck(taken > 0 || reader.room() > 0);
        }
    }
    return 0;
}
