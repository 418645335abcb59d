// Conformance of the control-program services: memory, threads, event semaphores, sleep, beep, priority.
#include "platform/dos/devicethread.h"
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

TEST(DosMemory, BlocksAreZeroFilledAndFreedOnce)
{
    void* pb = nullptr;
    ASSERT_EQ(DosAllocMem(&pb, 131620, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR);
    auto* pby = static_cast<unsigned char*>(pb);
    for (ULONG i = 0; i < 131620; ++i) {
        ASSERT_EQ(pby[i], 0) << "byte " << i;
    }
    EXPECT_EQ(DosFreeMem(pb), NO_ERROR);
    EXPECT_NE(DosFreeMem(pb), NO_ERROR);
    EXPECT_EQ(DosAllocMem(&pb, 0, PAG_READ | PAG_WRITE | PAG_COMMIT), ERROR_INVALID_PARAMETER);
}

HEV g_hevTest;
std::atomic<ULONG> g_rcThread;

void WaitingThread(ULONG)
{
    g_rcThread = DosWaitEventSem(g_hevTest, SEM_INDEFINITE_WAIT);
}

TEST(DosEventSem, PostsBeforeResetWakeOneWait)
{
    HEV hev = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(hev), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosWaitEventSem(hev, SEM_INDEFINITE_WAIT), NO_ERROR);
    ULONG cPosts = 0;
    EXPECT_EQ(DosResetEventSem(hev, &cPosts), NO_ERROR);
    EXPECT_EQ(cPosts, 2u);
    EXPECT_EQ(DosResetEventSem(hev, &cPosts), ERROR_ALREADY_RESET);
    EXPECT_EQ(DosWaitEventSem(hev, 50), ERROR_TIMEOUT);
    EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST(DosEventSem, ClosedSemaphoreFailsAtOnceAndWakesItsWaiter)
{
    ASSERT_EQ(DosCreateEventSem(nullptr, &g_hevTest, 0, FALSE), NO_ERROR);
    g_rcThread = 12345;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, WaitingThread, 0, 0, 4096), NO_ERROR);
    DosSleep(50);
    EXPECT_EQ(g_rcThread.load(), 12345u) << "the waiter must still be blocked";
    EXPECT_EQ(DosCloseEventSem(g_hevTest), NO_ERROR);
    EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(g_rcThread.load(), ERROR_INVALID_HANDLE);

    auto t0 = Clock::now();
    EXPECT_EQ(DosWaitEventSem(g_hevTest, SEM_INDEFINITE_WAIT), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosPostEventSem(g_hevTest), ERROR_INVALID_HANDLE);
    EXPECT_LT(MsSince(t0), 50);
}

TEST(DosEventSem, NamesAreReservedUntilClosed)
{
    HEV hev1 = 0, hev2 = 0;
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\VTXTest", &hev1, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosCreateEventSem("\\SEM32\\VTXTest", &hev2, 0, FALSE), ERROR_DUPLICATE_NAME);
    EXPECT_EQ(hev2, 0u);

    // Another process of the same user is refused the name as well.
    pid_t pid = fork();
    if (pid == 0) {
        HEV hev = 0;
        _exit(DosCreateEventSem("\\SEM32\\VTXTest", &hev, 0, FALSE) == ERROR_DUPLICATE_NAME ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(DosCloseEventSem(hev1), NO_ERROR);
    EXPECT_EQ(DosCreateEventSem("\\SEM32\\VTXTest", &hev2, 0, TRUE), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(hev2, SEM_IMMEDIATE_RETURN), NO_ERROR) << "created posted";
    EXPECT_EQ(DosCloseEventSem(hev2), NO_ERROR);
}

TEST(DosEventSem, NamesThatAreNotSemaphoreNamesAreRefused)
{
    HEV hev = 0;
    for (PCSZ psz : {"VTXDisplay", "\\SEM32\\", "\\PIPE\\X"}) {
        EXPECT_EQ(DosCreateEventSem(psz, &hev, 0, FALSE), ERROR_INVALID_NAME) << psz;
    }
    // Folder separators inside a name never leave the lock folder.
    ASSERT_EQ(DosCreateEventSem("\\SEM32\\..\\..\\x/y", &hev, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

std::atomic<bool> g_fSleepDone;
std::atomic<ULONG> g_rcSleep;

void SleepingThread(ULONG)
{
    g_rcSleep = DosSleep(60000);
    g_fSleepDone = true;
}

TEST(DosThreads, KillIsCooperativeAndNeverWaits)
{
    // A thread blocked on a semaphore and one sleeping: a kill returns at once and both calls end.
    ASSERT_EQ(DosCreateEventSem(nullptr, &g_hevTest, 0, FALSE), NO_ERROR);
    g_rcThread = 12345;
    TID tidWait = 0, tidSleep = 0;
    ASSERT_EQ(DosCreateThread(&tidWait, WaitingThread, 0, 0, 4096), NO_ERROR);
    ASSERT_EQ(DosCreateThread(&tidSleep, SleepingThread, 0, 0, 4096), NO_ERROR);
    DosSleep(50);
    auto t0 = Clock::now();
    EXPECT_EQ(DosKillThread(tidWait), NO_ERROR);
    EXPECT_EQ(DosKillThread(tidSleep), NO_ERROR);
    EXPECT_LT(MsSince(t0), 20);
    EXPECT_EQ(DosWaitThread(&tidWait, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(DosWaitThread(&tidSleep, DCWW_WAIT), NO_ERROR);
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_EQ(g_rcThread.load(), ERROR_INTERRUPT);
    EXPECT_EQ(g_rcSleep.load(), ERROR_INTERRUPT);
    EXPECT_EQ(DosKillThread(tidWait), ERROR_INVALID_THREADID) << "collected threads are gone";
    DosCloseEventSem(g_hevTest);
}

std::atomic<int> g_cAfterExit;

void ExitingThread(ULONG)
{
    DosExit(EXIT_THREAD, 0);
    g_cAfterExit++;
}

TEST(DosThreads, ExitThreadEndsOnlyThatThread)
{
    g_cAfterExit = 0;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, ExitingThread, 0, 0, 4096), NO_ERROR);
    EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(g_cAfterExit.load(), 0);
}

// A thread names itself after its job: the host shows the name (cut to its 15 characters); an empty name is
// refused and leaves the one it had.
TEST(DosThreads, NameThreadNamesOnlyTheCallingThread)
{
    const auto comm = [](long tid) {
        std::string name;
        std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/comm"), name);
        return name;
    };
    const long tidMain = syscall(SYS_gettid);
    const std::string mainName = comm(tidMain);
    struct Case {
        const char* pszName;
        APIRET rc;
        const char* pszShown;
    };
    const Case aCases[] = {
        {"vtx-scope", NO_ERROR, "vtx-scope"},
        {"a-name-longer-than-fifteen", NO_ERROR, "a-name-longer-t"},
        {"", ERROR_INVALID_PARAMETER, "was-here"},
        {nullptr, ERROR_INVALID_PARAMETER, "was-here"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName != nullptr ? c.pszName : "(null)");
        std::string shown;
        APIRET rc = 0;
        std::thread worker([&] {
            VtxNameThread("was-here");
            rc = VtxNameThread(c.pszName);
            shown = comm(syscall(SYS_gettid));
        });
        worker.join();
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(shown, c.pszShown);
    }
    EXPECT_EQ(comm(tidMain), mainName) << "the caller's thread only";
}

TEST(DosExitProcess, EndsWithResultCode)
{
    EXPECT_EXIT(DosExit(EXIT_PROCESS, 1), testing::ExitedWithCode(1), "");
}

TEST(DosPriority, ClassesMapWithoutFailingForLackOfPrivilege)
{
    // On a thread of its own: an ordinary user could not bring the main thread back from idle time.
    std::thread([] {
        for (ULONG ulClass : {PRTYC_TIMECRITICAL, PRTYC_REGULAR, PRTYC_IDLETIME}) {
            EXPECT_EQ(DosSetPriority(PRTYS_THREAD, ulClass, 25, 0), NO_ERROR);
        }
    }).join();
    EXPECT_EQ(DosSetPriority(PRTYS_PROCESSTREE, PRTYC_REGULAR, 0, 0), NO_ERROR);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, 9, 0, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 32, 0), ERROR_INVALID_PARAMETER);
}

pid_t ThisThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

int NiceOf(pid_t tid)
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// How far the host lets this process lower a nice value: anywhere with CAP_SYS_NICE, else down to 20 - RLIMIT_NICE
// (20, nowhere below the start, for an ordinary user's usual limit of 0). The suite runs this file as root and
// again as an unprivileged user with limits 0, 15 and 25 (see CMakeLists.txt).
int HostFloor()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> 23 & 1) != 0) {
            return -20;
        }
    }
    struct rlimit rl {};
    getrlimit(RLIMIT_NICE, &rl);
    return rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= 40 ? -20 : 20 - static_cast<int>(rl.rlim_cur);
}

// The hosts the tables know, by floor: privileged, RLIMIT_NICE 25, 15 and 0.
constexpr int kFloors[] = {-20, -5, 5, 20};

int FloorColumn()
{
    const int floor = HostFloor();
    for (int i = 0; i < 4; ++i) {
        if (kFloors[i] == floor) {
            return i;
        }
    }
    return -1;
}

struct PriorityStep {
    ULONG ulClass;
    LONG delta;
    int aNice[4];  // the thread's nice value afterwards, per host
};

// One thread's requests in order, from nice 0. Without privilege more priority is granted only down to the
// floor and never ends higher than where the thread was; less priority is always granted.
constexpr PriorityStep kThreadSteps[] = {
    {PRTYC_TIMECRITICAL, 25, {-13, -5, 0, 0}},   {PRTYC_REGULAR, 0, {0, 0, 0, 0}},
    {PRTYC_FOREGROUNDSERVER, 8, {-6, -5, 0, 0}}, {PRTYC_TIMECRITICAL, -31, {-7, -5, 0, 0}},
    {PRTYC_IDLETIME, 0, {19, 19, 19, 19}},       {PRTYC_TIMECRITICAL, 0, {-10, -5, 5, 19}},
    {PRTYC_REGULAR, 10, {-1, -1, 5, 19}},
};

TEST(DosPriority, ThreadNiceValuesNeverEndLowerThanAskedNorLowerThanBefore)
{
    const int column = FloorColumn();
    if (column < 0 || NiceOf(ThisThread()) != 0) {
        GTEST_SKIP() << "the tables know hosts that start at nice 0 with floors -20, -5, 5 and 20; this one starts at "
                     << NiceOf(ThisThread()) << " with floor " << HostFloor();
    }
    // On a thread of its own, so that the rest of the suite keeps nice 0.
    std::thread([column] {
        for (const PriorityStep& step : kThreadSteps) {
            EXPECT_EQ(DosSetPriority(PRTYS_THREAD, step.ulClass, step.delta, 0), NO_ERROR);
            EXPECT_EQ(NiceOf(ThisThread()), step.aNice[column])
                << "class " << step.ulClass << " delta " << step.delta << " on a host with floor " << kFloors[column];
        }
    }).join();
}

TEST(DosPriority, ProcessScopeMovesEveryThreadOnlyTowardsMorePriority)
{
    const int column = FloorColumn();
    if (column < 0 || NiceOf(ThisThread()) != 0) {
        GTEST_SKIP() << "floor " << HostFloor() << ", nice " << NiceOf(ThisThread());
    }
    // Two more threads, one of them already at nice 3: time-critical +10 asks every thread for nice -11.
    std::mutex mtx;
    std::condition_variable cv;
    bool fDone = false;
    std::vector<std::pair<pid_t, int>> aTid;  // each thread and the nice value it started at
    std::vector<std::thread> aThread;
    for (int startNice : {0, 3}) {
        aThread.emplace_back([&, startNice] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()), startNice);
            std::unique_lock lock(mtx);
            aTid.emplace_back(ThisThread(), startNice);
            cv.notify_all();
            cv.wait(lock, [&] { return fDone; });
        });
    }
    {
        std::unique_lock lock(mtx);
        cv.wait(lock, [&] { return aTid.size() == 2; });
    }
    EXPECT_EQ(DosSetPriority(PRTYS_PROCESSTREE, PRTYC_TIMECRITICAL, 10, 0), NO_ERROR);
    const int aAt0[4] = {-11, -5, 0, 0};
    const int aAt3[4] = {-11, -5, 3, 3};
    EXPECT_EQ(NiceOf(ThisThread()), aAt0[column]) << "main thread, floor " << kFloors[column];
    {
        std::lock_guard lock(mtx);
        for (auto [tid, startNice] : aTid) {
            EXPECT_EQ(NiceOf(tid), startNice == 0 ? aAt0[column] : aAt3[column])
                << "thread from " << startNice << ", floor " << kFloors[column];
        }
        fDone = true;
    }
    cv.notify_all();
    for (std::thread& t : aThread) {
        t.join();
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()), 0);  // back up to 0 is always allowed
}

TEST(DosPriority, ProcessScopePassesTheDeviceThreadsByAndTheirOwnRequestsStillCount)
{
    const int column = FloorColumn();
    if (column < 0 || NiceOf(ThisThread()) != 0) {
        GTEST_SKIP() << "floor " << HostFloor() << ", nice " << NiceOf(ThisThread());
    }
    // Two threads at nice 3, one of them a device's. Regular +10 asks every thread for nice -1.
    const int aRegular10From3[4] = {-1, -1, 3, 3};
    std::mutex mtx;
    std::condition_variable cv;
    int iStep = 0;  // 2: the process-wide request done, 3: the device thread's own request done
    pid_t tidDevice = 0;
    pid_t tidOther = 0;
    auto waitFor = [&](int i) {
        std::unique_lock lock(mtx);
        cv.wait(lock, [&] { return iStep >= i; });
    };
    auto step = [&](int i) {
        std::lock_guard lock(mtx);
        iStep = i;
        cv.notify_all();
    };
    std::thread device([&] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()), 3);
        vtx::dos::MarkDeviceThread();
        {
            std::lock_guard lock(mtx);
            tidDevice = ThisThread();
            cv.notify_all();
        }
        waitFor(2);
        EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 10, 0), NO_ERROR);
        EXPECT_EQ(NiceOf(ThisThread()), aRegular10From3[column]) << "the device's thread by its own request";
        step(3);
    });
    std::thread other([&] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()), 3);
        {
            std::lock_guard lock(mtx);
            tidOther = ThisThread();
            cv.notify_all();
        }
        waitFor(3);
    });
    {
        std::unique_lock lock(mtx);
        cv.wait(lock, [&] { return tidDevice != 0 && tidOther != 0; });
    }
    EXPECT_EQ(DosSetPriority(PRTYS_PROCESSTREE, PRTYC_REGULAR, 10, 0), NO_ERROR);
    EXPECT_EQ(NiceOf(tidOther), aRegular10From3[column]) << "another thread, floor " << kFloors[column];
    EXPECT_EQ(NiceOf(tidDevice), 3) << "the device's thread, floor " << kFloors[column];
    step(2);
    device.join();
    other.join();
    setpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()), 0);  // back up to 0 is always allowed
}

TEST(DosBeep, SilentWithoutServerAndNoLongerThanItsDuration)
{
    auto t0 = Clock::now();
    EXPECT_EQ(DosBeep(2000, 64), NO_ERROR);
    long ms = MsSince(t0);
    EXPECT_GE(ms, 60);
    // It must not wait for the server; beyond that, a loaded machine or a sanitizer may delay the sleep itself.
    EXPECT_LT(ms, 1000);
    EXPECT_NE(DosBeep(10, 64), NO_ERROR);
}

}  // namespace
