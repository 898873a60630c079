#pragma once

// The ranges every part of the client keeps to, defined once: the state
// store clamps to them, the window and the frequency scale stop at them, the
// remote controls refuse what lies outside them, and the graphs size their
// buffers by them.

// The highest frequency, Hz, that can be tuned, entered or asked for; the
// lowest is 0.
constexpr int MaxFrequency = 61440000;

// The most spectrum bins any part handles: the largest FFT_SIZE the store
// keeps and asks the server for, and the most the graphs draw.
constexpr int MaxFFTSize = 4096;
