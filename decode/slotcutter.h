#pragma once

#include <vector>

#include <QString>
#include <QtGlobal>

// Cuts received audio into slots on the UTC clock; pure (the caller says
// when each block arrived). A sample's time is counted from an anchor: the
// arrival of the earliest-arriving block less its length, since samples can
// arrive late but never before they were sent. A block that arrives a second
// later than its samples' count says has followed a gap: samples were lost
// and the slot it falls in is skipped. So is the slot the audio started in.
class SlotCutter {
public:
    struct Slot {
        // The slot's start, milliseconds since the epoch (UTC).
        qint64 startMs = 0;
        std::vector<qint16> samples;
    };
    struct Skipped {
        qint64 startMs = 0;
        QString reason;
    };
    struct Output {
        std::vector<Slot> complete;
        std::vector<Skipped> skipped;
    };

    static constexpr qint64 GapMs = 1000;

    SlotCutter(int periodMs, int sampleRate);

    void add(const qint16* samples, int count, qint64 arrivalMs, Output& out);
    // Audio stopped (disconnected, decoding off): the slot under way is
    // dropped and the next audio starts afresh.
    void reset();

private:
    void startAt(qint64 firstMs, qint64 slotStartMs, bool partial);
    void finish(Output& out);
    qint64 slotOf(qint64 ms) const;

    int periodMs;
    int rate;
    int slotSamples;
    bool anchored = false;
    qint64 anchorMs = 0;
    qint64 counted = 0;
    qint64 slotStartMs = 0;
    bool partial = false;
    QString partialReason;
    std::vector<qint16> buffer;
};
