// The host widget behind every window with a picture, and the frame's layout: Qt's input and window events
// become posted messages here, and the paint event copies the window's surface to the screen, or, for a window
// presented directly (present.h), has the display server copy it. Window thread only, except ScreenPixelRatio,
// which any thread may ask.
//
// No window procedure ever runs inside a Qt event handler: the program sees Qt's events only through its own
// message loop, in the order Qt delivered them.
#include "platform/win/controlkit.h"
#include "platform/win/input.h"
#include "platform/win/present.h"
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

#include <cstring>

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

// Gives the surface size pels at the screen's pixel ratio, keeping what was drawn at its bottom-left pels, as the
// program's coordinates count from there, new pels in the window's background. False when it already was so.
// Every paint asks; the background is looked up, and the image made, only for a new surface (before the surface's
// lock, whose order comes after the table's, and which the drawing threads should not wait on meanwhile). A
// directly presented surface lies in memory the display server shares; fShare makes one that lies elsewhere anew.
bool ResizeSurface(Canvas& canvas, const QSize& size, qreal ratio, HWND hwnd, bool fShare = false)
{
    const QSize sizePels = size.expandedTo(QSize(0, 0));
    auto fits = [&] {
        return PelSize(canvas.image) == sizePels &&
            (canvas.image.isNull() || canvas.image.devicePixelRatio() == ratio) &&
            !(fShare && canvas.xSeg == 0 && !canvas.image.isNull());
    };
    {
        std::lock_guard guard(canvas.lock);
        if (fits()) {
            return false;
        }
    }
    const QRgb rgbFill = BackgroundOf(hwnd);
    const int cx = qRound(sizePels.width() * ratio);
    const int cy = qRound(sizePels.height() * ratio);
    std::uint32_t xSeg = 0;
    QImage image = canvas.fDirect.load() ? MakePresentableImage(cx, cy, &xSeg) : QImage(cx, cy, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(rgbFill);
    std::lock_guard guard(canvas.lock);
    if (fits()) {
        return false;
    }
    if (!canvas.image.isNull() && !image.isNull()) {
        QPainter painter(&image);
        painter.drawImage(QPoint(0, sizePels.height() - PelSize(canvas.image).height()), canvas.image);
    }
    EndKeptPainter(canvas);
    canvas.image = std::move(image);
    canvas.xSeg = xSeg;
    canvas.fillMemo = FillMemo{};
    // Noted pels are places on the old surface; the program draws the new one anew.
    canvas.aPelsSet.clear();
    ForgetSentPels(canvas);
    return true;
}

// The surface on a screen of fractional pixel ratio. A widget there starts and ends between device pixels, and
// the screen gives it every device pixel whose centre lies within it, which may be one more each way than the
// surface's own whole number of them. The surface goes on whole device pixels, one image pixel on one device
// pixel, as a resampled copy would blur or drop lines; the device pixels it leaves bare at the edges repeat its
// outer pixels, so that a border drawn along the window's edge reaches the edge. The clip keeps all of it within
// the widget.
void CopyOnDevicePixels(QPainter& painter, const QImage& image)
{
    const QTransform device = painter.deviceTransform();
    const qreal ratio = device.m11();
    if (device.type() > QTransform::TxScale || ratio <= 0 || device.m22() != ratio) {
        painter.drawImage(QPointF(0, 0), image);
        return;
    }
    const int cx = image.width();
    const int cy = image.height();
    if (cx == 0 || cy == 0) {
        return;
    }
    // Where device pixel (0, 0) of the surface goes, in the widget's coordinates: the nearest whole device pixel.
    const qreal x0 = (std::round(device.dx()) - device.dx()) / ratio;
    const qreal y0 = (std::round(device.dy()) - device.dy()) / ratio;
    // The surface, then its outer columns and rows once more on the bare device pixels beside it, corners and all.
    struct Band {
        int target;  // the first device pixel, from the surface's first
        int source;  // the surface's first pixel copied there
        int n;
    };
    const Band columns[] = {{0, 0, cx}, {-1, 0, 1}, {cx, cx - 1, 1}};
    const Band rows[] = {{0, 0, cy}, {-1, 0, 1}, {cy, cy - 1, 1}};
    for (const Band& row : rows) {
        for (const Band& column : columns) {
            painter.drawImage(
                QRectF(x0 + column.target / ratio, y0 + row.target / ratio, column.n / ratio, row.n / ratio), image,
                QRectF(column.source, row.source, column.n, row.n));
        }
    }
}

// Copies the pels rc of the surface image to where the painter draws them: row by row when the painter's target
// is an image with the same bytes for an opaque pel at one pixel per pel, reached by a plain shift (the window's
// backing store), and through the painter otherwise. The host's own copy of a large picture splits it among helper threads, each piece
// a wake-up of a thread, for what one copy of the rows does at the same cost.
void CopyPels(QPainter& painter, const QImage& image, const QRect& rc)
{
    QPaintDevice* pTarget = painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
    const QTransform& xf = painter.deviceTransform();
    if (pTarget != nullptr && pTarget->devType() == QInternal::Image && xf.type() <= QTransform::TxTranslate &&
        image.devicePixelRatio() == 1.0) {
        auto* pImage = static_cast<QImage*>(pTarget);
        const QRect rcSource = rc & image.rect();
        const QPoint ptShift(qRound(xf.dx()), qRound(xf.dy()));
        const QRect rcTarget = rcSource.translated(ptShift);
        // An RGB32 pel is an opaque pel of the formats with alpha too, byte for byte.
        const QImage::Format fmt = pImage->format();
        const bool fSameBytes = image.format() == QImage::Format_RGB32 &&
            (fmt == QImage::Format_RGB32 || fmt == QImage::Format_ARGB32 || fmt == QImage::Format_ARGB32_Premultiplied);
        if (fSameBytes && pImage->devicePixelRatio() == 1.0 && pImage->rect().contains(rcTarget) &&
            painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
            const size_t cb = static_cast<size_t>(rcSource.width()) * sizeof(QRgb);
            for (int y = rcSource.top(); y <= rcSource.bottom(); ++y) {
                std::memcpy(pImage->scanLine(y + ptShift.y()) + static_cast<size_t>(rcTarget.left()) * sizeof(QRgb),
                            image.constScanLine(y) + static_cast<size_t>(rcSource.left()) * sizeof(QRgb), cb);
            }
            return;
        }
    }
    painter.drawImage(QRectF(rc), image, DeviceRect(rc, image.devicePixelRatio()));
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
        SetPresentWindow(*w.surface, 0);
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
                SetPresentWindow(*w->surface, static_cast<std::uint32_t>(internalWinId()));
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
        if (ResizeSurface(*w->surface, size(), devicePixelRatioF(), m_hwnd)) {
            InvalidateAll(*w, true);
        }
        if (m_fDirect) {
            // What the display server lost, from the surface as it is now.
            PresentRegion(*w->surface, pEvent->region());
            if (g_probeHooks.pfnScreenPainted != nullptr) {
                g_probeHooks.pfnScreenPainted(m_hwnd, pEvent->region(), height());
            }
            return;
        }
        QPainter painter(this);
        std::lock_guard guard(w->surface->lock);
        const QImage& image = w->surface->image;
        const qreal ratio = image.devicePixelRatio();
        const bool fWholePels = ratio == std::floor(ratio);
        if (fWholePels) {
            // Only what needs painting: the surface's damage, or what the host lost.
            for (const QRect& rc : pEvent->region()) {
                CopyPels(painter, image, rc);
            }
        } else {
            CopyOnDevicePixels(painter, image);
        }
        if (g_probeHooks.pfnScreenPainted != nullptr) {
            g_probeHooks.pfnScreenPainted(m_hwnd, fWholePels ? pEvent->region() : QRegion(rect()), height());
        }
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
            ResizeSurface(*w->surface, size, devicePixelRatioF(), m_hwnd);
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
            ratio != std::floor(ratio) || !DirectPresentation()) {
            return;
        }
        m_fDirect = true;
        w.surface->fDirect.store(true);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NativeWindow);
        ResizeSurface(*w.surface, size(), ratio, m_hwnd, true);
        SetPresentWindow(*w.surface, static_cast<std::uint32_t>(winId()));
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
