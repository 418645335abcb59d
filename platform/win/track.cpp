// Rectangle tracking: WinTrackRect with TF_MOVE. The outline is a small frameless top-level widget on the window
// thread; the tests' probes see where it is placed through probehooks.h.
//
// While the outline is up, an application-wide filter takes the pointer's moves and the keys for it; the
// release of the button that started the drag is passed on, so the window still gets its WM_BUTTON1UP and
// WM_BUTTON1MOTIONEND. The loop is the modal one of modal.h; a WM_QUIT cancels the tracking.
//
// Where the display server alone places and moves windows (VtxQueryPlacesWindows), no outline is shown: a drag
// with button 1 becomes the display server's own move of the window the button went down in, and the rectangle
// stays as it was, since the program cannot learn where the window went.
#include "platform/win/errorinfo.h"
#include "platform/win/input.h"
#include "platform/win/modal.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vtx::win {

namespace {

constexpr int kOutlineWidth = 2;

std::mutex g_trackLock;
bool g_fTrackOpen = false;  // g_trackLock

class OutlineWidget : public QWidget {
public:
    OutlineWidget()
        : QWidget(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                      Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

    // Screen pels, bottom-left origin.
    void Place(const RECTL& rcl)
    {
        const QRect geo = ToQRect(rcl, DesktopHeight());
        setGeometry(geo);
        // Only the ring is the window: what lies under the outline stays visible without a compositor.
        const QRect inner = rect().adjusted(kOutlineWidth, kOutlineWidth, -kOutlineWidth, -kOutlineWidth);
        setMask(QRegion(rect()).subtracted(QRegion(inner)));
        // The rectangle asked for, not geometry(): a platform may report a moved top-level window's new place
        // only later, through its event queue.
        if (g_probeHooks.pfnOutlinePlaced != nullptr) {
            g_probeHooks.pfnOutlinePlaced(rcl);
        }
    }

protected:
    void paintEvent(QPaintEvent* /*pEvent*/) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgb(ColorOfIndex(CLR_DARKGRAY)));
    }
};

enum class TrackEnd { Open, Accepted, Cancelled };

struct Tracking {
    TRACKINFO ti{};  // screen pels
    RECTL rclStart{};
    QPoint ptStart;  // pointer at the start, Qt screen coordinates
    QPoint ptNow;
    LONG dxKeys = 0;  // keyboard steps so far
    LONG dyKeys = 0;
    bool fButtonDrag = false;  // started with button 1 down: its release ends the tracking
    TrackEnd end = TrackEnd::Open;
    OutlineWidget* pOutline = nullptr;

    // The outline follows the pointer and the keys from where it started, stopped at the boundary's edges.
    void Follow()
    {
        const LONG cx = rclStart.xRight - rclStart.xLeft;
        const LONG cy = rclStart.yTop - rclStart.yBottom;
        const RECTL& bnd = ti.rclBoundary;
        LONG x = rclStart.xLeft + (ptNow.x() - ptStart.x()) + dxKeys;
        LONG y = rclStart.yBottom - (ptNow.y() - ptStart.y()) + dyKeys;
        x = std::max(bnd.xLeft, std::min(x, bnd.xRight - cx));
        y = std::max(bnd.yBottom, std::min(y, bnd.yTop - cy));
        ti.rclTrack = RECTL{x, y, x + cx, y + cy};
        if (pOutline != nullptr) {
            pOutline->Place(ti.rclTrack);
        }
    }

    void Finish(TrackEnd how)
    {
        if (end == TrackEnd::Open) {
            end = how;
            // Wakes the loop, which may be waiting in Qt's dispatcher.
            WinPostMsg(NULLHANDLE, WM_NULL, nullptr, nullptr);
        }
    }
};

class TrackFilter : public QObject {
public:
    explicit TrackFilter(Tracking& tracking) : m_tracking(tracking) {}

protected:
    bool eventFilter(QObject* /*pObject*/, QEvent* pEvent) override
    {
        Tracking& t = m_tracking;
        if (t.end != TrackEnd::Open) {
            return false;
        }
        switch (pEvent->type()) {
        case QEvent::MouseMove:
            t.ptNow = static_cast<QMouseEvent*>(pEvent)->globalPosition().toPoint();
            t.Follow();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!t.fButtonDrag && static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton) {
                t.Finish(TrackEnd::Accepted);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (t.fButtonDrag && static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton) {
                t.Finish(TrackEnd::Accepted);
                return false;
            }
            return true;
        case QEvent::KeyPress: OnKey(*static_cast<QKeyEvent*>(pEvent)); return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: return true;
        default: return false;
        }
    }

private:
    void OnKey(const QKeyEvent& event)
    {
        Tracking& t = m_tracking;
        switch (event.key()) {
        case Qt::Key_Left: t.dxKeys -= t.ti.cxKeyboard; break;
        case Qt::Key_Right: t.dxKeys += t.ti.cxKeyboard; break;
        case Qt::Key_Down: t.dyKeys -= t.ti.cyKeyboard; break;
        case Qt::Key_Up: t.dyKeys += t.ti.cyKeyboard; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: t.Finish(TrackEnd::Accepted); return;
        case Qt::Key_Escape: t.Finish(TrackEnd::Cancelled); return;
        default: return;
        }
        // Steps that went past an edge are not kept, so the way back starts at the edge.
        t.Follow();
        t.dxKeys = t.ti.rclTrack.xLeft - t.rclStart.xLeft - (t.ptNow.x() - t.ptStart.x());
        t.dyKeys = t.ti.rclTrack.yBottom - t.rclStart.yBottom + (t.ptNow.y() - t.ptStart.y());
    }

    Tracking& m_tracking;
};

// The screen offset of hwndTrack's bottom-left corner (0, 0 for the desktop).
bool TrackOrigin(HWND hwndTrack, POINTL* pptl)
{
    *pptl = POINTL{0, 0};
    if (hwndTrack == HWND_DESKTOP || hwndTrack == NULLHANDLE) {
        return true;
    }
    auto w = FindWindow(hwndTrack);
    if (!w || w->widget == nullptr) {
        return false;
    }
    const QPoint global = w->widget->mapToGlobal(QPoint(0, w->widget->height()));
    *pptl = POINTL{global.x(), DesktopHeight() - global.y()};
    return true;
}

// Whether a WM_BUTTON1UP waits in the calling thread's queue: the release the program has yet to see.
bool Button1UpQueued()
{
    const auto q = ThisThread();
    std::lock_guard guard(q->lock);
    return std::any_of(q->posted.begin(), q->posted.end(), [](const QMSG& qmsg) { return qmsg.msg == WM_BUTTON1UP; });
}

// The display server's own move of the window that button 1 went down in, while the button is down; FALSE, the
// rectangle unchanged: the tracking is the display server's.
BOOL HandOverToSystemMove(bool fButtonDrag)
{
    QWidget* pTop = Button1Window();
    if (!fButtonDrag || pTop == nullptr || pTop->windowHandle() == nullptr) {
        return FALSE;
    }
    const bool fTaken = pTop->windowHandle()->startSystemMove();
    if (g_probeHooks.pfnSystemMove != nullptr) {
        g_probeHooks.pfnSystemMove(HwndOfWidget(pTop), fTaken);
    }
    return FALSE;
}

void Offset(RECTL& rcl, LONG dx, LONG dy)
{
    rcl.xLeft += dx;
    rcl.xRight += dx;
    rcl.yBottom += dy;
    rcl.yTop += dy;
}

}  // namespace

}  // namespace vtx::win

using namespace vtx::win;

BOOL WinTrackRect(HWND hwndTrack, HPS /*hps*/, PTRACKINFO pti)
{
    const HAB hab = CurrentAnchor();
    if (pti == nullptr || (pti->fs & TF_MOVE) != TF_MOVE) {
        SetLastError(hab, PMERR_INVALID_FLAG, "WinTrackRect: only moving (TF_MOVE) is supported.");
        return FALSE;
    }
    if (!OnWindowThread() || ThisThread()->hmq == NULLHANDLE) {
        SetLastError(hab, PMERR_WRONG_THREAD, "WinTrackRect: tracking runs on the window thread.");
        return FALSE;
    }
    POINTL ptlOrigin;
    if (!TrackOrigin(hwndTrack, &ptlOrigin)) {
        SetLastError(hab, PMERR_INVALID_HWND, "WinTrackRect: no such window.");
        return FALSE;
    }
    {
        std::lock_guard guard(g_trackLock);
        if (g_fTrackOpen) {
            SetLastError(hab, PMERR_INVALID_PARAMETER, "WinTrackRect: a tracking is already open.");
            return FALSE;
        }
    }
    InstallInputFilter();
    Tracking t;
    t.ti = *pti;
    Offset(t.ti.rclTrack, ptlOrigin.x, ptlOrigin.y);
    Offset(t.ti.rclBoundary, ptlOrigin.x, ptlOrigin.y);
    t.rclStart = t.ti.rclTrack;
    // The button counts as down while the program has not yet had its release: a busy program may handle the
    // drag's start when the host has long seen the button come up. Such a drag is over where the button came up.
    const bool fReleaseQueued = Button1UpQueued();
    t.fButtonDrag = fReleaseQueued || (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    // A drag is announced once the pointer has gone some way from the press; the outline takes that way along.
    t.ptStart = t.fButtonDrag ? Button1DownPos() : LastPointerPos();
    t.ptNow = fReleaseQueued ? Button1UpPos() : LastPointerPos();
    if (!ProgramPlacesWindows()) {
        return HandOverToSystemMove(t.fButtonDrag && !fReleaseQueued);
    }
    t.Follow();
    if (fReleaseQueued) {
        Offset(t.ti.rclTrack, -ptlOrigin.x, -ptlOrigin.y);
        pti->rclTrack = t.ti.rclTrack;
        return TRUE;
    }
    OutlineWidget outline;
    t.pOutline = &outline;
    outline.Place(t.ti.rclTrack);
    outline.show();
    // The keys steer the outline whichever window had the focus, or none.
    outline.grabKeyboard();
    TrackFilter filter(t);
    qApp->installEventFilter(&filter);
    {
        std::lock_guard guard(g_trackLock);
        g_fTrackOpen = true;
    }
    if (g_probeHooks.pfnTrackingOpen != nullptr) {
        g_probeHooks.pfnTrackingOpen(true);
    }

    ModalLoop modal;
    if (!modal.Run([&t] { return t.end != TrackEnd::Open; })) {
        t.end = TrackEnd::Cancelled;
    }
    qApp->removeEventFilter(&filter);
    outline.releaseKeyboard();
    {
        std::lock_guard guard(g_trackLock);
        g_fTrackOpen = false;
    }
    if (g_probeHooks.pfnTrackingOpen != nullptr) {
        g_probeHooks.pfnTrackingOpen(false);
    }
    if (t.end != TrackEnd::Accepted) {
        return FALSE;
    }
    Offset(t.ti.rclTrack, -ptlOrigin.x, -ptlOrigin.y);
    pti->rclTrack = t.ti.rclTrack;
    return TRUE;
}
