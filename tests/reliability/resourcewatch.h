#pragma once

// Watches the test process while a hostile peer works on it: the largest gap
// between ticks of a 10 ms timer (the GUI thread's event loop, which also
// drives repainting, must keep turning) and the growth of resident memory.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class ResourceWatch : public QObject {
    Q_OBJECT

public:
    ResourceWatch();

    // Starts measuring from now: memory baseline and gap.
    void restart();
    qint64 longestGapMs() const { return longestGap; }
    // Resident memory now minus at restart(), in MiB.
    double growthMiB() const;

    static double residentMiB();
    // Under AddressSanitizer freed memory sits in quarantine, so resident
    // memory says nothing about what the code keeps.
    static bool memoryIsMeaningful();

private:
    void tick();

    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    double baseline = 0;
};
