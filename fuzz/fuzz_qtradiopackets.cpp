// A QtRadio server's byte stream, as the back-end handles it: reads go into
// the packet reader, spectrum packets are passed on, audio goes through the
// A-law decoder. Checks that the buffer never holds more than one packet.

#include "alaw.h"
#include "qtradiopacketreader.h"
#include "streamchunks.h"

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
                break;
            case QtRadioPacketReader::EventKind::Audio: {
                fuzzCheck(packet.size >= 0 && packet.size <= 65535 && packet.payload != nullptr);
                const QByteArray pcm = alawDecodeToPcm(packet.payload, packet.size);
                fuzzCheck(pcm.size() == 2 * packet.size);
                break;
            }
            case QtRadioPacketReader::EventKind::UnknownType:
                fuzzCheck(reader.held() == 0);
                break;
            }
        }
        fuzzCheck(reader.held() < LargestPacket);
    }
    return 0;
}
