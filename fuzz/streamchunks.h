#pragma once

// Replays a fuzzer input as a TCP byte stream arriving in reads of varying
// size. The first byte chooses the read size (0: the whole stream in one
// read, n: reads of n bytes), the rest is the stream. This lets one corpus
// entry cover a frame split into single bytes as well as a burst of frames.

#include <algorithm>
#include <cstddef>
#include <cstdint>

class StreamChunks {
public:
    StreamChunks(const uint8_t* data, size_t size)
        : stream(size > 0 ? reinterpret_cast<const char*>(data) + 1 : nullptr)
        , remaining(size > 0 ? size - 1 : 0)
        , readSize(size > 0 && data[0] != 0 ? data[0] : remaining)
    {
    }

    // The next read; false once the stream is used up.
    bool next(const char*& chunk, int& size)
    {
        if (remaining == 0)
            return false;
        const size_t n = std::min(std::max<size_t>(readSize, 1), remaining);
        chunk = stream;
        size = static_cast<int>(n);
        stream += n;
        remaining -= n;
        return true;
    }

private:
    const char* stream;
    size_t remaining;
    size_t readSize;
};

// Aborts on an invariant the code under test has broken, so that libFuzzer
// keeps the input that did it.
inline void fuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}
