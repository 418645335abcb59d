// DosSetPriority: the priority classes mapped onto host niceness. Any thread.
//
// Never a real-time scheduling class: a thread that spun at real-time priority would freeze a small machine.
// Time-critical asks for the lowest nice value the process may take; where the host refuses (no privilege),
// the thread keeps its niceness and the caller still succeeds.
#include "platform/dos/dos.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

int BaseNice(ULONG ulClass)
{
    switch (ulClass) {
    case PRTYC_IDLETIME: return 19;
    case PRTYC_FOREGROUNDSERVER: return -5;
    case PRTYC_TIMECRITICAL: return -10;
    default: return 0;
    }
}

// A higher delta (-31 to +31) means a little more priority within the class: a lower nice value.
int NiceFor(ULONG ulClass, LONG delta)
{
    return std::clamp(BaseNice(ulClass) - delta / 8, -20, 19);
}

void SetThreadNice(pid_t tid, int nice)
{
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
        // Lacking the privilege to go that low, go as low as the host lets us.
        struct rlimit rl {};
        if (getrlimit(RLIMIT_NICE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
            int floor = 20 - static_cast<int>(rl.rlim_cur);
            if (nice < floor) {
                setpriority(PRIO_PROCESS, static_cast<id_t>(tid), floor);
            }
        }
    }
}

void SetProcessNice(int nice)
{
    DIR* pDir = opendir("/proc/self/task");
    if (pDir == nullptr) {
        SetThreadNice(0, nice);
        return;
    }
    while (dirent* pEnt = readdir(pDir)) {
        if (pEnt->d_name[0] != '.') {
            SetThreadNice(static_cast<pid_t>(std::atoi(pEnt->d_name)), nice);
        }
    }
    closedir(pDir);
}

}  // namespace

APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG /*pid*/)
{
    if (scope > PRTYS_THREAD || ulClass > PRTYC_FOREGROUNDSERVER || delta < -31 || delta > 31) {
        return ERROR_INVALID_PARAMETER;
    }
    int nice = NiceFor(ulClass, delta);
    if (scope == PRTYS_THREAD) {
        SetThreadNice(static_cast<pid_t>(syscall(SYS_gettid)), nice);
    } else {
        SetProcessNice(nice);
    }
    return NO_ERROR;
}
