// The canvas lock that the drawing threads share (platform/surface/canvas.h): it excludes, and a thread that waits
// for it gets it before the holder takes it again, so that it sleeps once however many times the holder releases
// and retakes it in its pass.
#include "platform/surface/canvas.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's voluntary context switches: how often it slept and was woken.
long VoluntarySwitches()
{
    std::ifstream status("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

void BusyFor(std::chrono::microseconds us)
{
    const auto tEnd = Clock::now() + us;
    while (Clock::now() < tEnd) {}
}

TEST(CanvasLock, ExcludesAndAWaiterGetsInBeforeTheHolderRetakesIt)
{
    vtx::surface::CanvasLock lock;
    long cShared = 0;  // under lock
    std::atomic<bool> fHolding{false};
    std::atomic<bool> fDone{false};
    // A pass of calls that each hold the lock longer than a waiter spins, with the lock released between them
    // only for as long as the next call takes to start.
    std::thread holder([&] {
        lock.lock();
        fHolding = true;
        while (!fDone) {
            BusyFor(std::chrono::microseconds(200));
            ++cShared;
            lock.unlock();
            lock.lock();
        }
        lock.unlock();
    });
    while (!fHolding) {
        std::this_thread::yield();
    }
    const long cBefore = VoluntarySwitches();
    lock.lock();
    const long cSleeps = VoluntarySwitches() - cBefore;
    ++cShared;
    lock.unlock();
    fDone = true;
    holder.join();
    // It slept once, the holder's next release let it in: not once for each of the holder's calls.
    EXPECT_LE(cSleeps, 2);
    EXPECT_TRUE(lock.try_lock()) << "free once both have let go";
    lock.unlock();

    // Two threads counting under the lock lose no count.
    cShared = 0;
    auto count = [&] {
        for (int i = 0; i < 100000; ++i) {
            std::lock_guard guard(lock);
            ++cShared;
        }
    };
    std::thread a(count);
    std::thread b(count);
    a.join();
    b.join();
    EXPECT_EQ(cShared, 200000);
}

}  // namespace
