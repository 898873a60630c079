#include "decode/decoderprocess.h"

#include <sched.h>
#include <sys/resource.h>

void DecoderProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: system calls only.
    sched_param param {};
    param.sched_priority = 0;
    sched_setscheduler(0, SCHED_IDLE, &param);
    setpriority(PRIO_PROCESS, 0, 19);
}
