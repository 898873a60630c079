#pragma once

#include <QString>

// One stored radio state: a user memory or the last state used on a band.
struct MemorySlot {
    QString name; // "mem 3", "memBand 4": set on every store, never persisted
    int mode = 0;
    int rxFreq = 0;
    int txFreq = 0;
    int filterLo = 0;
    int filterHi = 0;
    int preamp = 0;
    int ant = 0;
};
