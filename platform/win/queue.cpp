// Message queues: WinCreateMsgQueue, WinDestroyMsgQueue, WinGetMsg, WinDispatchMsg, WinPostMsg, WinSendMsg, and
// the hand-over of sends between threads. Any thread; each queue is read only by its own thread.
//
// A send to another thread's window waits, serving sends to its own thread meanwhile, until the window's thread
// has run the procedure; that thread serves it inside WinGetMsg, inside its own waiting sends and so inside every
// modal loop. The window thread waits in Qt's dispatcher, which a post from elsewhere wakes, so Qt's own events
// (which the host widgets turn into posted messages) go on while the program sits in WinGetMsg.
#include "platform/dos/threadctl.h"
#include "platform/win/errorinfo.h"
#include "platform/win/winstate.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace vtx::win {

namespace {

std::atomic<ULONG> g_nextQueue{0x0200};

ULONG MsgTime()
{
    static const auto t0 = std::chrono::steady_clock::now();
    return static_cast<ULONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

void Complete(const std::shared_ptr<SendRecord>& rec, MRESULT result)
{
    std::lock_guard guard(rec->sender->lock);
    rec->result = result;
    rec->done = true;
    rec->sender->cv.notify_all();
}

void Serve(const std::shared_ptr<SendRecord>& rec)
{
    {
        std::lock_guard guard(rec->sender->lock);
        if (rec->abandoned) {
            return;
        }
        rec->started = true;
    }
    MRESULT result = nullptr;
    const KeyHandling key(false);  // another thread's, even when served in a modal loop under a key's handler
    if (rec->call) {
        result = rec->call();
    } else if (auto w = FindWindow(rec->hwnd); w && w->queue.get() == ThisThread().get()) {
        result = w->pfn(rec->hwnd, rec->msg, rec->mp1, rec->mp2);
    }
    Complete(rec, result);
}

bool MsgInFilter(ULONG msg, ULONG first, ULONG last)
{
    if (first == 0 && last == 0) {
        return true;
    }
    // A reversed range means every message outside the gap between the two.
    return first <= last ? (msg >= first && msg <= last) : (msg >= first || msg <= last);
}

// Table lock held when hwndFilter is set.
bool WindowInFilterLocked(HWND hwnd, HWND hwndFilter)
{
    if (hwndFilter == NULLHANDLE) {
        return true;
    }
    for (HWND h = hwnd; h != NULLHANDLE;) {
        if (h == hwndFilter) {
            return true;
        }
        auto w = FindWindowLocked(h);
        h = w ? w->hwndParent : NULLHANDLE;
    }
    return false;
}

// Waits until rec is done, serving the sends that reach this thread meanwhile. FALSE when the thread was
// killed before the receiver began it; a send already under way is waited for even then.
bool AwaitSend(const std::shared_ptr<ThreadQueue>& self, const std::shared_ptr<SendRecord>& rec)
{
    vtx::dos::KillWaker waker(self->wakeForKill);
    std::unique_lock guard(self->lock);
    while (!rec->done) {
        if (!self->sends.empty()) {
            auto next = self->sends.front();
            self->sends.pop_front();
            guard.unlock();
            Serve(next);
            guard.lock();
            continue;
        }
        if (vtx::dos::KillPending() && !rec->started) {
            rec->abandoned = true;
            return false;
        }
        self->cv.wait(guard);
    }
    return true;
}

// The WM_PAINT for an invalid window, after its WM_ERASEBACKGROUND when the layer itself invalidated it.
bool PaintMessage(const std::shared_ptr<ThreadQueue>& self, HWND hwnd, PQMSG pqmsg)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        return false;
    }
    bool fErase = false;
    RECTL rcl{};
    {
        std::lock_guard guard(self->lock);
        fErase = w->fErase;
        w->fErase = false;
        rcl = w->rclUpdate;
    }
    if (fErase) {
        HPS hps = CreateSurfacePS(hwnd);
        if (w->pfn(hwnd, WM_ERASEBACKGROUND, MPFROMLONG(hps), MPFROMP(&rcl)) != nullptr) {
            // The layer erases in the window's background colour.
            const ULONG rgb = BackgroundOf(hwnd);
            FillRectRgb(hps, rcl, rgb);
        }
        DestroySurfacePS(hps);
    }
    *pqmsg = QMSG{hwnd, WM_PAINT, nullptr, nullptr, MsgTime(), {0, 0}, 0};
    return true;
}

bool SendTo(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SendRecord>& rec)
{
    // A killed thread's send is dropped before it is queued: once queued, the receiver could begin it before
    // the sender had marked it abandoned, and run a call (or open a box) that nobody waits for any more.
    if (vtx::dos::KillPending()) {
        return false;
    }
    {
        std::lock_guard guard(target->lock);
        if (target->hmq == NULLHANDLE) {
            return false;
        }
        target->sends.push_back(rec);
    }
    Wake(*target);
    return AwaitSend(rec->sender, rec);
}

}  // namespace

bool PostTo(const std::shared_ptr<ThreadQueue>& q, const QMSG& qmsg)
{
    {
        std::lock_guard guard(q->lock);
        if (q->hmq == NULLHANDLE) {
            return false;
        }
        q->posted.push_back(qmsg);
        q->posted.back().time = MsgTime();
    }
    Wake(*q);
    return true;
}

MRESULT RunOnThread(const std::shared_ptr<ThreadQueue>& q, std::function<MRESULT()> call)
{
    auto self = ThisThread();
    if (q == self) {
        return call();
    }
    auto rec = std::make_shared<SendRecord>();
    rec->call = std::move(call);
    rec->sender = self;
    SendTo(q, rec);
    std::lock_guard guard(self->lock);
    return rec->result;
}

MRESULT RunOnWindowThread(HWND hwnd, std::function<MRESULT()> call)
{
    auto w = FindWindow(hwnd);
    return w ? RunOnThread(w->queue, std::move(call)) : nullptr;
}

}  // namespace vtx::win

using namespace vtx::win;

HMQ WinCreateMsgQueue(HAB hab, LONG /*cmsg*/)
{
    auto self = ThisThread();
    if (hab == NULLHANDLE || hab != self->hab) {
        SetLastError(hab, PMERR_INVALID_HAB, "The anchor block is not the calling thread's.");
        return NULLHANDLE;
    }
    std::lock_guard guard(self->lock);
    if (self->hmq != NULLHANDLE) {
        SetLastError(hab, PMERR_MSG_QUEUE_ALREADY_EXISTS, "The thread already has a message queue.");
        return NULLHANDLE;
    }
    self->hmq = g_nextQueue++;
    return self->hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    auto self = ThisThread();
    std::deque<std::shared_ptr<SendRecord>> orphans;
    {
        std::lock_guard guard(self->lock);
        if (hmq == NULLHANDLE || hmq != self->hmq) {
            SetLastError(NULLHANDLE, PMERR_INVALID_HMQ, "The queue is not the calling thread's.");
            return FALSE;
        }
        self->hmq = NULLHANDLE;
        self->posted.clear();
        self->invalid.clear();
        orphans.swap(self->sends);
    }
    // Nobody will serve these any more: their senders must not wait for ever.
    for (auto& rec : orphans) {
        Complete(rec, nullptr);
    }
    return TRUE;
}

namespace {

enum class Got { Message, Quit, Nothing };

// WinGetMsg (fWait) and WinPeekMsg: serves sends, then takes the oldest posted message, then a WM_PAINT.
// Without fWait it lets Qt deliver what it has once, and gives Nothing when that brought no message.
Got Retrieve(PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, bool fWait, bool fRemove)
{
    auto self = ThisThread();
    bool fQtPolled = false;
    vtx::dos::KillWaker waker(self->wakeForKill);
    for (;;) {
        if (vtx::dos::KillPending()) {
            *pqmsg = QMSG{NULLHANDLE, WM_QUIT, nullptr, nullptr, 0, {0, 0}, 0};
            return Got::Quit;
        }
        if (self->fWindowThread) {
            FlushSurfaces();
            ApplyActivation();
        }
        // The filter's window test reads the table, whose lock comes before the queue's.
        std::unique_lock tableGuard(g_tableLock, std::defer_lock);
        if (hwndFilter != NULLHANDLE) {
            tableGuard.lock();
        }
        std::unique_lock guard(self->lock);
        if (!self->sends.empty()) {
            auto rec = self->sends.front();
            self->sends.pop_front();
            guard.unlock();
            if (tableGuard.owns_lock()) {
                tableGuard.unlock();
            }
            Serve(rec);
            continue;
        }
        auto itMsg = std::find_if(self->posted.begin(), self->posted.end(), [&](const QMSG& q) {
            return q.msg == WM_QUIT ||
                (MsgInFilter(q.msg, msgFilterFirst, msgFilterLast) && WindowInFilterLocked(q.hwnd, hwndFilter));
        });
        if (itMsg != self->posted.end()) {
            *pqmsg = *itMsg;
            if (fRemove) {
                self->posted.erase(itMsg);
            }
            return pqmsg->msg == WM_QUIT ? Got::Quit : Got::Message;
        }
        HWND hwndPaint = NULLHANDLE;
        if (MsgInFilter(WM_PAINT, msgFilterFirst, msgFilterLast)) {
            auto it = std::find_if(self->invalid.begin(), self->invalid.end(),
                                   [&](HWND h) { return WindowInFilterLocked(h, hwndFilter); });
            if (it != self->invalid.end()) {
                hwndPaint = *it;
                if (!fRemove) {
                    *pqmsg = QMSG{hwndPaint, WM_PAINT, nullptr, nullptr, MsgTime(), {0, 0}, 0};
                    return Got::Message;
                }
                self->invalid.erase(it);
            }
        }
        if (hwndPaint != NULLHANDLE) {
            guard.unlock();
            if (tableGuard.owns_lock()) {
                tableGuard.unlock();
            }
            if (PaintMessage(self, hwndPaint, pqmsg)) {
                return Got::Message;
            }
            continue;
        }
        if (tableGuard.owns_lock()) {
            tableGuard.unlock();
        }
        if (!fWait) {
            if (!self->fWindowThread || fQtPolled) {
                return Got::Nothing;
            }
            guard.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            fQtPolled = true;
        } else if (self->fWindowThread) {
            guard.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            self->cv.wait(guard);
        }
    }
}

}  // namespace

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    auto self = ThisThread();
    if (pqmsg == nullptr || hab != self->hab || self->hmq == NULLHANDLE) {
        SetLastError(hab, PMERR_NO_MSG_QUEUE, "WinGetMsg: the calling thread has no message queue.");
        return FALSE;
    }
    return Retrieve(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true, true) == Got::Message ? TRUE : FALSE;
}

BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl)
{
    auto self = ThisThread();
    if (pqmsg == nullptr || hab != self->hab || self->hmq == NULLHANDLE) {
        SetLastError(hab, PMERR_NO_MSG_QUEUE, "WinPeekMsg: the calling thread has no message queue.");
        return FALSE;
    }
    return Retrieve(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, false, fl == PM_REMOVE) != Got::Nothing ? TRUE
                                                                                                              : FALSE;
}

MRESULT WinDispatchMsg(HAB /*hab*/, PQMSG pqmsg)
{
    if (pqmsg == nullptr || pqmsg->hwnd == NULLHANDLE) {
        return nullptr;
    }
    auto w = FindWindow(pqmsg->hwnd);
    if (!w || w->queue != ThisThread()) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "The message's window is not the calling thread's.");
        return nullptr;
    }
    const ActivationBatch batch;
    const KeyHandling key(pqmsg->msg == WM_CHAR);
    return w->pfn(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::shared_ptr<ThreadQueue> q;
    if (hwnd == NULLHANDLE) {
        q = ThisThread();
    } else if (auto w = FindWindow(hwnd)) {
        q = w->queue;
    } else {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinPostMsg: no such window.");
        return FALSE;
    }
    if (!PostTo(q, QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}, 0})) {
        SetLastError(NULLHANDLE, PMERR_NO_MSG_QUEUE, "WinPostMsg: the window's thread has no message queue.");
        return FALSE;
    }
    return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinSendMsg: no such window.");
        return nullptr;
    }
    auto self = ThisThread();
    if (w->queue == self) {
        if (msg == WM_CHAR) {
            const KeyHandling key(true);
            return w->pfn(hwnd, msg, mp1, mp2);
        }
        return w->pfn(hwnd, msg, mp1, mp2);
    }
    auto rec = std::make_shared<SendRecord>();
    rec->hwnd = hwnd;
    rec->msg = msg;
    rec->mp1 = mp1;
    rec->mp2 = mp2;
    rec->sender = self;
    if (!SendTo(w->queue, rec)) {
        SetLastError(NULLHANDLE, PMERR_NO_MSG_QUEUE, "WinSendMsg: the window's thread serves no messages.");
        return nullptr;
    }
    std::lock_guard guard(self->lock);
    return rec->result;
}
