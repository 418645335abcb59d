// The host widget behind every window with a picture, and the frame's layout: Qt's input and window events
// become posted messages here, and the paint event has the window's surface copied to the screen
// (platform/surface/toolkitcopy.h), or, for a window presented directly (platform/surface/present.h), has the
// display server copy it. Window thread only, except ScreenPixelRatio, which any thread may ask.
//
// No window procedure ever runs inside a Qt event handler: the program sees Qt's events only through its own
// message loop, in the order Qt delivered them.
#include "platform/surface/present.h"
#include "platform/surface/toolkitcopy.h"
#include "platform/win/controlkit.h"
#include "platform/win/input.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace vtx::win {

namespace {

QPointer<QWidget> g_pButton1Window;  // window thread: see Button1Window

int ParentHeight(const Window& w)
{
    if (w.widget != nullptr && w.widget->parentWidget() != nullptr) {
        return w.widget->parentWidget()->height();
    }
    return DesktopHeight();
}

MPARAM PointParam(const QPoint& pt, int height)
{
    return MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(pt.x())),
                        static_cast<USHORT>(static_cast<SHORT>(RowOf(pt.y(), height))));
}

void Post(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr)
{
    WinPostMsg(hwnd, msg, mp1, mp2);
}

class HostWidget : public QWidget {
public:
    HostWidget(HWND hwnd, QWidget* pParent, bool fFrame, ULONG flFrame)
        : QWidget(pParent), m_hwnd(hwnd), m_fFrame(fFrame), m_flFrame(flFrame)
    {
        if (pParent == nullptr) {
            Qt::WindowFlags fl = Qt::Window;
            if ((flFrame & FCF_TITLEBAR) == 0) {
                fl |= Qt::FramelessWindowHint;
            }
            if ((flFrame & FCF_TASKLIST) == 0) {
                fl |= Qt::Tool;
            }
            setWindowFlags(fl);
            // A window manager would give a newly shown window the keyboard on its own; here the program says
            // which window is active (SWP_ACTIVATE, WinSetFocus, WinSetActiveWindow), and the control panel that
            // comes up beside the display must leave the keyboard with it.
            setAttribute(Qt::WA_ShowWithoutActivating);
        }
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(fFrame ? Qt::NoFocus : Qt::StrongFocus);
        InstallInputFilter();
    }

    HWND Hwnd() const
    {
        return m_hwnd;
    }

    // A directly presented window is its own X window, whose pels only the layer's copies set: the toolkit neither
    // paints it nor keeps a picture of it.
    QPaintEngine* paintEngine() const override
    {
        return m_fDirect ? nullptr : QWidget::paintEngine();
    }

    void StopDirect(Window& w)
    {
        if (!m_fDirect) {
            return;
        }
        m_fDirect = false;
        w.surface->fDirect.store(false);
        vtx::surface::SetPresentWindow(*w.surface, 0);
        setAttribute(Qt::WA_PaintOnScreen, false);
        {
            // Changes not yet handed over go the toolkit's way now.
            std::lock_guard guard(w.queue->lock);
            if (std::erase(w.queue->dirtyDirect, m_hwnd) != 0) {
                w.queue->dirty.push_back(m_hwnd);
            }
        }
        update();
    }

protected:
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::WinIdChange && m_fDirect) {
            if (auto w = FindWindow(m_hwnd); w && w->surface) {
                vtx::surface::SetPresentWindow(*w->surface, static_cast<std::uint32_t>(internalWinId()));
            }
        }
        return QWidget::event(pEvent);
    }

    void paintEvent(QPaintEvent* pEvent) override
    {
        if (m_fFrame) {
            QPainter painter(this);
            PaintFrame(painter);
            return;
        }
        auto w = FindWindow(m_hwnd);
        if (!w || !w->surface) {
            return;
        }
        // A window moved to a screen of another pixel ratio gets a surface for it, and the program draws anew.
        if (vtx::surface::ResizeCanvas(*w->surface, size(), devicePixelRatioF(), BackgroundOf, m_hwnd)) {
            InvalidateAll(*w, true);
        }
        if (m_fDirect) {
            // What the display server lost, from the surface as it is now.
            vtx::surface::PresentRegion(*w->surface, pEvent->region());
            if (g_probeHooks.pfnScreenPainted != nullptr) {
                g_probeHooks.pfnScreenPainted(m_hwnd, pEvent->region(), height());
            }
            return;
        }
        QPainter painter(this);
        if (g_probeHooks.pfnScreenPainted == nullptr) {
            vtx::surface::PaintFromCanvas(painter, *w->surface, pEvent->region(), rect());
            return;
        }
        QRegion rgnPainted;
        vtx::surface::PaintFromCanvas(painter, *w->surface, pEvent->region(), rect(), &rgnPainted);
        g_probeHooks.pfnScreenPainted(m_hwnd, rgnPainted, height());
    }

    void resizeEvent(QResizeEvent* /*pEvent*/) override
    {
        auto w = FindWindow(m_hwnd);
        if (!w) {
            return;
        }
        const QSize size = this->size();
        SyncPosition(*w);
        if (w->surface) {
            vtx::surface::ResizeCanvas(*w->surface, size, devicePixelRatioF(), BackgroundOf, m_hwnd);
        }
        if (m_fFrame) {
            LayoutFrame(m_hwnd);
        }
        // Children keep their distance from the bottom-left corner.
        for (QObject* pChild : children()) {
            if (auto* pHost = dynamic_cast<HostWidget*>(pChild); pHost != nullptr && !m_fFrame) {
                if (auto child = FindWindow(pHost->Hwnd())) {
                    PlaceWidget(*child);
                }
            }
        }
        const LONG cxOld = w->cxReported < 0 ? 0 : w->cxReported;
        const LONG cyOld = w->cyReported < 0 ? 0 : w->cyReported;
        if (cxOld == size.width() && cyOld == size.height()) {
            return;
        }
        w->cxReported = size.width();
        w->cyReported = size.height();
        Post(m_hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(cxOld), static_cast<USHORT>(cyOld)),
             MPFROM2SHORT(static_cast<USHORT>(size.width()), static_cast<USHORT>(size.height())));
        const bool fGrew = size.width() > cxOld || size.height() > cyOld;
        if (w->surface && isVisible() && ((w->cls->flStyle & CS_SIZEREDRAW) != 0 || fGrew)) {
            InvalidateAll(*w, true);
        }
    }

    void moveEvent(QMoveEvent* /*pEvent*/) override
    {
        auto w = FindWindow(m_hwnd);
        if (!w) {
            return;
        }
        SyncPosition(*w);
        Post(m_hwnd, WM_MOVE);
        if (isWindow()) {
            // A top-level move moves every window inside it on the screen; those that asked are told.
            // A host widget carries no meta-object of its own, so the search is for widgets, then a cast.
            for (QWidget* pWidget : findChildren<QWidget*>()) {
                auto* pHost = dynamic_cast<HostWidget*>(pWidget);
                if (pHost == nullptr) {
                    continue;
                }
                if (auto child = FindWindow(pHost->Hwnd()); child && (child->cls->flStyle & CS_MOVENOTIFY) != 0) {
                    Post(child->hwnd, WM_MOVE);
                }
            }
        }
    }

    void showEvent(QShowEvent* /*pEvent*/) override
    {
        if (auto w = FindWindow(m_hwnd); w && w->surface) {
            StartDirect(*w);
            InvalidateAll(*w, true);
        }
    }

    void mousePressEvent(QMouseEvent* pEvent) override
    {
        if (m_fFrame) {
            StartSizing(pEvent);
            return;
        }
        const MPARAM mp1 = PointParam(pEvent->position().toPoint(), height());
        if (pEvent->button() == Qt::LeftButton) {
            m_fButton1 = true;
            m_fMotion = false;
            m_ptPress = pEvent->position().toPoint();
            g_pButton1Window = window();
            Post(m_hwnd, pEvent->type() == QEvent::MouseButtonDblClick ? WM_BUTTON1DBLCLK : WM_BUTTON1DOWN, mp1);
        } else if (pEvent->button() == Qt::RightButton) {
            Post(m_hwnd, WM_BUTTON2DOWN, mp1);
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* pEvent) override
    {
        mousePressEvent(pEvent);
    }

    void mouseMoveEvent(QMouseEvent* pEvent) override
    {
        if (m_fFrame) {
            TrackSizing(pEvent);
            return;
        }
        const QPoint pt = pEvent->position().toPoint();
        Post(m_hwnd, WM_MOUSEMOVE, PointParam(pt, height()));
        if (m_fButton1 && !m_fMotion && (pt - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
            m_fMotion = true;
            Post(m_hwnd, WM_BUTTON1MOTIONSTART, PointParam(m_ptPress, height()));
        }
    }

    void mouseReleaseEvent(QMouseEvent* pEvent) override
    {
        if (m_fFrame) {
            m_edges = {};
            return;
        }
        const MPARAM mp1 = PointParam(pEvent->position().toPoint(), height());
        if (pEvent->button() == Qt::LeftButton) {
            Post(m_hwnd, WM_BUTTON1UP, mp1);
            if (m_fMotion) {
                Post(m_hwnd, WM_BUTTON1MOTIONEND, mp1);
            }
            m_fButton1 = false;
            m_fMotion = false;
        } else if (pEvent->button() == Qt::RightButton) {
            Post(m_hwnd, WM_BUTTON2UP, mp1);
        }
    }

    void contextMenuEvent(QContextMenuEvent* pEvent) override
    {
        const bool fPointer = pEvent->reason() == QContextMenuEvent::Mouse;
        Post(m_hwnd, WM_CONTEXTMENU, PointParam(pEvent->pos(), height()), MPFROMSHORT(fPointer ? 1 : 0));
    }

    void keyPressEvent(QKeyEvent* pEvent) override
    {
        PostCharMessage(m_hwnd, *pEvent);
    }
    void keyReleaseEvent(QKeyEvent* pEvent) override
    {
        PostCharMessage(m_hwnd, *pEvent);
    }
    // Tab and Backtab are the program's keys (a dialog moves its focus on WM_CHAR), not Qt's focus chain.
    bool focusNextPrevChild(bool /*fNext*/) override
    {
        return false;
    }

    void focusInEvent(QFocusEvent* /*pEvent*/) override
    {
        FocusArrived(m_hwnd);
        Post(m_hwnd, WM_SETFOCUS, nullptr, MPFROM2SHORT(TRUE, FocusCameByKey(m_hwnd) ? TRUE : FALSE));
    }
    void focusOutEvent(QFocusEvent* /*pEvent*/) override
    {
        Post(m_hwnd, WM_SETFOCUS, nullptr, MPFROMSHORT(FALSE));
    }

    void changeEvent(QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::ActivationChange && isWindow()) {
            Post(m_hwnd, WM_ACTIVATE, MPFROMSHORT(isActiveWindow() ? 1 : 0), MPFROMHWND(m_hwnd));
        }
        QWidget::changeEvent(pEvent);
    }

    void closeEvent(QCloseEvent* pEvent) override
    {
        // Closing is the program's decision: it gets WM_CLOSE and the window stays.
        pEvent->ignore();
        Post(m_hwnd, WM_CLOSE);
    }

private:
    // A frame's client that holds no child windows, shown for the first time on whole device pixels, goes to the
    // screen directly where the display allows; the window is made an X window of its own for that, before the
    // toolkit maps it.
    void StartDirect(Window& w)
    {
        if (m_fShownBefore) {
            return;
        }
        m_fShownBefore = true;
        auto* pFrame = dynamic_cast<HostWidget*>(parentWidget());
        const qreal ratio = devicePixelRatioF();
        if (pFrame == nullptr || !pFrame->m_fFrame || !findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() ||
            ratio != std::floor(ratio) || !vtx::surface::DirectPresentation(ToolkitDisplay())) {
            return;
        }
        m_fDirect = true;
        w.surface->fDirect.store(true);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NativeWindow);
        vtx::surface::ResizeCanvas(*w.surface, size(), ratio, BackgroundOf, m_hwnd, true);
        vtx::surface::SetPresentWindow(*w.surface, static_cast<std::uint32_t>(winId()));
    }

    void SyncPosition(Window& w)
    {
        RECTL rcl = ToRectl(geometry(), ParentHeight(w));
        std::lock_guard guard(g_tableLock);
        if (isWindow() && !ProgramPlacesWindows()) {
            // The display server tells a top-level window its size, never its place: the window keeps the place
            // the program gave it, by its top-left corner as the host keeps it.
            const LONG cx = rcl.xRight - rcl.xLeft;
            const LONG cy = rcl.yTop - rcl.yBottom;
            rcl = RECTL{w.rcl.xLeft, w.rcl.yTop - cy, w.rcl.xLeft + cx, w.rcl.yTop};
        }
        w.rcl = rcl;
    }

    void PaintFrame(QPainter& painter)
    {
        auto w = FindWindow(m_hwnd);
        LONG cx = 0;
        LONG cy = 0;
        if (w) {
            std::lock_guard guard(g_tableLock);
            cx = w->cxBorder;
            cy = w->cyBorder;
        }
        painter.fillRect(rect(), QColor::fromRgb(ColorOfIndex(CLR_PALEGRAY)));
        if (cx > 0 || cy > 0) {
            PelFrame(painter, rect(), QColor::fromRgb(ColorOfIndex(CLR_DARKGRAY)));
        }
    }

    // A frame with a sizing border and no title bar has no host decoration: its border sizes it.
    void StartSizing(QMouseEvent* pEvent)
    {
        if ((m_flFrame & FCF_SIZEBORDER) == 0 || pEvent->button() != Qt::LeftButton) {
            return;
        }
        const QPoint pt = pEvent->position().toPoint();
        auto w = FindWindow(m_hwnd);
        if (!w) {
            return;
        }
        const int grip = std::max<int>(2, static_cast<int>(w->cxBorder));
        m_edges = {};
        if (pt.x() < grip)
            m_edges |= Qt::LeftEdge;
        if (pt.x() >= width() - grip)
            m_edges |= Qt::RightEdge;
        if (pt.y() < grip)
            m_edges |= Qt::TopEdge;
        if (pt.y() >= height() - grip)
            m_edges |= Qt::BottomEdge;
        m_geoStart = geometry();
        m_ptStart = pEvent->globalPosition().toPoint();
        // Where the display server alone places windows, only it can move an edge it shows: the left and top ones
        // move the window. A server without an interactive resize leaves the window as it is.
        if (!ProgramPlacesWindows()) {
            if (m_edges != Qt::Edges{} && windowHandle() != nullptr) {
                windowHandle()->startSystemResize(m_edges);
            }
            m_edges = {};
        }
    }

    void TrackSizing(QMouseEvent* pEvent)
    {
        if (m_edges == Qt::Edges{}) {
            return;
        }
        const QPoint d = pEvent->globalPosition().toPoint() - m_ptStart;
        QRect geo = m_geoStart;
        if (m_edges & Qt::LeftEdge)
            geo.setLeft(std::min(geo.left() + d.x(), geo.right() - 10));
        if (m_edges & Qt::RightEdge)
            geo.setRight(std::max(geo.right() + d.x(), geo.left() + 10));
        if (m_edges & Qt::TopEdge)
            geo.setTop(std::min(geo.top() + d.y(), geo.bottom() - 10));
        if (m_edges & Qt::BottomEdge)
            geo.setBottom(std::max(geo.bottom() + d.y(), geo.top() + 10));
        setGeometry(geo);
    }

    HWND m_hwnd;
    bool m_fFrame;
    ULONG m_flFrame;
    bool m_fShownBefore = false;
    bool m_fDirect = false;
    bool m_fButton1 = false;
    bool m_fMotion = false;
    QPoint m_ptPress;
    Qt::Edges m_edges;
    QRect m_geoStart;
    QPoint m_ptStart;
};

}  // namespace

qreal ScreenPixelRatio()
{
    return qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
}

QWidget* MakeHostWidget(HWND hwnd, QWidget* parent, bool fFrame, ULONG flFrame)
{
    return new HostWidget(hwnd, parent, fFrame, flFrame);
}

void StopDirectPresentation(Window& w)
{
    if (auto* pHost = dynamic_cast<HostWidget*>(w.widget); pHost != nullptr && w.surface) {
        pHost->StopDirect(w);
    }
}

void RaiseWindow(QWidget* pWidget)
{
    // The offscreen platform has no stacking order and says so on every call.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        pWidget->window()->raise();
    }
}

bool ProgramPlacesWindows()
{
    // The toolkit's platform plugins for Wayland are named "wayland", "wayland-egl" and so on.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QWidget* Button1Window()
{
    return g_pButton1Window;
}

HWND HwndOfWidget(QWidget* pWidget)
{
    auto* pHost = dynamic_cast<HostWidget*>(pWidget);
    return pHost != nullptr ? pHost->Hwnd() : NULLHANDLE;
}

void PlaceWidget(Window& w)
{
    if (w.widget == nullptr) {
        return;
    }
    RECTL rcl;
    {
        std::lock_guard guard(g_tableLock);
        rcl = w.rcl;
    }
    const QRect geo = ToQRect(rcl, ParentHeight(w));
    if (geo.width() > 0 && geo.height() > 0) {
        w.widget->setGeometry(geo);
    } else if (!w.widget->isWindow()) {
        w.widget->setGeometry(geo.x(), geo.y(), std::max(geo.width(), 0), std::max(geo.height(), 0));
    }
    ShowWidget(w);
}

void ShowWidget(Window& w)
{
    if (w.widget == nullptr) {
        return;
    }
    bool fVisible = false;
    bool fEmpty = false;
    {
        std::lock_guard guard(g_tableLock);
        fVisible = w.fVisible;
        fEmpty = w.rcl.xRight <= w.rcl.xLeft || w.rcl.yTop <= w.rcl.yBottom;
    }
    // The host cannot show an empty top-level window without inventing a size for it.
    const bool fShow = fVisible && !(w.widget->isWindow() && fEmpty);
    if (fShow != w.widget->isVisible()) {
        w.widget->setVisible(fShow);
    }
}

void LayoutFrame(HWND hwndFrame)
{
    auto frame = FindWindow(hwndFrame);
    if (!frame || frame->widget == nullptr) {
        return;
    }
    HWND hwndClient;
    RECTL rcl;
    {
        std::lock_guard guard(g_tableLock);
        hwndClient = frame->hwndClient;
        rcl = RECTL{frame->cxBorder, frame->cyBorder, (frame->rcl.xRight - frame->rcl.xLeft) - frame->cxBorder,
                    (frame->rcl.yTop - frame->rcl.yBottom) - frame->cyBorder};
    }
    auto client = FindWindow(hwndClient);
    if (!client) {
        return;
    }
    {
        std::lock_guard guard(g_tableLock);
        client->rcl = RECTL{rcl.xLeft, rcl.yBottom, std::max(rcl.xRight, rcl.xLeft), std::max(rcl.yTop, rcl.yBottom)};
    }
    frame->widget->setFocusProxy(client->widget);
    PlaceWidget(*client);
    frame->widget->update();
}

}  // namespace vtx::win

BOOL VtxQueryPlacesWindows()
{
    return vtx::win::ProgramPlacesWindows() ? TRUE : FALSE;
}
