// A QtRadio server's byte stream, as the back-end handles it: reads go into
// the packet reader, spectrum packets are re-centred by their LO offset,
// audio goes through the A-law decoder, answers are read as answers to the
// transmit questions. Checks that the buffer never holds more than one
// packet.

#include "streamchunks.h"
#include "wire/alaw.h"
#include "wire/qtradioanswer.h"
#include "wire/qtradiopacketreader.h"
#include "wire/qtradiospectrum.h"

namespace {
constexpr int LargestPacket = QtRadioPacketReader::SpectrumHeaderSize + 65535;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QtRadioPacketReader reader;
    reader.reset();

    StreamChunks reads(data, size);
    const char* chunk = nullptr;
    int chunkSize = 0;
    while (reads.next(chunk, chunkSize)) {
        reader.feed(chunk, chunkSize);
        QtRadioPacketReader::Event packet;
        while (reader.next(packet)) {
            switch (packet.kind) {
            case QtRadioPacketReader::EventKind::Spectrum:
                fuzzCheck(packet.size >= 0 && packet.size <= 65535 && packet.payload != nullptr);
                fuzzCheck(packet.rssi >= -32768 && packet.rssi <= 32767);
                fuzzCheck(packet.loOffset >= -32768 && packet.loOffset <= 32767);
                fuzzCheck(
                    QtRadioSpectrum::recentred(packet.payload, packet.size, packet.loOffset, packet.sampleRate).size()
                    == packet.size);
                break;
            case QtRadioPacketReader::EventKind::Audio: {
                fuzzCheck(packet.size >= 0 && packet.size <= 65535 && packet.payload != nullptr);
                const QByteArray pcm = alawDecodeToPcm(packet.payload, packet.size);
                fuzzCheck(pcm.size() == 2 * packet.size);
                break;
            }
            case QtRadioPacketReader::EventKind::Answer: {
                fuzzCheck(packet.size >= 0 && packet.size <= 99 && packet.payload != nullptr);
                const QtRadioAnswer answer = QtRadioAnswer::parse(packet.payload, packet.size);
                fuzzCheck(answer.serverName.size() < packet.size || answer.serverName.isEmpty());
                break;
            }
            case QtRadioPacketReader::EventKind::UnknownType:
            case QtRadioPacketReader::EventKind::MalformedAnswer:
                fuzzCheck(reader.held() == 0 && packet.size > 0);
                break;
            }
        }
        fuzzCheck(reader.held() < LargestPacket);
    }
    return 0;
}
