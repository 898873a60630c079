#pragma once

// Moves a QtRadio server's spectrum frame onto the tuned frequency.
//
// A server whose receiver runs with an LO offset centres its frame on the
// tuned frequency minus that offset (and says so in the packet), while the
// display draws the middle bin as the tuned frequency. With 4096 bins at
// 192 kHz and the common offset of 9000 Hz every carrier would be drawn
// 192 bins (9 kHz) too high. Moving the bins by round(offset * bins / rate)
// puts every carrier at its own frequency; the display and the waterfall's
// retune shift stay as they are.
//
// The bins the server did not measure (at the upper edge for a positive
// offset) are filled with the frame's median level, so that statistics over
// the frame see the noise floor there rather than an invented signal; the
// display learns their extent from measuredBins() and draws them as
// background.

#include <QByteArray>
#include <cstdint>

class QtRadioSpectrum {
public:
    // Bins to move by, rounded half away from zero; 0 for an unknown rate.
    static int shiftBins(int loOffsetHz, int bins, uint32_t sampleRate);

    // The frame of size bins, re-centred on the tuned frequency.
    static QByteArray recentred(const char* bins, int size, int loOffsetHz, uint32_t sampleRate);

    // The bins of the re-centred frame that hold what the server measured:
    // first to end (exclusive); the rest is filler.
    struct Measured {
        int first;
        int end;
    };
    static Measured measuredBins(int size, int loOffsetHz, uint32_t sampleRate);

    // Median byte (the noise floor of a receiver's spectrum): a count per
    // level, so it costs one pass over the frame.
    static uint8_t medianLevel(const char* bins, int size);
};
