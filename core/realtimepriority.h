#pragma once

// Asks the scheduler to run the calling thread ahead of ordinary work: the
// threads that carry sound or read a server's stream, whose work is small and
// bounded but must not wait behind a busy GUI, a decoder or a compiler.
//
// In order: real-time round-robin scheduling where the user may have it (root,
// or a real-time limit such as the "audio" group's, RLIMIT_RTPRIO), else a
// raised nice value where the user may have that (RLIMIT_NICE), else nothing.
// The real-time setting is not inherited by children. The result says which
// it got, for one log line.

#include <QString>

class RealtimePriority {
public:
    // Low among real-time priorities: above all ordinary work, below the
    // sound server's own threads and the kernel's.
    static constexpr int RealtimeLevel = 5;
    static constexpr int RaisedNice = -11;

    enum class Kind { Realtime, RaisedNice, Normal };
    struct Result {
        Kind kind = Kind::Normal;
        // "real-time (round-robin, priority 5)", "nice -11" or "at normal
        // priority (...why...)".
        QString description;
    };

    static Result raiseThisThread();
};
