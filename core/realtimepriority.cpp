#include "core/realtimepriority.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

RealtimePriority::Result RealtimePriority::raiseThisThread()
{
    sched_param param {};
    param.sched_priority = RealtimeLevel;
    // 0: the calling thread (Linux schedules threads, not processes).
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
        return { Kind::Realtime, QStringLiteral("real-time (round-robin, priority %1)").arg(RealtimeLevel) };
    const QString refused = QString::fromLocal8Bit(std::strerror(errno));
    // A thread's own nice value: on Linux setpriority takes a thread id.
    const auto thread = id_t(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, thread, RaisedNice) == 0)
        return { Kind::RaisedNice, QStringLiteral("at nice %1 (real-time refused: %2)").arg(RaisedNice).arg(refused) };
    return { Kind::Normal,
        QStringLiteral("at normal priority (real-time refused: %1; a raised nice value too)").arg(refused) };
}
