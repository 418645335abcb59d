// The hand-over of drawn surfaces to the screen: which thread hands a window's changes over, and when. Any thread
// tells SurfaceChanged of its drawing; the window thread runs FlushSurfaces each time round WinGetMsg, and only the
// surface's damage is copied and sent. Each change is also told to the probes' hook, when set.
//
// Another thread's drawing wakes the window thread only when the drawing thread next blocks in the layer (or once
// its changes are 20 ms old, for a thread that draws on without waiting): a renderer's pass of many calls (erase,
// grid, trace) is then handed to the screen once, whole, rather than piece by piece, each piece a wake-up, a copy
// and a transfer to the display; of threads drawing at the same time, the last to block wakes it for all. A
// surface presented directly (platform/surface/present.h) is handed over by that last thread itself, and the
// window thread is not woken for it at all.
#include "platform/surface/present.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>

namespace vtx::win {

using vtx::surface::Damage;

namespace {

// The window's height in pels.
int HeightOf(const Window& w)
{
    std::lock_guard guard(g_tableLock);
    return static_cast<int>(w.rcl.yTop - w.rcl.yBottom);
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

// Hands the changes of the queue's directly presented surfaces to the screen, from the calling thread.
void PresentDirectSurfaces(ThreadQueue& q)
{
    // Swapped with the queue's list, both keeping their room: no allocation a pass.
    thread_local std::vector<HWND> t_direct;
    std::vector<HWND>& direct = t_direct;
    direct.clear();
    {
        std::lock_guard guard(q.lock);
        if (q.dirtyDirect.empty()) {
            return;
        }
        direct.swap(q.dirtyDirect);
    }
    for (HWND hwnd : direct) {
        auto w = FindWindow(hwnd);
        if (!w || !w->surface) {
            continue;
        }
        if (g_probeHooks.pfnScreenPainted == nullptr) {
            vtx::surface::PresentDamage(*w->surface);
            continue;
        }
        QRegion rgn;
        vtx::surface::PresentDamage(*w->surface, &rgn);
        if (!rgn.isEmpty()) {
            g_probeHooks.pfnScreenPainted(hwnd, rgn, HeightOf(*w));
        }
    }
}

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
            // Surfaces presented directly are handed over here, by the last thread of the pass, and the window
            // thread sleeps on; it is woken for the others.
            PresentDirectSurfaces(*q);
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

}  // namespace

void PublishSurfaceChanges()
{
    t_pending.Publish(true, false);
}

void ResumeDrawing()
{
    t_pending.Resume();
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
        std::vector<HWND>& dirty = w->surface && w->surface->fDirect.load() ? w->queue->dirtyDirect : w->queue->dirty;
        if (std::find(dirty.begin(), dirty.end(), hwnd) == dirty.end()) {
            fFirst = w->queue->dirty.empty() && w->queue->dirtyDirect.empty();
            dirty.push_back(hwnd);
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
                fDirty = !self->dirty.empty() || !self->dirtyDirect.empty();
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
    PresentDirectSurfaces(*self);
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
        // The damage's rectangles are already in the order and shape of the host's regions: the region takes them
        // as they are, in one pass, rather than through a union for each.
        thread_local std::array<QRect, Damage::kMaxRects> t_arc;
        int cRects = 0;
        {
            std::lock_guard guard(w->surface->lock);
            vtx::surface::SettleSetPels(*w->surface);
            vtx::surface::NarrowDamage(*w->surface);
            cRects = w->surface->damage.Take(t_arc.data());
        }
        if (cRects > 0) {
            QRegion rgn;
            rgn.setRects(t_arc.data(), cRects);
            w->widget->update(rgn);
        }
    }
}

}  // namespace vtx::win
