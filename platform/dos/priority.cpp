// DosSetPriority: the priority classes mapped onto host niceness. Any thread.
//
// Never a real-time scheduling class: a thread that spun at real-time priority would freeze a small machine.
// Time-critical asks for the lowest nice value the process may take. Less priority (a higher nice value) is always
// granted. More priority is granted as far as the host lets this user go (RLIMIT_NICE, or none at all without the
// privilege), and never ends below where the thread already was: an ordinary user keeps the niceness the program
// started with. The caller succeeds either way. A process-wide request passes the device's threads by
// (devicethread.h).
#include "platform/dos/devicethread.h"
#include "platform/dos/dos.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex g_deviceThreadsLock;
std::vector<pid_t>& DeviceThreads()
{
    static std::vector<pid_t> a;
    return a;
}

bool IsDeviceThread(pid_t tid)
{
    std::lock_guard guard(g_deviceThreadsLock);
    return std::find(DeviceThreads().begin(), DeviceThreads().end(), tid) != DeviceThreads().end();
}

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

// The lowest nice value an unprivileged thread may set itself to: RLIMIT_NICE n allows 20 - n.
int NiceFloor()
{
    struct rlimit rl {};
    if (getrlimit(RLIMIT_NICE, &rl) != 0) {
        return 20;
    }
    if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= 40) {
        return -20;
    }
    return 20 - static_cast<int>(rl.rlim_cur);
}

void SetThreadNice(pid_t tid, int nice)
{
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (now == -1 && errno != 0) {
        return;  // the thread has ended meanwhile
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0 || nice >= now) {
        return;
    }
    // Refused more priority than the host allows: take the part it allows, if that is any more than now.
    const int partial = std::max(nice, NiceFloor());
    if (partial < now) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), partial);
    }
}

void SetProcessNice(int nice)
{
    DIR* pDir = opendir("/proc/self/task");
    if (pDir == nullptr) {
        SetThreadNice(static_cast<pid_t>(syscall(SYS_gettid)), nice);
        return;
    }
    while (dirent* pEnt = readdir(pDir)) {
        const auto tid = static_cast<pid_t>(std::atoi(pEnt->d_name));
        if (pEnt->d_name[0] != '.' && !IsDeviceThread(tid)) {
            SetThreadNice(tid, nice);
        }
    }
    closedir(pDir);
}

}  // namespace

void vtx::dos::MarkDeviceThread()
{
    std::lock_guard guard(g_deviceThreadsLock);
    DeviceThreads().push_back(static_cast<pid_t>(syscall(SYS_gettid)));
}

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
