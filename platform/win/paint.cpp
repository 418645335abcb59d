// Update regions and painting: WinInvalidateRect, WinValidateRect, WinUpdateWindow, WinBeginPaint,
// WinEndPaint, and the hand-over of drawn surfaces to the screen. Invalidation from any thread; painting on the
// window's thread.
//
// A window's update region is kept as its bounding rectangle. The window's thread gets WM_PAINT for it once its
// queue is otherwise empty (queue.cpp); what any thread draws reaches the screen through FlushSurfaces, which
// the window thread runs each time round WinGetMsg, and only the surface's damage is copied and sent. Each change
// is also told to the probes' hook, when set.
//
// Another thread's drawing wakes the window thread only when the drawing thread next blocks in the layer (or once
// its changes are 20 ms old, for a thread that draws on without waiting): a renderer's pass of many calls (erase,
// grid, trace) is then handed to the screen once, whole, rather than piece by piece, each piece a wake-up, a copy
// and a transfer to the display; of threads drawing at the same time, the last to block wakes it for all.
#include "platform/win/errorinfo.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <set>

namespace vtx::win {

ProbeHooks g_probeHooks;

namespace {

std::mutex g_paintLock;
std::set<HPS>& PaintPresentationSpaces()
{
    static std::set<HPS> set;
    return set;
}

bool IsEmpty(const RECTL& rcl)
{
    return rcl.xRight <= rcl.xLeft || rcl.yTop <= rcl.yBottom;
}

RECTL Union(const RECTL& a, const RECTL& b)
{
    if (IsEmpty(a)) {
        return b;
    }
    if (IsEmpty(b)) {
        return a;
    }
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

RECTL Intersect(const RECTL& a, const RECTL& b)
{
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    return IsEmpty(r) ? RECTL{} : r;
}

RECTL WholeWindow(const Window& w)
{
    std::lock_guard guard(g_tableLock);
    return RECTL{0, 0, w.rcl.xRight - w.rcl.xLeft, w.rcl.yTop - w.rcl.yBottom};
}

void AddUpdate(Window& w, const RECTL& rcl, bool fErase)
{
    const RECTL rclClip = Intersect(rcl, WholeWindow(w));
    if (IsEmpty(rclClip)) {
        return;
    }
    {
        std::lock_guard guard(w.queue->lock);
        w.rclUpdate = Union(w.rclUpdate, rclClip);
        w.fErase = w.fErase || fErase;
        if (std::find(w.queue->invalid.begin(), w.queue->invalid.end(), w.hwnd) == w.queue->invalid.end()) {
            w.queue->invalid.push_back(w.hwnd);
        }
    }
    Wake(*w.queue);
}

constexpr auto kLongestDeferral = std::chrono::milliseconds(20);

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The threads that draw into other threads' windows and run at the moment, not waiting in the layer. When several
// run at once (the scope and band renderers, woken by the same buffer), the last of them to wait wakes the window
// thread for all: one flush per trace, even when one of them has not drawn yet as the other is done.
std::atomic<int> g_cRunningDrawers{0};
// Since when some drawing thread runs (nanoseconds of the steady clock), while g_cRunningDrawers is not 0.
std::atomic<long long> g_nsRunningSince{0};
// When a drawing thread first left its changes for another to hand over (nanoseconds of the steady clock), 0 when
// none is left. A thread that runs on without waiting in the layer does not hold them back longer than
// kLongestDeferral: the next drawing thread to wait or to run again hands them over.
std::atomic<long long> g_nsDeferred{0};

// A drawing thread's own state: the window threads it changed surfaces of and has not woken yet, and since when.
struct PendingWakes {
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    std::vector<std::shared_ptr<ThreadQueue>> wakeScratch;  // Wake's list, kept for its room
    std::chrono::steady_clock::time_point tFirst;
    bool fDrawer = false;  // it has drawn into another thread's window
    bool fRunning = false;  // counted in g_cRunningDrawers

    void Add(const std::shared_ptr<ThreadQueue>& q, std::chrono::steady_clock::time_point tNow)
    {
        fDrawer = true;
        Resume();
        if (queues.empty()) {
            tFirst = tNow;
        }
        if (std::find(queues.begin(), queues.end(), q) == queues.end()) {
            queues.push_back(q);
        }
    }

    void Resume()
    {
        if (fDrawer && !fRunning) {
            fRunning = true;
            if (g_cRunningDrawers.fetch_add(1) == 0) {
                g_nsRunningSince.store(NowNs());
            }
        }
        // Changes left by a thread that finished while another ran on, too long ago.
        const long long nsDeferred = g_nsDeferred.load();
        if (nsDeferred != 0 && NowNs() - nsDeferred >= std::chrono::nanoseconds(kLongestDeferral).count()) {
            Wake();
        }
    }

    // The thread waits (fStop) or draws on without waiting; fAlone: wake even while other drawing threads run.
    void Publish(bool fStop, bool fAlone)
    {
        const bool fMine = !queues.empty();
        // Left for the others before this thread stops counting, so that the last of them sees it.
        if (fMine && !fAlone) {
            long long nsNone = 0;
            g_nsDeferred.compare_exchange_strong(nsNone, NowNs());
        }
        int cOthers = g_cRunningDrawers.load();
        if (fStop && fRunning) {
            fRunning = false;
            cOthers = g_cRunningDrawers.fetch_sub(1) - 1;
        } else if (fRunning) {
            --cOthers;
        }
        if (!fAlone && cOthers > 0) {
            queues.clear();  // another drawing thread wakes the window thread when it is done
            const long long nsDeferred = g_nsDeferred.load();
            if (nsDeferred == 0 || NowNs() - nsDeferred < std::chrono::nanoseconds(kLongestDeferral).count()) {
                return;
            }
        } else if (!fMine && (!fStop || g_nsDeferred.load() == 0)) {
            return;
        }
        Wake();
    }

    // Wakes the window threads with surfaces changed, this thread's and the window thread (whose windows have
    // pictures: it flushes every surface, this thread's changes or others').
    void Wake()
    {
        wakeScratch.clear();
        std::vector<std::shared_ptr<ThreadQueue>>& wake = wakeScratch;
        wake.swap(queues);
        g_nsDeferred.store(0);
        if (auto qWindow = WindowThread(); qWindow && std::find(wake.begin(), wake.end(), qWindow) == wake.end()) {
            wake.push_back(qWindow);
        }
        for (const auto& q : wake) {
            bool fDirty = false;
            {
                std::lock_guard guard(q->lock);
                fDirty = !q->dirty.empty();
            }
            // Already flushed when the window thread woke meanwhile for something else.
            if (fDirty) {
                vtx::win::Wake(*q);
            }
        }
        // Both lists keep their room: no allocation a trace.
        wake.clear();
        if (queues.empty()) {
            queues.swap(wake);
        }
    }

    // A thread that ends hands over what it drew last.
    ~PendingWakes()
    {
        Publish(true, true);
    }
};
thread_local PendingWakes t_pending;

long long Area(const QRect& rc)
{
    return rc.isEmpty() ? 0 : static_cast<long long>(rc.width()) * rc.height();
}

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

QPainter& KeptPainter(Canvas& canvas)
{
    if (!canvas.pPainter) {
        canvas.pPainter = std::make_unique<QPainter>(&canvas.image);
        return *canvas.pPainter;
    }
    QPainter& painter = *canvas.pPainter;
    if (painter.hasClipping()) {
        painter.setClipping(false);
    }
    if (painter.worldTransform().type() != QTransform::TxNone) {
        painter.resetTransform();
    }
    return painter;
}

void EndKeptPainter(Canvas& canvas)
{
    canvas.pPainter.reset();
    canvas.rcKeptClip = QRect();
}

void ClipKeptPainter(Canvas& canvas, const QRect& rc)
{
    QPainter& painter = *canvas.pPainter;
    // The painter keeps its last clip while clipping is off: the same rectangle again is only switched on, as
    // setting a clip makes the host allocate it anew.
    if (canvas.rcKeptClip == rc && !canvas.rcKeptClip.isNull()) {
        painter.setClipping(true);
    } else {
        painter.setClipRect(rc);
        canvas.rcKeptClip = rc;
    }
}

void CanvasLock::lock()
{
    // Longer than a drawing call at the usual sizes holds the lock, far shorter than a trace's period.
    constexpr auto kSpin = std::chrono::microseconds(50);
    if (m_mutex.try_lock()) {
        return;
    }
    const auto tGiveUp = std::chrono::steady_clock::now() + kSpin;
    do {
        for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (m_mutex.try_lock()) {
                return;
            }
        }
    } while (std::chrono::steady_clock::now() < tGiveUp);
    m_mutex.lock();
}

void PublishSurfaceChanges()
{
    t_pending.Publish(true, false);
}

void ResumeDrawing()
{
    t_pending.Resume();
}

void AddDamage(Canvas& canvas, const QRect& rcChanged)
{
    const QRect rc = rcChanged & QRect(QPoint(0, 0), PelSize(canvas.image));
    if (rc.isEmpty()) {
        return;
    }
    // Into a rectangle it overlaps or touches when the two together cover no more than each alone; else into a
    // free slot; else into the rectangle that grows least.
    QRect* pBest = nullptr;
    long long llBestGrowth = 0;
    for (QRect& r : canvas.arcDamage) {
        if (r.isEmpty()) {
            continue;
        }
        const long long llGrowth = Area(r.united(rc)) - Area(r);
        if (llGrowth <= Area(rc) - Area(r & rc)) {
            r |= rc;
            return;
        }
        if (pBest == nullptr || llGrowth < llBestGrowth) {
            pBest = &r;
            llBestGrowth = llGrowth;
        }
    }
    for (QRect& r : canvas.arcDamage) {
        if (r.isEmpty()) {
            r = rc;
            return;
        }
    }
    *pBest |= rc;
}

void InvalidateAll(Window& w, bool fErase)
{
    AddUpdate(w, WholeWindow(w), fErase);
}

void SurfaceChanged(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        return;
    }
    if (g_probeHooks.pfnSurfaceChanged != nullptr) {
        g_probeHooks.pfnSurfaceChanged(hwnd);
    }
    bool fFirst = false;
    {
        std::lock_guard guard(w->queue->lock);
        if (std::find(w->queue->dirty.begin(), w->queue->dirty.end(), hwnd) == w->queue->dirty.end()) {
            fFirst = w->queue->dirty.empty();
            w->queue->dirty.push_back(hwnd);
        }
    }
    if (w->queue == ThisThread()) {
        // The window thread flushes before it next waits.
        if (fFirst) {
            Wake(*w->queue);
        }
        return;
    }
    const auto tNow = std::chrono::steady_clock::now();
    t_pending.Add(w->queue, tNow);
    if (tNow - t_pending.tFirst >= kLongestDeferral) {
        t_pending.Publish(false, true);
    }
}

void FlushSurfaces()
{
    auto self = ThisThread();
    // While drawing threads are in the middle of a pass, what they drew so far waits: the last of them to finish
    // wakes this thread for the whole pass, handed over once. A pass that takes longer than kLongestDeferral (a
    // drawing thread that runs on without waiting) is handed over as it is, when the timer below wakes this thread.
    static QTimer* s_pTimer = nullptr;
    if (g_cRunningDrawers.load() > 0) {
        const long long nsLeft = std::chrono::nanoseconds(kLongestDeferral).count() -
            (NowNs() - g_nsRunningSince.load());
        if (nsLeft > 0) {
            bool fDirty = false;
            {
                std::lock_guard guard(self->lock);
                fDirty = !self->dirty.empty();
            }
            if (fDirty && self->fWindowThread) {
                if (s_pTimer == nullptr) {
                    s_pTimer = new QTimer;
                    s_pTimer->setSingleShot(true);
                    s_pTimer->setTimerType(Qt::PreciseTimer);
                }
                if (!s_pTimer->isActive()) {
                    s_pTimer->start(static_cast<int>(nsLeft / 1000000 + 1));
                }
            }
            return;
        }
    }
    if (s_pTimer != nullptr) {
        s_pTimer->stop();
    }
    // Swapped with the queue's list, both keeping their room: no allocation a flush.
    thread_local std::vector<HWND> t_dirty;
    std::vector<HWND>& dirty = t_dirty;
    dirty.clear();
    {
        std::lock_guard guard(self->lock);
        dirty.swap(self->dirty);
    }
    for (HWND hwnd : dirty) {
        auto w = FindWindow(hwnd);
        if (!w || w->widget == nullptr || !w->surface) {
            continue;
        }
        QRegion rgn;
        {
            std::lock_guard guard(w->surface->lock);
            for (QRect& rc : w->surface->arcDamage) {
                if (!rc.isEmpty()) {
                    rgn += rc;
                    rc = QRect();
                }
            }
        }
        if (!rgn.isEmpty()) {
            w->widget->update(rgn);
        }
    }
}

}  // namespace vtx::win

using namespace vtx::win;

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinInvalidateRect: no such window.");
        return FALSE;
    }
    if (w->surface) {
        AddUpdate(*w, prcl != nullptr ? *prcl : WholeWindow(*w), false);
    }
    if (fIncludeChildren) {
        // Children's rectangles are their own: the whole of each child is invalidated.
        for (HWND hwndChild : ChildrenOf(hwnd)) {
            WinInvalidateRect(hwndChild, nullptr, TRUE);
        }
    }
    return TRUE;
}

BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL /*fIncludeChildren*/)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinValidateRect: no such window.");
        return FALSE;
    }
    std::lock_guard guard(w->queue->lock);
    // A bounding rectangle can only lose what it wholly covers.
    if (prcl == nullptr ||
        (prcl->xLeft <= w->rclUpdate.xLeft && prcl->yBottom <= w->rclUpdate.yBottom &&
         prcl->xRight >= w->rclUpdate.xRight && prcl->yTop >= w->rclUpdate.yTop)) {
        w->rclUpdate = RECTL{};
        w->fErase = false;
        std::erase(w->queue->invalid, hwnd);
    }
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w || w->queue != ThisThread()) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinUpdateWindow: not a window of the calling thread.");
        return FALSE;
    }
    bool fInvalid = false;
    {
        std::lock_guard guard(w->queue->lock);
        fInvalid = std::find(w->queue->invalid.begin(), w->queue->invalid.end(), hwnd) != w->queue->invalid.end();
        std::erase(w->queue->invalid, hwnd);
    }
    if (fInvalid) {
        w->pfn(hwnd, WM_PAINT, nullptr, nullptr);
    }
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint)
{
    auto w = FindWindow(hwnd);
    if (!w || !w->surface) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinBeginPaint: the window has no picture.");
        return NULLHANDLE;
    }
    RECTL rcl{};
    {
        std::lock_guard guard(w->queue->lock);
        rcl = w->rclUpdate;
        w->rclUpdate = RECTL{};
        w->fErase = false;
        std::erase(w->queue->invalid, hwnd);
    }
    if (prclPaint != nullptr) {
        *prclPaint = rcl;
    }
    if (hps != NULLHANDLE) {
        return hps;
    }
    hps = CreateSurfacePS(hwnd);
    if (hps != NULLHANDLE) {
        std::lock_guard guard(g_paintLock);
        PaintPresentationSpaces().insert(hps);
    }
    return hps;
}

BOOL WinEndPaint(HPS hps)
{
    bool fOwn = false;
    {
        std::lock_guard guard(g_paintLock);
        fOwn = PaintPresentationSpaces().erase(hps) != 0;
    }
    if (fOwn) {
        DestroySurfacePS(hps);
    }
    return TRUE;
}
