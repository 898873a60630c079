// The receive path's byte handling: native framing and A-law expansion, each
// next to the straightforward way of doing the same and a plain memcpy of the
// same bytes, which is the floor.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <QByteArray>

#include "benchrunner.h"
#include "wire/alaw.h"
#include "wire/orvoframereader.h"

namespace {

constexpr int frameCount = 64;
constexpr int frameBytes = 4096; // header included
constexpr int payloadBytes = frameBytes - OrvoFrameReader::HeaderSize;
constexpr int alawBytes = 8000; // one second of audio at 8 kHz

std::vector<char> randomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<char> bytes(count);
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xff);
    return bytes;
}

// 64 frames of "QJ", little-endian length, payload, back to back.
const QByteArray& frameStream()
{
    static const QByteArray stream = [] {
        QByteArray s;
        const std::vector<char> payload = randomBytes(payloadBytes, 1);
        for (int f = 0; f < frameCount; ++f) {
            s.append("QJ", 2);
            s.append(static_cast<char>(payloadBytes & 0xff));
            s.append(static_cast<char>(payloadBytes >> 8));
            s.append(payload.data(), payloadBytes);
        }
        return s;
    }();
    return stream;
}

void setStreamCounters(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * frameStream().size());
}

// The stream arrives in reads of state.range(0) bytes, at most what the
// reader has room for, as the back-end reads its socket.
void framingReader(benchmark::State& state)
{
    const QByteArray& stream = frameStream();
    const int readSize = static_cast<int>(state.range(0));
    OrvoFrameReader reader;
    for (auto _ : state) {
        int frames = 0;
        for (int offset = 0; offset < stream.size();) {
            const int chunk = std::min({ readSize, reader.room(), stream.size() - offset });
            offset += reader.feed(stream.constData() + offset, chunk);
            OrvoFrameReader::Event event;
            while (reader.next(event)) {
                benchmark::DoNotOptimize(event.payload);
                ++frames;
            }
        }
        if (frames != frameCount)
            state.SkipWithError("frames lost");
    }
    setStreamCounters(state);
}

// Append each read to a QByteArray, cut every complete frame off its front.
void framingQByteArray(benchmark::State& state)
{
    const QByteArray& stream = frameStream();
    const int readSize = static_cast<int>(state.range(0));
    QByteArray buffer;
    for (auto _ : state) {
        int frames = 0;
        for (int offset = 0; offset < stream.size();) {
            const int chunk = std::min(readSize, stream.size() - offset);
            buffer.append(stream.constData() + offset, chunk);
            offset += chunk;
            while (buffer.size() >= OrvoFrameReader::HeaderSize) {
                const auto* header = reinterpret_cast<const uint8_t*>(buffer.constData());
                const int length = header[2] | (header[3] << 8);
                if (buffer.size() < OrvoFrameReader::HeaderSize + length)
                    break;
                const QByteArray payload = buffer.mid(OrvoFrameReader::HeaderSize, length);
                buffer.remove(0, OrvoFrameReader::HeaderSize + length);
                benchmark::DoNotOptimize(payload.constData());
                ++frames;
            }
        }
        if (frames != frameCount)
            state.SkipWithError("frames lost");
    }
    setStreamCounters(state);
}

void framingMemcpy(benchmark::State& state)
{
    const QByteArray& stream = frameStream();
    std::vector<char> copy(static_cast<size_t>(stream.size()));
    for (auto _ : state) {
        std::memcpy(copy.data(), stream.constData(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    setStreamCounters(state);
}

// Reads of 64 KiB (the back-end's read size, a backlog of frames) and of
// 4 KiB (about one frame per read, steady streaming).
BENCHMARK(framingReader)->Arg(65536)->Arg(4096);
BENCHMARK(framingQByteArray)->Arg(65536)->Arg(4096);
BENCHMARK(framingMemcpy);

const std::vector<uint8_t>& alawInput()
{
    static const std::vector<uint8_t> input = [] {
        const std::vector<char> bytes = randomBytes(alawBytes, 2);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    return input;
}

void setSampleCounters(benchmark::State& state)
{
    state.counters["per_sample"]
        = benchmark::Counter(alawBytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void alawTable(benchmark::State& state)
{
    const std::vector<uint8_t>& in = alawInput();
    std::vector<uint8_t> out(2 * alawBytes);
    for (auto _ : state) {
        alawDecodeBlock(in.data(), in.size(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setSampleCounters(state);
}

// What the back-ends call: the table plus one QByteArray per block.
void alawTableToQByteArray(benchmark::State& state)
{
    const auto* in = reinterpret_cast<const char*>(alawInput().data());
    for (auto _ : state) {
        const QByteArray pcm = alawDecodeToPcm(in, alawBytes);
        benchmark::DoNotOptimize(pcm.constData());
    }
    setSampleCounters(state);
}

// The G.711 expansion worked out for every sample.
int16_t alawFormula(uint8_t alaw)
{
    const int x = alaw ^ 0x55;
    const int segment = (x >> 4) & 0x07;
    int t = (x & 0x0f) << 4;
    if (segment == 0)
        t += 8;
    else if (segment == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (segment - 1);
    return static_cast<int16_t>((x & 0x80) ? t : -t);
}

void alawPerSample(benchmark::State& state)
{
    const std::vector<uint8_t>& in = alawInput();
    std::vector<uint8_t> out(2 * alawBytes);
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            const auto s = static_cast<uint16_t>(alawFormula(in[i]));
            out[2 * i] = static_cast<uint8_t>(s & 0xff);
            out[2 * i + 1] = static_cast<uint8_t>(s >> 8);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setSampleCounters(state);
}

void alawMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& in = alawInput();
    std::vector<uint8_t> out(2 * alawBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setSampleCounters(state);
}

BENCHMARK(alawTable);
BENCHMARK(alawTableToQByteArray);
BENCHMARK(alawPerSample);
BENCHMARK(alawMemcpy);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
