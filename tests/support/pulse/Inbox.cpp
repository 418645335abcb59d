// The collecting window; see Inbox.h. A ticker thread posts a wake-up to the window while PumpMessages waits,
// so that the wait is bounded while WinGetMsg still returns each notification the moment it is posted.
#include "Inbox.h"

#include <atomic>
#include <thread>

namespace {

constexpr ULONG WM_INBOX_TICK = WM_USER + 0x7F0;

HAB g_habInbox = NULLHANDLE;
HWND g_hwndInbox = NULLHANDLE;
std::vector<Notice> g_aNotices;
std::function<void(const Notice&)> g_fnHook;

MRESULT InboxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INBOX_TICK) {
        return MRFROMLONG(0);
    }
    if (msg >= 0x0500 && msg <= 0x05FF) {
        const Notice notice{std::chrono::steady_clock::now(), msg, reinterpret_cast<ULONG_PTR>(mp1),
                            reinterpret_cast<ULONG_PTR>(mp2)};
        if (g_fnHook) {
            g_fnHook(notice);
        }
        g_aNotices.push_back(notice);
        return MRFROMLONG(0);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

HWND CreateInbox()
{
    if (g_hwndInbox == NULLHANDLE) {
        g_habInbox = WinInitialize(0);
        WinCreateMsgQueue(g_habInbox, 0);
        WinRegisterClass(g_habInbox, "VtxTestInbox", InboxProc, 0, 0);
        g_hwndInbox = WinCreateWindow(HWND_OBJECT, "VtxTestInbox", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_BOTTOM, 1,
                                      nullptr, nullptr);
    }
    return g_hwndInbox;
}

std::vector<Notice>& Notices()
{
    return g_aNotices;
}

void SetNoticeHook(std::function<void(const Notice&)> fnHook)
{
    g_fnHook = std::move(fnHook);
}

void PumpMessages(std::chrono::milliseconds ms, const std::function<bool()>& fnDone)
{
    const auto tEnd = std::chrono::steady_clock::now() + ms;
    std::atomic<bool> fPumping{true};
    const HWND hwnd = g_hwndInbox;
    std::thread ticker([&fPumping, hwnd] {
        while (fPumping.load()) {
            WinPostMsg(hwnd, WM_INBOX_TICK, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    QMSG qmsg{};
    while (std::chrono::steady_clock::now() < tEnd && !(fnDone && fnDone())) {
        if (WinGetMsg(g_habInbox, &qmsg, NULLHANDLE, 0, 0)) {
            WinDispatchMsg(g_habInbox, &qmsg);
        }
    }
    fPumping.store(false);
    ticker.join();
    // Ticks still queued would only be dispatched later; they carry nothing.
}

std::vector<Notice> NoticesOf(ULONG msg)
{
    std::vector<Notice> a;
    for (const Notice& notice : g_aNotices) {
        if (notice.msg == msg) {
            a.push_back(notice);
        }
    }
    return a;
}
