// The graphics group's tables: device contexts, presentation spaces and bitmaps, and the drawing helper every
// drawing call goes through. Private to platform/gpi and platform/win.
//
// Locking: g_gpiLock guards the tables; a presentation space's own lock guards its attributes and is taken
// before the lock of the canvas it draws into. Never held while a window procedure runs.
#pragma once

#include "platform/gpi/gpi.h"
#include "platform/surface/canvas.h"
#include "platform/win/winstate.h"

#include <QFont>
#include <QPainter>

#include <map>
#include <memory>
#include <mutex>

namespace vtx::gpi {

using vtx::surface::Canvas;

struct DeviceContext {
    HWND hwnd = NULLHANDLE;  // window device context; NULLHANDLE: memory
    std::shared_ptr<Canvas> surface;  // the window's surface
    HPS hpsAssociated = NULLHANDLE;
};

struct PresSpace {
    std::mutex lock;
    HDC hdc = NULLHANDLE;
    std::shared_ptr<Canvas> canvas;  // what drawing reaches: the window surface or the selected bitmap
    HBITMAP hbmSelected = NULLHANDLE;
    LONG lColor = CLR_DEFAULT;
    POINTL ptlCurrent{0, 0};
    std::map<LONG, FATTRS> fonts;
    LONG lcid = LCID_DEFAULT;
    LONG cxCharBox = 0;  // pels; 0: the font's own size
    LONG cyCharBox = 0;
    bool fClipped = false;  // drawing reaches only rclClip (right and top excluded)
    RECTL rclClip{0, 0, 0, 0};
};

std::shared_ptr<PresSpace> FindPS(HPS hps);
std::shared_ptr<Canvas> FindBitmap(HBITMAP hbm);
HBITMAP AddBitmap(QImage image);

// The Qt colour of a CLR_ index.
QColor ColorOf(LONG lColor);
// Fills the pels of rcl (bottom-left coordinates) on a canvas of that height; gives them (Qt's rows).
QRect FillPels(QPainter& painter, int height, const RECTL& rcl, const QColor& color);
// The device pixels a fill of rc (pels, Qt's rows) sets on a picture of that pixel ratio, its edges rounded as the
// host's painter rounds a fill's: every drawing that covers whole pels lies on these, so that one drawing's pels
// meet another's without a gap or an overlap of a device pixel.
QRect FillDevicePixels(const QRect& rc, qreal ratio);
// The PS's current font on the host (lock held).
QFont FontOf(const PresSpace& ps);

// Runs draw with a painter on the PS's canvas and the canvas height in pels, both locks held; draw gives the
// rectangle it may have changed (pels, Qt's rows), which the clip narrows. Then tells the window that its surface
// changed. FALSE (error recorded) when hps is no PS or draws nowhere.
template <class F>
bool Draw(HPS hps, PCSZ pszWho, F draw);
bool DrawFailed(HPS hps, PCSZ pszWho);

template <class F>
bool Draw(HPS hps, PCSZ pszWho, F draw)
{
    auto ps = FindPS(hps);
    if (!ps) {
        return DrawFailed(hps, pszWho);
    }
    std::lock_guard psGuard(ps->lock);
    auto canvas = ps->canvas;
    if (!canvas) {
        return DrawFailed(hps, pszWho);
    }
    HWND hwnd = NULLHANDLE;
    {
        std::lock_guard guard(canvas->lock);
        if (canvas->image.isNull()) {
            return true;
        }
        QPainter& painter = vtx::surface::KeptPainter(*canvas);
        const int height = vtx::surface::PelSize(canvas->image).height();
        if (ps->fClipped) {
            vtx::surface::ClipKeptPainter(*canvas, vtx::win::ToQRect(ps->rclClip, height));
        }
        QRect rcDamage = draw(painter, height, *ps);
        if (ps->fClipped) {
            rcDamage &= vtx::win::ToQRect(ps->rclClip, height);
        }
        hwnd = canvas->hwnd;
        if (hwnd != NULLHANDLE) {
            vtx::surface::AddDamage(*canvas, rcDamage);
        }
    }
    if (hwnd != NULLHANDLE) {
        vtx::win::SurfaceChanged(hwnd);
    }
    return true;
}

inline QPoint PelToQt(const POINTL& ptl, int height)
{
    return QPoint(static_cast<int>(ptl.x), vtx::win::RowOf(ptl.y, height));
}

}  // namespace vtx::gpi
