// Conformance of the control-program services: memory, threads, event semaphores, sleep, beep, priority.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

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

TEST(DosExitProcess, EndsWithResultCode)
{
    EXPECT_EXIT(DosExit(EXIT_PROCESS, 1), testing::ExitedWithCode(1), "");
}

TEST(DosPriority, ClassesMapWithoutFailingForLackOfPrivilege)
{
    for (ULONG ulClass : {PRTYC_TIMECRITICAL, PRTYC_REGULAR, PRTYC_IDLETIME}) {
        EXPECT_EQ(DosSetPriority(PRTYS_THREAD, ulClass, 25, 0), NO_ERROR);
    }
    EXPECT_EQ(DosSetPriority(PRTYS_PROCESSTREE, PRTYC_REGULAR, 0, 0), NO_ERROR);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, 9, 0, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 32, 0), ERROR_INVALID_PARAMETER);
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
