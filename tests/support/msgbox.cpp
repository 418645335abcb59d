// Test support: answering message boxes and pumping the message queue. The answering runs on a helper thread
// of its own; pumping on the calling thread.
#include "tests/support/msgbox.h"

#include <chrono>
#include <thread>

namespace vtx::test {

std::future<SeenBox> AnswerNextMessageBox(ULONG mbid, ULONG msTimeout)
{
    return std::async(std::launch::async, [mbid, msTimeout] {
        SeenBox seen;
        if (!vtx::win::WaitForMessageBox(msTimeout, &seen)) {
            return seen;
        }
        seen.fShown = true;
        vtx::win::PressMessageBoxButton(seen.hwnd, mbid);
        return seen;
    });
}

void PumpMessages(HAB hab, ULONG msQuiet)
{
    using Clock = std::chrono::steady_clock;
    auto tLast = Clock::now();
    QMSG qmsg;
    while (Clock::now() - tLast < std::chrono::milliseconds(msQuiet)) {
        if (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
            WinDispatchMsg(hab, &qmsg);
            tLast = Clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

}  // namespace vtx::test
