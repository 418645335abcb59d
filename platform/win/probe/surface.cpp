// The surface probes of probe.h: a window's pels as drawn and as shown, its children's stacking, and the
// bookkeeping of every drawing and screen update for the benchmarks. Any thread; the counts are kept under a lock
// of their own that is held for nothing else (no lock is taken inside it).
#include "platform/surface/present.h"
#include "platform/win/probe/probe.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <map>

namespace vtx::win {

namespace {

// Records stay for the process's life: handles are never reused, and a record is a few words per drawing thread.
std::mutex g_countLock;
std::map<HWND, std::vector<SurfaceDrawer>> g_drawers;  // g_countLock
std::map<HWND, ULONG> g_screenUpdates;  // g_countLock
// The windows whose painted pels are followed, since WatchScreenPaints, and those pels (g_countLock).
std::map<HWND, std::vector<RECTL>> g_screenPaints;

void CountChange(HWND hwnd)
{
    const long long llNow = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
    const HAB habDrawer = CurrentAnchor();
    std::lock_guard guard(g_countLock);
    std::vector<SurfaceDrawer>& drawers = g_drawers[hwnd];
    auto it = std::find_if(drawers.begin(), drawers.end(),
                           [&](const SurfaceDrawer& d) { return d.habDrawer == habDrawer; });
    if (it == drawers.end()) {
        it = drawers.insert(drawers.end(), SurfaceDrawer{habDrawer, 0, 0});
    }
    ++it->cChanges;
    it->llLatestNs = llNow;
}

void CountScreenUpdate(HWND hwnd, const QRegion& rgn, int height)
{
    std::lock_guard guard(g_countLock);
    ++g_screenUpdates[hwnd];
    if (auto it = g_screenPaints.find(hwnd); it != g_screenPaints.end()) {
        for (const QRect& rc : rgn) {
            it->second.push_back(ToRectl(rc, height));
        }
    }
}

// Before main, and so before any window draws; after the maps above, which this file constructs first.
const bool g_fHooked = [] {
    g_probeHooks.pfnSurfaceChanged = CountChange;
    g_probeHooks.pfnScreenPainted = CountScreenUpdate;
    return true;
}();

}  // namespace

bool ReadSurfacePel(HWND hwnd, LONG x, LONG y, ULONG* pRgb)
{
    auto w = FindWindow(hwnd);
    if (!w || !w->surface || pRgb == nullptr) {
        return false;
    }
    std::lock_guard guard(w->surface->lock);
    const QImage& image = w->surface->image;
    const QSize size = PelSize(image);
    if (x < 0 || y < 0 || x >= size.width() || y >= size.height()) {
        return false;
    }
    // On a high-density surface a pel is a square of device pixels; its top-left one stands for it.
    const qreal ratio = image.devicePixelRatio();
    const int xDevice = std::min(image.width() - 1, static_cast<int>(static_cast<qreal>(x) * ratio));
    const int yDevice = std::min(image.height() - 1, static_cast<int>(RowOf(y, size.height()) * ratio));
    *pRgb = image.pixel(xDevice, yDevice) & 0xFFFFFF;
    return true;
}

bool ReadSurfaceDevicePixels(HWND hwnd, std::vector<ULONG>* pargb, LONG* pcx, LONG* pcy)
{
    auto w = FindWindow(hwnd);
    if (!w || !w->surface || pargb == nullptr || pcx == nullptr || pcy == nullptr) {
        return false;
    }
    std::lock_guard guard(w->surface->lock);
    const QImage& image = w->surface->image;
    *pcx = image.width();
    *pcy = image.height();
    pargb->resize(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* pRow = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            (*pargb)[static_cast<size_t>(y) * static_cast<size_t>(image.width()) + x] = pRow[x] & 0xFFFFFF;
        }
    }
    return true;
}

bool ReadShownPel(HWND hwnd, LONG x, LONG y, ULONG* pRgb)
{
    auto w = FindWindow(hwnd);
    if (!w || w->widget == nullptr || pRgb == nullptr) {
        return false;
    }
    return RunOnWindowThread(hwnd, [w, x, y, pRgb] {
               // What the host composes for the screen: the window and, over it, its children in stacking order.
               FlushSurfaces();
               const QImage image = w->widget->grab().toImage();
               const QSize size = PelSize(image);
               if (x < 0 || y < 0 || x >= size.width() || y >= size.height()) {
                   return MRFROMLONG(FALSE);
               }
               const qreal ratio = image.devicePixelRatio();
               *pRgb = image.pixel(static_cast<int>(static_cast<qreal>(x) * ratio),
                                   static_cast<int>(RowOf(y, size.height()) * ratio)) &
                   0xFFFFFF;
               return MRFROMLONG(TRUE);
           }) != nullptr;
}

LONG ShownPixelsUnlikeAWholeRepaint(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w || w->widget == nullptr) {
        return -1;
    }
    LONG cDiffer = -1;
    RunOnWindowThread(hwnd, [w, &cDiffer] {
        FlushSurfaces();
        QWidget* pTop = w->widget->window();
        QCoreApplication::sendPostedEvents(pTop, QEvent::UpdateRequest);
        QBackingStore* pStore = pTop->backingStore();
        QPaintDevice* pDevice = pStore != nullptr ? pStore->paintDevice() : nullptr;
        if (pDevice == nullptr || pDevice->devType() != QInternal::Image) {
            return MRFROMLONG(FALSE);
        }
        const QImage shown = static_cast<const QImage*>(pDevice)->copy();
        pTop->repaint();
        // The host may give its picture anew for a paint.
        pDevice = pStore->paintDevice();
        if (pDevice == nullptr || pDevice->devType() != QInternal::Image) {
            return MRFROMLONG(FALSE);
        }
        const QImage& whole = *static_cast<const QImage*>(pDevice);
        cDiffer = 0;
        for (int y = 0; y < std::min(shown.height(), whole.height()); ++y) {
            for (int x = 0; x < std::min(shown.width(), whole.width()); ++x) {
                cDiffer += ((shown.pixel(x, y) ^ whole.pixel(x, y)) & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        return MRFROMLONG(TRUE);
    });
    return cDiffer;
}

std::vector<HWND> ChildrenTopFirst(HWND hwndParent)
{
    auto w = FindWindow(hwndParent);
    if (!w || w->widget == nullptr) {
        return {};
    }
    std::vector<HWND> order;
    RunOnWindowThread(hwndParent, [w, &order] {
        // Qt keeps a widget's children in stacking order, the topmost last.
        const QObjectList& children = w->widget->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (auto* pChild = qobject_cast<QWidget*>(*it); pChild != nullptr && !pChild->isWindow()) {
                if (const HWND hwnd = HwndOfWidget(pChild); hwnd != NULLHANDLE) {
                    order.push_back(hwnd);
                }
            }
        }
        return MRFROMLONG(TRUE);
    });
    return order;
}

ULONG ScreenUpdates(HWND hwnd)
{
    std::lock_guard guard(g_countLock);
    auto it = g_screenUpdates.find(hwnd);
    return it == g_screenUpdates.end() ? 0 : it->second;
}

LONG ScreenAnswersDue()
{
    return vtx::surface::AnswersDue();
}

void WatchScreenPaints(HWND hwnd)
{
    std::lock_guard guard(g_countLock);
    g_screenPaints[hwnd].clear();
}

std::vector<RECTL> TakeScreenPaints(HWND hwnd)
{
    std::lock_guard guard(g_countLock);
    std::vector<RECTL> arcl;
    if (auto it = g_screenPaints.find(hwnd); it != g_screenPaints.end()) {
        arcl.swap(it->second);
    }
    return arcl;
}

std::vector<SurfaceDrawer> SurfaceDrawers(HWND hwnd)
{
    std::lock_guard guard(g_countLock);
    auto it = g_drawers.find(hwnd);
    return it == g_drawers.end() ? std::vector<SurfaceDrawer>{} : it->second;
}

}  // namespace vtx::win
