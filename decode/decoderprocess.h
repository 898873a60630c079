#pragma once

#include <QProcess>

// A decoder's child process at the lowest CPU priority: it takes what the
// audio path leaves over (SCHED_IDLE where the kernel has it, else nice 19).
class DecoderProcess : public QProcess {
    Q_OBJECT

public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};
