// Test support: answering message boxes and pumping the message queue. The answering runs on a helper thread
// of its own; pumping on the calling thread.
#include "tests/support/msgbox.h"

#include "platform/win/msgbox.h"

#include <chrono>
#include <thread>

namespace vtx::test {

std::future<SeenBox> AnswerNextMessageBox(ULONG mbid, ULONG msTimeout)
{
    return std::async(std::launch::async, [mbid, msTimeout] {
        SeenBox seen;
        vtx::win::MessageBoxSeen box;
        if (!vtx::win::WaitForMessageBox(msTimeout, &box)) {
            return seen;
        }
        seen.fShown = true;
        seen.hwnd = box.hwnd;
        seen.hwndOwner = box.hwndOwner;
        seen.idWindow = box.idWindow;
        seen.flStyle = box.flStyle;
        seen.caption = box.caption;
        seen.text = box.text;
        vtx::win::PressMessageBoxButton(box.hwnd, mbid);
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
