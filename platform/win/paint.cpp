// Update regions and painting: WinInvalidateRect, WinValidateRect, WinUpdateWindow, WinBeginPaint and
// WinEndPaint. Invalidation from any thread; painting on the window's thread.
//
// A window's update region is kept as its bounding rectangle. The window's thread gets WM_PAINT for it once its
// queue is otherwise empty (queue.cpp). What the painting draws reaches the screen as any drawing does
// (handover.cpp).
#include "platform/win/errorinfo.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <algorithm>
#include <set>

namespace vtx::win {

ProbeHooks g_probeHooks;

namespace {

// Guards the set below and nothing more. It is held just for an insert or erase, never across the
// calls that create or destroy a presentation space.
std::mutex g_paintLock;
// Holds the presentation spaces that WinBeginPaint created itself, so that WinEndPaint can tell
// them from those a caller brought along.
std::set<HPS>& PaintPresentationSpaces()
{
    static std::set<HPS> set;
    return set;
}

// y grows upwards, so a rectangle with its top at or below its bottom is empty. RECTL{} counts as
// empty too, and that is how a window with nothing to paint is stored.
bool IsEmpty(const RECTL& rcl)
{
    return rcl.xRight <= rcl.xLeft || rcl.yTop <= rcl.yBottom;
}

// Empty inputs have to drop out first. Otherwise {10,10,20,20} joined with an all-zero region
// would stretch to the origin and give {0,0,20,20}.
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

// Rectangles that don't meet come out inverted: {0,0,10,10} and {20,0,30,10} give {20,0,10,10},
// which is turned into RECTL{}.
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

// Clips to the window, then grows the bounding rectangle: {0,0,10,10} followed by {50,50,60,60}
// leaves {0,0,60,60}. The window's size is read before the queue's lock is taken, so the table
// lock and the queue lock are not nested here.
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
        // A window stands in the list at most once, however many rectangles are added before it
        // paints.
        if (std::find(w.queue->invalid.begin(), w.queue->invalid.end(), w.hwnd) == w.queue->invalid.end()) {
            w.queue->invalid.push_back(w.hwnd);
        }
    }
    // The region and the list entry are in place before the wake, so the woken thread finds them.
    Wake(*w.queue);
}

}  // namespace

void InvalidateAll(Window& w, bool fErase)
{
    AddUpdate(w, WholeWindow(w), fErase);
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
    // A window without a surface has nothing of its own to paint, but its children may still need
    // it.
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

// The region goes completely or not at all: with {0,0,10,10} pending, validating {0,0,5,10}
// changes nothing, while {0,0,10,10} or a null pointer clears it.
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
    // Test and removal happen under one lock, so a paint done here is not delivered again from the
    // queue. rclUpdate stays, because WinBeginPaint has yet to hand it out.
    bool fInvalid = false;
    {
        std::lock_guard guard(w->queue->lock);
        fInvalid = std::find(w->queue->invalid.begin(), w->queue->invalid.end(), hwnd) != w->queue->invalid.end();
        std::erase(w->queue->invalid, hwnd);
    }
    if (fInvalid) {
        // Called with the lock released, since the window procedure's WinBeginPaint takes the same
        // lock.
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
        // Region and list entry are taken together before any drawing. An invalidation that
        // arrives during painting therefore starts a new region and lists the window again,
        // instead of being lost.
        std::lock_guard guard(w->queue->lock);
        rcl = w->rclUpdate;
        w->rclUpdate = RECTL{};
        w->fErase = false;
        std::erase(w->queue->invalid, hwnd);
    }
    if (prclPaint != nullptr) {
        *prclPaint = rcl;
    }
    // A caller's own presentation space is not recorded, so WinEndPaint leaves it alive.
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
        // The erase both asks and settles ownership: a second WinEndPaint with the same handle
        // finds nothing and destroys nothing.
        fOwn = PaintPresentationSpaces().erase(hps) != 0;
    }
    if (fOwn) {
        DestroySurfacePS(hps);
    }
    return TRUE;
}
