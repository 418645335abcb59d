// Positions, visibility, focus and activation: WinSetWindowPos, WinQueryWindowPos, WinQueryWindowRect,
// WinShowWindow, WinIsWindowVisible, WinIsWindowShowing, WinSetRect, WinSetFocus, WinQueryFocus,
// WinSetActiveWindow, WinQueryActiveWindow. SWP_ZORDER orders a child among its siblings and a top-level window
// on the desktop. Queries answer on any thread from the table; changes run on the
// window's thread (a worker's call waits for it there).
#include "platform/win/errorinfo.h"
#include "platform/win/winstate.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

using namespace vtx::win;

namespace vtx::win {

namespace {

QPointer<QWidget> g_pActivate;  // window thread: the window to make active once the batch ends
// Nesting depth of the live ActivationBatch objects. Above zero, RequestActivation stores its
// window instead of activating it.
int g_cBatches = 0;  // window thread

// Null, hidden and already active windows are passed over, so a stored request that has become
// pointless does no harm.
void Activate(QWidget* pTop)
{
    if (pTop != nullptr && pTop->isVisible() && QApplication::activeWindow() != pTop) {
        pTop->activateWindow();
    }
}

}  // namespace

// There is one slot, so within a batch the last request wins: asking for A and then B activates B
// alone.
void RequestActivation(QWidget* pTop)
{
    if (g_cBatches > 0 || !OnWindowThread()) {
        g_pActivate = pTop;
    } else {
        Activate(pTop);
    }
}

ActivationBatch::ActivationBatch()
{
    if (OnWindowThread()) {
        ++g_cBatches;
    }
}

// The thread test comes first and mirrors the constructor, so other threads leave the count alone.
// With two nested batches the count goes 2, 1, 0, and the stored window is activated when the
// outer one ends.
ActivationBatch::~ActivationBatch()
{
    if (OnWindowThread() && --g_cBatches == 0) {
        ApplyActivation();
    }
}

// The slot is emptied before activating, so a request stored while Activate runs is kept for
// later. The QPointer turns null if the widget was destroyed meanwhile, and Activate ignores null.
void ApplyActivation()
{
    QPointer<QWidget> pTop = g_pActivate;
    g_pActivate = nullptr;
    Activate(pTop);
}

}  // namespace vtx::win

namespace {

// A child's z-order is its place among its siblings: on top of them, below them all, or just behind one of
// them. Its top-level window stays where it is on the desktop.
void StackAmongSiblings(Window& w, HWND hwndInsertBehind)
{
    if (hwndInsertBehind == HWND_TOP) {
        w.widget->raise();
    } else if (hwndInsertBehind == HWND_BOTTOM) {
        // stackUnder only makes sense between siblings, hence the test for a common parent. An
        // unknown handle, the window itself or a window from elsewhere leaves the order as it is.
        w.widget->lower();
    } else if (auto behind = FindWindow(hwndInsertBehind); behind && behind->widget != nullptr &&
               behind->widget != w.widget && behind->widget->parentWidget() == w.widget->parentWidget()) {
        w.widget->stackUnder(behind->widget);
    }
}

}  // namespace

// Records the new state in the window table first, then brings the widget into line with it. Each
// part acts only when its flag is set, so the other arguments may hold anything.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinSetWindowPos: no such window.");
        return FALSE;
    }
    // The same call is repeated on the window's thread and its result returned, so everything
    // below touches the widget from that thread only.
    if (w->queue != ThisThread()) {
        return LONGFROMMR(RunOnWindowThread(
            hwnd, [=] { return MRFROMLONG(WinSetWindowPos(hwnd, hwndInsertBehind, x, y, cx, cy, fl)); }));
    }
    {
        std::lock_guard guard(g_tableLock);
        // Move keeps the size and comes before the sizing, which measures from the new corner.
        // {10,10,110,60} moved to (20,30) becomes {20,30,120,80}; sized to 50 by 40 it ends as
        // {20,30,70,70}.
        if ((fl & SWP_MOVE) != 0) {
            const LONG cxNow = w->rcl.xRight - w->rcl.xLeft;
            const LONG cyNow = w->rcl.yTop - w->rcl.yBottom;
            w->rcl = RECTL{x, y, x + cxNow, y + cyNow};
        }
        if ((fl & SWP_SIZE) != 0) {
            // A negative width or height counts as zero, so the stored rectangle is never inverted
            // by sizing.
            w->rcl.xRight = w->rcl.xLeft + std::max<LONG>(cx, 0);
            w->rcl.yTop = w->rcl.yBottom + std::max<LONG>(cy, 0);
        }
        if ((fl & SWP_SHOW) != 0) {
            w->fVisible = true;
        }
        // Tested after SWP_SHOW, so hiding wins when both flags are given.
        if ((fl & SWP_HIDE) != 0) {
            w->fVisible = false;
        }
    }
    // For a window without a widget the table entry is all there is to change.
    if (w->widget == nullptr) {
        return TRUE;
    }
    // Restoring comes before PlaceWidget, so that the placement meets a widget in its normal
    // state.
    if ((fl & SWP_RESTORE) != 0 && (w->widget->isMinimized() || w->widget->isMaximized())) {
        w->widget->showNormal();
    }
    if ((fl & (SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_HIDE)) != 0) {
        PlaceWidget(*w);
    }
    // A frame or a window with a client is laid out again once its own rectangle and widget are
    // settled.
    if (w->flFrame != 0 || w->hwndClient != NULLHANDLE) {
        LayoutFrame(hwnd);
    }
    if ((fl & SWP_MINIMIZE) != 0) {
        w->widget->showMinimized();
    }
    // isWindow() is false for a child widget. Its order changes among its siblings, and its
    // top-level window is not raised.
    if ((fl & SWP_ZORDER) != 0 && !w->widget->isWindow()) {
        StackAmongSiblings(*w, hwndInsertBehind);
    } else if ((fl & SWP_ZORDER) != 0 || (fl & SWP_ACTIVATE) != 0) {
        if (hwndInsertBehind == HWND_BOTTOM) {
            w->widget->lower();
        } else {
            RaiseWindow(w->widget);
        }
    }
    // Tested after the placement, so SWP_SHOW together with SWP_ACTIVATE can activate a window
    // that was hidden until now. Activation belongs to the top level, hence window().
    if ((fl & SWP_ACTIVATE) != 0 && w->widget->isVisible()) {
        RequestActivation(w->widget->window());
    }
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    auto w = FindWindow(hwnd);
    if (!w || pswp == nullptr) {
        SetLastError(NULLHANDLE, w ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND, "WinQueryWindowPos failed.");
        return FALSE;
    }
    std::lock_guard guard(g_tableLock);
    // The flags describe the state so that WinSetWindowPos with this record puts the window back as it is.
    pswp->fl = SWP_SIZE | SWP_MOVE | (w->fVisible ? SWP_SHOW : SWP_HIDE) | (w->fMinimized ? SWP_MINIMIZE : SWP_RESTORE);
    pswp->x = w->rcl.xLeft;
    pswp->y = w->rcl.yBottom;
    pswp->cx = w->rcl.xRight - w->rcl.xLeft;
    pswp->cy = w->rcl.yTop - w->rcl.yBottom;
    // fl carries no SWP_ZORDER, so handing this record back does not restack a child.
    pswp->hwndInsertBehind = HWND_TOP;
    pswp->hwnd = hwnd;
    pswp->ulReserved1 = 0;
    pswp->ulReserved2 = 0;
    return TRUE;
}

// The rectangle is in the window's own coordinates: one stored as {20,30,70,70} is reported as
// {0,0,50,40}. The desktop is answered from the system values, without a table lookup.
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl)
{
    if (prcl == nullptr) {
        SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "WinQueryWindowRect: no rectangle.");
        return FALSE;
    }
    if (hwnd == HWND_DESKTOP) {
        *prcl = RECTL{0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)};
        return TRUE;
    }
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinQueryWindowRect: no such window.");
        return FALSE;
    }
    std::lock_guard guard(g_tableLock);
    *prcl = RECTL{0, 0, w->rcl.xRight - w->rcl.xLeft, w->rcl.yTop - w->rcl.yBottom};
    return TRUE;
}

// The zeros are ignored, because neither SWP_MOVE nor SWP_SIZE is passed. Position and size stay.
BOOL WinShowWindow(HWND hwnd, BOOL fShow)
{
    return WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

// A window counts as visible only if it and its whole parent chain have the visible flag. An
// unknown handle in the chain makes the answer FALSE; the desktop itself is visible.
BOOL WinIsWindowVisible(HWND hwnd)
{
    if (hwnd == NULLHANDLE || hwnd == HWND_DESKTOP) {
        return hwnd == HWND_DESKTOP ? TRUE : FALSE;
    }
    // Held for the whole walk so the parent links can't change midway, which is why the lookup is
    // FindWindowLocked.
    std::lock_guard guard(g_tableLock);
    for (HWND h = hwnd; h != NULLHANDLE && h != HWND_DESKTOP;) {
        auto w = FindWindowLocked(h);
        if (!w || !w->fVisible) {
            return FALSE;
        }
        h = w->hwndParent;
    }
    return TRUE;
}

// Stricter than WinIsWindowVisible: a minimized or zero-sized window anywhere in the chain also
// means FALSE. Being covered by other windows is not considered.
BOOL WinIsWindowShowing(HWND hwnd)
{
    if (!WinIsWindowVisible(hwnd)) {
        return FALSE;
    }
    std::lock_guard guard(g_tableLock);
    for (HWND h = hwnd; h != NULLHANDLE && h != HWND_DESKTOP;) {
        auto w = FindWindowLocked(h);
        if (!w || w->fMinimized || w->rcl.xRight <= w->rcl.xLeft || w->rcl.yTop <= w->rcl.yBottom) {
            return FALSE;
        }
        h = w->hwndParent;
    }
    return TRUE;
}

// Stores the four values as given, without ordering them, so an inverted rectangle stays inverted.
BOOL WinSetRect(HAB /*hab*/, PRECTL prcl, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop)
{
    if (prcl == nullptr) {
        return FALSE;
    }
    *prcl = RECTL{xLeft, yBottom, xRight, yTop};
    return TRUE;
}

BOOL WinSetFocus(HWND /*hwndDesktop*/, HWND hwndNewFocus)
{
    auto w = FindWindow(hwndNewFocus);
    if (!w || w->widget == nullptr) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinSetFocus: no such window.");
        return FALSE;
    }
    return LONGFROMMR(RunOnWindowThread(hwndNewFocus, [w] {
        NoteFocusTarget(w->hwnd);
        // Focus lives in the active window: take the window's top level along.
        RequestActivation(w->widget->window());
        // Qt remembers the focus widget of an inactive window and gives it the focus on
        // activation, so this also holds while a batch delays the activation.
        w->widget->setFocus(Qt::OtherFocusReason);
        NoteFocusRequested(w->widget);
        return MRFROMLONG(TRUE);
    }));
}

// The raise happens at once, while the activation waits for the end of a batch if one is open.
BOOL WinSetActiveWindow(HWND /*hwndDesktop*/, HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w || w->widget == nullptr) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinSetActiveWindow: no such window.");
        return FALSE;
    }
    return LONGFROMMR(RunOnWindowThread(hwnd, [w] {
        RaiseWindow(w->widget);
        RequestActivation(w->widget->window());
        return MRFROMLONG(TRUE);
    }));
}

// Qt's focus widget may be read on the window thread only, so other threads wait for the answer
// from there. Before a window thread exists there is no focus, and the result is NULLHANDLE.
HWND WinQueryFocus(HWND /*hwndDesktop*/)
{
    auto q = WindowThread();
    if (!q) {
        return NULLHANDLE;
    }
    return LONGFROMMR(RunOnThread(q, [] { return MRFROMLONG(HwndOfWidget(QApplication::focusWidget())); }));
}

// Goes to the window thread for the same reason as WinQueryFocus. The handle is that of Qt's
// active top-level widget.
HWND WinQueryActiveWindow(HWND /*hwndDesktop*/)
{
    auto q = WindowThread();
    if (!q) {
        return NULLHANDLE;
    }
    return LONGFROMMR(RunOnThread(q, [] { return MRFROMLONG(HwndOfWidget(QApplication::activeWindow())); }));
}
