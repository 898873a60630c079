#pragma once

// The audio every link carries, both ways: received audio from the servers,
// microphone audio to them, recordings and the play queue. One place says
// what it is, so that no part assumes a rate of its own.

namespace AudioFormat {
// Samples per second of the received and the transmitted stream.
inline constexpr int SampleRate = 8000;
// Signed 16-bit little-endian mono.
inline constexpr int BytesPerSample = 2;
inline constexpr int BytesPerSecond = SampleRate * BytesPerSample;
} // namespace AudioFormat
