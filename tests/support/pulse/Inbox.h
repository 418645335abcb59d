// A window that collects the device's notifications in tests and benchmarks: an object window on the test's own
// thread, with the time each message was dispatched. Only the thread that created it touches it.
#pragma once

#include "platform/win/win.h"

#include <chrono>
#include <functional>
#include <vector>

struct Notice {
    std::chrono::steady_clock::time_point t;
    ULONG msg;
    ULONG_PTR mp1;
    ULONG_PTR mp2;
};

// Creates the thread's anchor block and queue (once per thread) and the window.
HWND CreateInbox();
std::vector<Notice>& Notices();
// Told about each notice as it is dispatched, before it is stored (e.g. to disarm a trace message as the
// display window does).
void SetNoticeHook(std::function<void(const Notice&)> fnHook);
// Dispatches the thread's messages for at most the given time, or until fnDone() holds after a message.
void PumpMessages(std::chrono::milliseconds ms, const std::function<bool()>& fnDone = {});
// The notices of one message, in order.
std::vector<Notice> NoticesOf(ULONG msg);
