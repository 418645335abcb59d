// Device contexts and presentation spaces: WinOpenWindowDC, DevOpenDC, DevCloseDC, GpiCreatePS, GpiAssociate, GpiIntersectClipRectangle, GpiSetClipRegion,
// GpiDestroyPS, GpiSetColor, GpiQueryColor, and the colour table. Any thread.
//
// Each WinOpenWindowDC gives a device context of its own on the window's surface, so every thread that draws
// into a window can associate a presentation space with it without taking another thread's.
#include "platform/gpi/gpistate.h"
#include "platform/win/errorinfo.h"

#include <algorithm>
#include <atomic>

namespace vtx::gpi {

namespace {

// Maps handles to device contexts, presentation spaces and bitmaps, and decides which canvas a
// presentation space draws into. Associating a PS with a window's context gives it the window's
// surface; with a memory context it gets the bitmap chosen through SelectBitmap. The tables hold
// shared pointers, so an object looked up under g_gpiLock stays alive after its handle is removed.
// Where both locks are needed, the PS's lock is taken first, then g_gpiLock; neither is recursive,
// so FindPS and FindBitmap must not be called with g_gpiLock held.
std::mutex g_gpiLock;
std::map<HDC, std::shared_ptr<DeviceContext>>& DCs()
{
    static std::map<HDC, std::shared_ptr<DeviceContext>> dcs;
    return dcs;
}
std::map<HPS, std::shared_ptr<PresSpace>>& PSs()
{
    static std::map<HPS, std::shared_ptr<PresSpace>> pss;
    return pss;
}
std::map<HBITMAP, std::shared_ptr<Canvas>>& Bitmaps()
{
    static std::map<HBITMAP, std::shared_ptr<Canvas>> bitmaps;
    return bitmaps;
}
// One counter serves all three tables, so a bitmap and a device context don't share a number until
// it wraps.
std::atomic<ULONG> g_nextHandle{0x00100000};

// g_gpiLock held; the PS's lock held by the caller.
void Attach(PresSpace& ps, HPS hps, const std::shared_ptr<DeviceContext>& dc, HDC hdc)
{
    ps.hdc = hdc;
    dc->hpsAssociated = hps;
    if (dc->hwnd != NULLHANDLE) {
        ps.canvas = dc->surface;
    } else {
        // With no bitmap selected, or one deleted since, the canvas is null and Draw fails until a
        // bitmap is selected.
        auto it = Bitmaps().find(ps.hbmSelected);
        ps.canvas = it == Bitmaps().end() ? nullptr : it->second;
    }
}

}  // namespace

std::shared_ptr<PresSpace> FindPS(HPS hps)
{
    std::lock_guard guard(g_gpiLock);
    auto it = PSs().find(hps);
    return it == PSs().end() ? nullptr : it->second;
}

std::shared_ptr<Canvas> FindBitmap(HBITMAP hbm)
{
    std::lock_guard guard(g_gpiLock);
    auto it = Bitmaps().find(hbm);
    return it == Bitmaps().end() ? nullptr : it->second;
}

HBITMAP AddBitmap(QImage image)
{
    auto canvas = std::make_shared<Canvas>();
    canvas->image = std::move(image);
    std::lock_guard guard(g_gpiLock);
    const HBITMAP hbm = g_nextHandle++;
    Bitmaps()[hbm] = canvas;
    return hbm;
}

// Removes only the table's reference. A PS that has the bitmap selected keeps drawing into it
// through its own pointer, but a later Attach no longer finds it.
bool RemoveBitmap(HBITMAP hbm)
{
    std::lock_guard guard(g_gpiLock);
    return Bitmaps().erase(hbm) != 0;
}

// Looks the handle up again to tell an unknown PS from one without a canvas. Draw may call this
// with the PS's lock held, so it must not take that lock; FindPS needs g_gpiLock alone, which fits
// the lock order.
bool DrawFailed(HPS hps, PCSZ pszWho)
{
    vtx::win::SetLastError(NULLHANDLE, FindPS(hps) ? PMERR_BITMAP_NOT_SELECTED : PMERR_INVALID_HPS, pszWho);
    return false;
}

QColor ColorOf(LONG lColor)
{
    return QColor::fromRgb(vtx::win::ColorOfIndex(lColor));
}

// Selecting a bitmap into a memory PS points its drawing at the bitmap (bitmap.cpp).
bool SelectBitmap(HPS hps, HBITMAP hbm, HBITMAP* phbmOld)
{
    auto ps = FindPS(hps);
    if (!ps) {
        return false;
    }
    std::lock_guard psGuard(ps->lock);
    std::lock_guard guard(g_gpiLock);
    auto dc = DCs().find(ps->hdc);
    if (dc != DCs().end() && dc->second->hwnd != NULLHANDLE) {
        return false;  // a window's PS draws into the window
    }
    std::shared_ptr<Canvas> canvas;
    if (hbm != NULLHANDLE) {
        auto it = Bitmaps().find(hbm);
        if (it == Bitmaps().end()) {
            return false;
        }
        canvas = it->second;
    }
    *phbmOld = ps->hbmSelected;
    ps->hbmSelected = hbm;
    ps->canvas = canvas;
    return true;
}

}  // namespace vtx::gpi

namespace vtx::win {

HPS CreateSurfacePS(HWND hwnd)
{
    HDC hdc = WinOpenWindowDC(hwnd);
    return hdc == NULLHANDLE ? NULLHANDLE : GpiCreatePS(CurrentAnchor(), hdc, nullptr, PU_PELS | GPIA_ASSOC);
}

void DestroySurfacePS(HPS hps)
{
    auto ps = vtx::gpi::FindPS(hps);
    if (!ps) {
        return;
    }
    // The handle is read first because GpiAssociate clears it. The inner block releases the PS's
    // lock before that call, which takes the same lock and would otherwise deadlock.
    HDC hdc;
    {
        std::lock_guard guard(ps->lock);
        hdc = ps->hdc;
    }
    GpiAssociate(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}

}  // namespace vtx::win

using namespace vtx::gpi;

HDC WinOpenWindowDC(HWND hwnd)
{
    auto w = vtx::win::FindWindow(hwnd);
    if (!w || !w->surface) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinOpenWindowDC: the window has no picture.");
        return NULLHANDLE;
    }
    auto dc = std::make_shared<DeviceContext>();
    dc->hwnd = hwnd;
    dc->surface = w->surface;
    std::lock_guard guard(g_gpiLock);
    const HDC hdc = g_nextHandle++;
    DCs()[hdc] = dc;
    return hdc;
}

HDC DevOpenDC(HAB hab, LONG lType, PCSZ /*pszToken*/, LONG /*lCount*/, PDEVOPENDATA /*pdopData*/, HDC /*hdcComp*/)
{
    if (lType != OD_MEMORY) {
        vtx::win::SetLastError(hab, PMERR_INVALID_PARAMETER, "DevOpenDC: only memory device contexts are kept.");
        return NULLHANDLE;
    }
    std::lock_guard guard(g_gpiLock);
    const HDC hdc = g_nextHandle++;
    // The default hwnd of NULLHANDLE is what marks the context as a memory one for Attach and
    // SelectBitmap.
    DCs()[hdc] = std::make_shared<DeviceContext>();
    return hdc;
}

HDC DevCloseDC(HDC hdc)
{
    std::lock_guard guard(g_gpiLock);
    auto it = DCs().find(hdc);
    if (it == DCs().end()) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HDC, "DevCloseDC: no such device context.");
        return hdc;
    }
    if (it->second->hpsAssociated != NULLHANDLE) {
        // A presentation space still drawing through it would draw nowhere: it keeps its surface.
        vtx::win::SetLastError(NULLHANDLE, PMERR_PS_BUSY, "DevCloseDC: a presentation space is still associated.");
    }
    DCs().erase(it);
    return NULLHANDLE;
}

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL /*psizlSize*/, ULONG flOptions)
{
    auto ps = std::make_shared<PresSpace>();
    // No other thread can reach the new PS yet; the lock meets Attach's precondition and keeps the
    // lock order. ps is declared before the guard so that on the error return the mutex is
    // unlocked before it is destroyed.
    std::lock_guard psGuard(ps->lock);
    std::lock_guard guard(g_gpiLock);
    const HPS hps = g_nextHandle++;
    // Without GPIA_ASSOC hdc is ignored, and the PS has no canvas until GpiAssociate or
    // SelectBitmap gives it one.
    if ((flOptions & GPIA_ASSOC) != 0) {
        auto it = DCs().find(hdc);
        if (it == DCs().end()) {
            vtx::win::SetLastError(hab, PMERR_INVALID_HDC, "GpiCreatePS: no such device context.");
            return NULLHANDLE;
        }
        Attach(*ps, hps, it->second, hdc);
    }
    PSs()[hps] = ps;
    return hps;
}

BOOL GpiAssociate(HPS hps, HDC hdc)
{
    auto ps = FindPS(hps);
    if (!ps) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HPS, "GpiAssociate: no such presentation space.");
        return FALSE;
    }
    std::lock_guard psGuard(ps->lock);
    std::lock_guard guard(g_gpiLock);
    // The back link is cleared only if it still names this PS: another PS attached to the same
    // context later has replaced it and must keep its link.
    if (auto old = DCs().find(ps->hdc); old != DCs().end() && old->second->hpsAssociated == hps) {
        old->second->hpsAssociated = NULLHANDLE;
    }
    if (hdc == NULLHANDLE) {
        ps->hdc = NULLHANDLE;
        ps->canvas = nullptr;
        return TRUE;
    }
    auto it = DCs().find(hdc);
    if (it == DCs().end()) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HDC, "GpiAssociate: no such device context.");
        return FALSE;
    }
    Attach(*ps, hps, it->second, hdc);
    return TRUE;
}

BOOL GpiDestroyPS(HPS hps)
{
    std::lock_guard guard(g_gpiLock);
    auto it = PSs().find(hps);
    if (it == PSs().end()) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HPS, "GpiDestroyPS: no such presentation space.");
        return FALSE;
    }
    // Searches all contexts rather than reading ps->hdc, which would need the PS's lock after
    // g_gpiLock, against the lock order.
    for (auto& [hdc, dc] : DCs()) {
        if (dc->hpsAssociated == hps) {
            dc->hpsAssociated = NULLHANDLE;
        }
    }
    PSs().erase(it);
    return TRUE;
}

LONG GpiIntersectClipRectangle(HPS hps, const RECTL* prcl)
{
    auto ps = FindPS(hps);
    if (!ps || prcl == nullptr) {
        vtx::win::SetLastError(NULLHANDLE, ps ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HPS,
                               "GpiIntersectClipRectangle: no such presentation space, or no rectangle.");
        return RGN_ERROR;
    }
    std::lock_guard guard(ps->lock);
    RECTL rcl = *prcl;
    // Keeps the overlap: a clip of (0, 0)-(100, 50) and a rectangle of (80, 10)-(200, 60) give
    // (80, 10)-(100, 50).
    if (ps->fClipped) {
        rcl.xLeft = std::max(rcl.xLeft, ps->rclClip.xLeft);
        rcl.yBottom = std::max(rcl.yBottom, ps->rclClip.yBottom);
        rcl.xRight = std::min(rcl.xRight, ps->rclClip.xRight);
        rcl.yTop = std::min(rcl.yTop, ps->rclClip.yTop);
    }
    const bool fEmpty = rcl.xRight <= rcl.xLeft || rcl.yTop <= rcl.yBottom;
    // An empty result still clips, to a zero rectangle, so nothing is drawn. Further intersections
    // stay empty until GpiSetClipRegion lifts the clip.
    ps->fClipped = true;
    ps->rclClip = fEmpty ? RECTL{0, 0, 0, 0} : rcl;
    return fEmpty ? RGN_NULL : RGN_RECT;
}

LONG GpiSetClipRegion(HPS hps, HRGN hrgn, HRGN* phrgnOld)
{
    auto ps = FindPS(hps);
    if (!ps) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HPS, "GpiSetClipRegion: no such presentation space.");
        return RGN_ERROR;
    }
    if (hrgn != NULLHANDLE) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "GpiSetClipRegion: the layer keeps no regions.");
        return RGN_ERROR;
    }
    std::lock_guard guard(ps->lock);
    // rclClip keeps its old value, which is read only while fClipped is set.
    ps->fClipped = false;
    if (phrgnOld != nullptr) {
        *phrgnOld = NULLHANDLE;
    }
    return RGN_RECT;
}

BOOL GpiSetColor(HPS hps, LONG lColor)
{
    auto ps = FindPS(hps);
    if (!ps) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HPS, "GpiSetColor: no such presentation space.");
        return FALSE;
    }
    std::lock_guard guard(ps->lock);
    // Stored as given, without a range check; ColorOf turns an index into a colour.
    ps->lColor = lColor;
    return TRUE;
}

LONG GpiQueryColor(HPS hps)
{
    auto ps = FindPS(hps);
    if (!ps) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HPS, "GpiQueryColor: no such presentation space.");
        // A new PS also has CLR_DEFAULT, so only the recorded error tells this failure from a real
        // answer.
        return CLR_DEFAULT;
    }
    std::lock_guard guard(ps->lock);
    return ps->lColor;
}
