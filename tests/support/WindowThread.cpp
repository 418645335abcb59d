// The window layer tests' main thread and message log; see WindowThread.h.
#include "tests/support/WindowThread.h"

#include <algorithm>
#include <atomic>

namespace vtx::test {

namespace {

std::atomic<HAB> s_hab{NULLHANDLE};

}  // namespace

void WindowThread::SetUp()
{
    const HAB hab = WinInitialize(0);
    ASSERT_NE(hab, NULLHANDLE);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), NULLHANDLE);
    // Stored only once the queue exists too: a failed ASSERT returns early and leaves s_hab as it
    // was.
    s_hab = hab;
}

HAB WindowHab()
{
    return s_hab;
}

void MessageLog::Add(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // An empty keep_ records every message.
    if (!keep_.empty() && std::find(keep_.begin(), keep_.end(), msg) == keep_.end()) {
        return;
    }
    std::lock_guard guard(lock_);
    seen_.push_back(SeenMessage{hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2), std::this_thread::get_id()});
}

std::vector<SeenMessage> MessageLog::Take()
{
    std::lock_guard guard(lock_);
    std::vector<SeenMessage> seen;
    // The swap empties seen_ under the lock, so each message lands in exactly one Take, even while
    // others are being added.
    seen.swap(seen_);
    return seen;
}

}  // namespace vtx::test
