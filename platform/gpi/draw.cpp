// Drawing primitives: GpiMove, GpiLine, GpiPolyLine, WinFillRect, WinDrawBorder, WinDrawText. Any thread, each
// through its own presentation space; every call draws under the canvas's lock.
//
// Lines are one pel wide and include both end points, as the program's grid and trace expect.
#include "platform/gpi/gpistate.h"
#include "platform/gpi/pelline.h"
#include "platform/surface/present.h"
#include "platform/win/errorinfo.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace vtx::gpi {

QRect FillPels(QPainter& painter, int height, const RECTL& rcl, const QColor& color)
{
    if (rcl.xRight > rcl.xLeft && rcl.yTop > rcl.yBottom) {
        const QRect rc = vtx::win::ToQRect(rcl, height);
        painter.fillRect(rc, color);
        return rc;
    }
    return QRect();
}

namespace {

// The first device pixel of pel edge a on a picture of that pixel ratio, as the host's painter rounds the edges of
// a fill and of a straight line of one pel (the gpi tests hold both to the painter at the ratios the program meets).
int DeviceEdge(int a, qreal ratio)
{
    return qRound(a * ratio);
}

}  // namespace

QRect FillDevicePixels(const QRect& rc, qreal ratio)
{
    return QRect(QPoint(DeviceEdge(rc.left(), ratio), DeviceEdge(rc.top(), ratio)),
                 QPoint(DeviceEdge(rc.right() + 1, ratio) - 1, DeviceEdge(rc.bottom() + 1, ratio) - 1));
}

namespace {

// The pel whose fill covers device pixel d (the pel whose device pixels DeviceEdge bounds): the one whose span holds
// the pixel's centre.
int PelOfDevice(int d, qreal ratio)
{
    return static_cast<int>(std::ceil((d + 0.5) / ratio)) - 1;
}

// Draws a straight line along a row or a column of a window surface, within rcClip, in the opaque colour rgb, as
// the host's painter draws it with the one-pel pen of square caps: on the device pixels of its pels, their edges
// rounded as a fill's are (at one pixel per pel and at 2 exactly its pels' pixels). Sets the pixels of it that do
// not have that colour yet, which are all the line changes, hands each stretch of their pels to add, as a rectangle
// one pel thick (stretches a few pels apart as one), and gives true; gives false, without drawing or calling add,
// when the line is no such line (at a pixel ratio other than one a single pel is no line: the host draws a point
// otherwise). The renderers redraw the whole grid on every pass, and only where the erased trace crossed it does it
// change anything: a few short stretches, each within the trace's own damage, rather than one from the first
// crossing to the last that would span the scope; and the pixels it reads to find them are all it touches.
template <class F>
bool SetChangedPels(QImage& image, const QPoint& ptFrom, const QPoint& ptTo, QRgb rgb, const QRect& rcClip, F add)
{
    // Both end points included, whichever way the line runs.
    const QRect rcLine(QPoint(std::min(ptFrom.x(), ptTo.x()), std::min(ptFrom.y(), ptTo.y())),
                       QPoint(std::max(ptFrom.x(), ptTo.x()), std::max(ptFrom.y(), ptTo.y())));
    const qreal ratio = image.devicePixelRatio();
    if (ratio < 1 || image.format() != QImage::Format_RGB32 || (rcLine.width() != 1 && rcLine.height() != 1) ||
        (ratio != 1.0 && ptFrom == ptTo)) {
        return false;
    }
    const QRect rc = rcLine & QRect(QPoint(0, 0), vtx::surface::PelSize(image)) & rcClip;
    if (rc.isEmpty()) {
        return true;
    }
    const QRect rcDevice = FillDevicePixels(rc, ratio) & image.rect();
    // Changed pels this close together are one stretch: a rectangle more costs more than copying the gap.
    constexpr int kGap = 8;
    const QRgb rgbPel = rgb | 0xFF000000u;
    const bool fRow = rc.height() == 1;
    int iFirst = -1;
    int iLast = -1;
    auto changed = [&](int i) {
        if (iFirst >= 0 && i - iLast > kGap) {
            add(fRow ? QRect(iFirst, rc.top(), iLast - iFirst + 1, 1)
                     : QRect(rc.left(), iFirst, 1, iLast - iFirst + 1));
            iFirst = -1;
        }
        iFirst = iFirst < 0 ? i : iFirst;
        iLast = i;
    };
    uchar* pBits = image.bits();
    const qsizetype cbLine = image.bytesPerLine();
    if (fRow) {
        // Along the row a device pixel at a time, across it each of its rows.
        for (int x = rcDevice.left(); x <= rcDevice.right(); ++x) {
            bool fChanged = false;
            for (int y = rcDevice.top(); y <= rcDevice.bottom(); ++y) {
                auto* pPel = reinterpret_cast<QRgb*>(pBits + y * cbLine) + x;
                if (*pPel != rgbPel) {
                    *pPel = rgbPel;
                    fChanged = true;
                }
            }
            if (fChanged) {
                changed(PelOfDevice(x, ratio));
            }
        }
    } else {
        // A column's pels lie a row apart, each in a cache line of its own that the processor does not fetch ahead
        // on its own: asked for some rows ahead, the fetches overlap instead of waiting one after the other.
        constexpr int kAhead = 16;
        const size_t cbColumn = static_cast<size_t>(rcDevice.left()) * sizeof(QRgb);
        const int cxDevice = rcDevice.width();
        for (int y = rcDevice.top(); y <= rcDevice.bottom() && y < rcDevice.top() + kAhead; ++y) {
            __builtin_prefetch(pBits + y * cbLine + cbColumn);
        }
        for (int y = rcDevice.top(); y <= rcDevice.bottom(); ++y) {
            if (y + kAhead <= rcDevice.bottom()) {
                __builtin_prefetch(pBits + (y + kAhead) * cbLine + cbColumn);
            }
            auto* pPel = reinterpret_cast<QRgb*>(pBits + y * cbLine + cbColumn);
            bool fChanged = false;
            for (int x = 0; x < cxDevice; ++x) {
                if (pPel[x] != rgbPel) {
                    pPel[x] = rgbPel;
                    fChanged = true;
                }
            }
            if (fChanged) {
                changed(PelOfDevice(y, ratio));
            }
        }
    }
    if (iFirst >= 0) {
        add(fRow ? QRect(iFirst, rc.top(), iLast - iFirst + 1, 1) : QRect(rc.left(), iFirst, 1, iLast - iFirst + 1));
    }
    return true;
}

// Fills rc (pels, Qt's rows) of a window surface with the opaque colour rgb, setting the device pixels the host's
// painter would set (at a fractional ratio the edges rounded as it rounds them), but only those that do not have
// that colour yet: hands the pels of them to add as the box of them in each stretch of a few rows and gives true;
// gives false, without filling or calling add, on a picture of another kind. The band panel is cleared on every
// pass and its bars drawn anew: the clearing changes only where the bars stood, mostly short, rather than the
// panel's whole height; and where the surface's fill note says the same rectangle was filled in the same colour
// last, only what changed since is read at all (at a fractional ratio with a pel more each way, as a drawing's
// device pixels may reach that far beyond the pels it reported).
template <class F>
bool FillChanged(Canvas& canvas, const QRect& rcFill, QRgb rgb, F add)
{
    QImage& image = canvas.image;
    const qreal ratio = image.devicePixelRatio();
    if (ratio < 1 || image.format() != QImage::Format_RGB32) {
        return false;
    }
    const bool fWhole = ratio == std::floor(ratio);
    const QRect rc = rcFill & QRect(QPoint(0, 0), vtx::surface::PelSize(image));
    if (rc.isEmpty()) {
        return true;
    }
    // The device pixels of the whole fill, which nothing below leaves.
    const QRect rcDeviceFill = FillDevicePixels(rc, ratio) & image.rect();
    const QRgb rgbPel = rgb | 0xFF000000u;
    // What to look at: what changed since the same fill, else all of it. The note is set anew once the fill is
    // done; meanwhile the fill's own changes are not noted.
    vtx::surface::FillMemo memo;
    std::swap(memo, canvas.fillMemo);
    const bool fKnown = memo.rc == rc && memo.rgb == rgbPel;
    const QRect* arcLook = fKnown ? memo.arcTouched.data() : &rc;
    const int cLook = fKnown ? memo.cTouched : 1;
    const int cMargin = fKnown && !fWhole ? 1 : 0;
    // Rows a box spans at most: the bars' tops differ, and a box for each stretch of rows follows them.
    constexpr int kRows = 32;
    uchar* pBits = image.bits();
    const qsizetype cbLine = image.bytesPerLine();
    for (int i = 0; i < cLook; ++i) {
        const QRect rcLook = arcLook[i].adjusted(-cMargin, -cMargin, cMargin, cMargin) & rc;
        if (rcLook.isEmpty()) {
            continue;
        }
        const int xDeviceLeft = std::max(DeviceEdge(rcLook.left(), ratio), rcDeviceFill.left());
        const int xDeviceRight = std::min(DeviceEdge(rcLook.right() + 1, ratio) - 1, rcDeviceFill.right());
        if (xDeviceLeft > xDeviceRight) {
            continue;
        }
        // A row of the fill's colour: most rows of a cleared panel already are one, and a comparison of the whole
        // row at once finds that several times faster than pel by pel. Kept from call to call, grown once.
        thread_local std::vector<QRgb> t_rowFilled;
        const size_t cxDevice = static_cast<size_t>(xDeviceRight - xDeviceLeft + 1);
        if (t_rowFilled.size() < cxDevice) {
            t_rowFilled.resize(cxDevice);
        }
        std::fill_n(t_rowFilled.begin(), cxDevice, rgbPel);
        const size_t cbRow = cxDevice * sizeof(QRgb);
        for (int yStretch = rcLook.top(); yStretch <= rcLook.bottom(); yStretch += kRows) {
            QRect rcChanged;
            const int yLast = std::min(rcLook.bottom(), yStretch + kRows - 1);
            const int yDeviceFirst = std::max(DeviceEdge(yStretch, ratio), rcDeviceFill.top());
            const int yDeviceEnd = std::min(DeviceEdge(yLast + 1, ratio), rcDeviceFill.bottom() + 1);
            for (int yDevice = yDeviceFirst; yDevice < yDeviceEnd; ++yDevice) {
                auto* pRow = reinterpret_cast<QRgb*>(pBits + yDevice * cbLine);
                if (std::memcmp(pRow + xDeviceLeft, t_rowFilled.data(), cbRow) == 0) {
                    continue;
                }
                int xFirst = xDeviceLeft;
                while (xFirst <= xDeviceRight && pRow[xFirst] == rgbPel) {
                    ++xFirst;
                }
                if (xFirst > xDeviceRight) {
                    continue;
                }
                int xLast = xDeviceRight;
                while (pRow[xLast] == rgbPel) {
                    --xLast;
                }
                std::fill(pRow + xFirst, pRow + xLast + 1, rgbPel);
                rcChanged |= QRect(QPoint(PelOfDevice(xFirst, ratio), PelOfDevice(yDevice, ratio)),
                                   QPoint(PelOfDevice(xLast, ratio), PelOfDevice(yDevice, ratio)));
            }
            if (!rcChanged.isEmpty()) {
                add(rcChanged);
            }
        }
    }
    canvas.fillMemo = vtx::surface::FillMemo{};
    canvas.fillMemo.rc = rc;
    canvas.fillMemo.rgb = rgbPel;
    return true;
}

// Asks the processor for the cache lines of the pels along the polyline's segments before the host draws it. A
// steep line's pels lie a row apart, and the host's drawing would wait for each line of memory in turn; asked for
// all at once, the fetches overlap. Only a guess at the pels (the host's rounding may differ by one): it changes
// nothing but the time.
void PrefetchAlong(const QImage& image, const QPoint* apt, int cpt)
{
    // A small picture stays in the processor's caches from one pass to the next.
    constexpr qsizetype kCached = qsizetype{2} << 20;
    if (image.devicePixelRatio() != 1.0 || image.depth() != 32 || image.sizeInBytes() < kCached) {
        return;
    }
    const uchar* pBits = image.constBits();
    const qsizetype cbLine = image.bytesPerLine();
    const int cx = image.width();
    const int cy = image.height();
    for (int i = 1; i < cpt; ++i) {
        const QPoint p0 = apt[i - 1];
        const QPoint p1 = apt[i];
        const int dy = p1.y() - p0.y();
        const int cRows = std::abs(dy);
        // A flat segment's pels share rows, which the processor fetches ahead well enough.
        if (cRows < 4) {
            continue;
        }
        const int step = dy > 0 ? 1 : -1;
        // The column in 16.16 fixed point, a step a row: a division a row cost as much as the fetch it asks for.
        const long long llStep = (static_cast<long long>(p1.x() - p0.x()) << 16) / cRows;
        long long llX = static_cast<long long>(p0.x()) << 16;
        for (int k = 0; k <= cRows; ++k, llX += llStep) {
            const int y = p0.y() + k * step;
            const int x = static_cast<int>(llX >> 16);
            if (y >= 0 && y < cy && x >= 0 && x < cx) {
                __builtin_prefetch(pBits + y * cbLine + static_cast<qsizetype>(x) * 4);
            }
        }
    }
}

// Draws the polyline apt[0..cpt) of a window surface at a pixel ratio other than one, in the opaque colour rgb, as
// the host's painter draws it with the one-pel pen of square caps, its path through the pels' middles; clipped to
// rcClip where fClipped. The device pixels it covers depend on its points, the clip and the picture alone: they are
// found once, by the painter on a scratch picture of the surface's size and kind (a picture of a byte a pixel
// would do, but the host paints those with its pooled threads), kept as runs, and set in the colour; the same
// polyline drawn again, as the scope erases its last trace, sets the kept runs without the painter.
void DrawPolylineCovered(vtx::surface::Canvas& canvas, const QPen& pen, const QPoint* apt, int cpt, bool fClipped,
                         const QRect& rcClip, QRgb rgb)
{
    QImage& image = canvas.image;
    vtx::surface::PolylineCover& cover = canvas.polylineCover;
    const qreal ratio = image.devicePixelRatio();
    const bool fKnown = cover.sizeImage == image.size() && cover.ratio == ratio && cover.fClipped == fClipped &&
        (!fClipped || cover.rcClip == rcClip) && cover.apt.size() == static_cast<size_t>(cpt) &&
        std::equal(apt, apt + cpt, cover.apt.begin());
    if (!fKnown) {
        cover.apt.assign(apt, apt + cpt);
        cover.fClipped = fClipped;
        cover.rcClip = rcClip;
        cover.sizeImage = image.size();
        cover.ratio = ratio;
        cover.aRuns.clear();
        if (cover.mask.size() != image.size() || cover.mask.devicePixelRatio() != ratio) {
            cover.mask = QImage(image.size(), QImage::Format_RGB32);
            cover.mask.setDevicePixelRatio(ratio);
            // Not QImage::fill, which the host splits among its pooled threads for a large picture.
            std::memset(cover.mask.bits(), 0, static_cast<size_t>(cover.mask.sizeInBytes()));
        }
        {
            QPainter painter(&cover.mask);
            if (fClipped) {
                painter.setClipRect(rcClip);
            }
            // Any opaque colour covers the same pixels; white, which no cleared pixel is.
            QPen penCover(pen);
            penCover.setColor(Qt::white);
            painter.setPen(penCover);
            painter.translate(0.5, 0.5);
            painter.drawPolyline(apt, cpt);
        }
        // Where the pixels can be: the points' box, a pel more each way for the pen and its caps.
        QRect rcPels(apt[0], QSize(1, 1));
        for (int i = 1; i < cpt; ++i) {
            rcPels |= QRect(apt[i], QSize(1, 1));
        }
        rcPels.adjust(-1, -1, 1, 1);
        const QRect rcDevice = vtx::surface::DeviceRect(rcPels, ratio).toAlignedRect().adjusted(-1, -1, 1, 1) &
            image.rect();
        for (int y = rcDevice.top(); y <= rcDevice.bottom(); ++y) {
            auto* pRow = reinterpret_cast<QRgb*>(cover.mask.scanLine(y));
            int x = rcDevice.left();
            while (x <= rcDevice.right()) {
                // Two pixels at a time past what is not covered: most of the box is not.
                while (x + 2 <= rcDevice.right() + 1) {
                    std::uint64_t u = 0;
                    std::memcpy(&u, pRow + x, sizeof u);
                    if (u != 0) {
                        break;
                    }
                    x += 2;
                }
                while (x <= rcDevice.right() && pRow[x] == 0) {
                    ++x;
                }
                if (x > rcDevice.right()) {
                    break;
                }
                const int xFirst = x;
                while (x <= rcDevice.right() && pRow[x] != 0) {
                    ++x;
                }
                std::fill(pRow + xFirst, pRow + x, QRgb{0});
                cover.aRuns.push_back({y, xFirst, x - 1});
            }
        }
    }
    const QRgb rgbPel = rgb | 0xFF000000u;
    uchar* pBits = image.bits();
    const qsizetype cbLine = image.bytesPerLine();
    for (const auto& run : cover.aRuns) {
        auto* pRow = reinterpret_cast<QRgb*>(pBits + run.y * cbLine);
        std::fill(pRow + run.xFirst, pRow + run.xLast + 1, rgbPel);
    }
}

// The pen of a colour, made once per colour and thread: a pen made for each line is an allocation each.
const QPen& PenOf(LONG lColor)
{
    thread_local std::vector<std::pair<QRgb, QPen>> t_pens;
    const QColor color = ColorOf(lColor);
    const QRgb rgb = color.rgba();
    for (const auto& [rgbPen, pen] : t_pens) {
        if (rgbPen == rgb) {
            return pen;
        }
    }
    QPen pen(color, 1);
    pen.setCapStyle(Qt::SquareCap);
    t_pens.emplace_back(rgb, pen);
    return t_pens.back().second;
}

}  // namespace

}  // namespace vtx::gpi

namespace vtx::win {

bool FillRectRgb(HPS hps, const RECTL& rcl, ULONG rgb)
{
    return vtx::gpi::Draw(hps, "The window cannot be erased.",
                          [&](QPainter& painter, int height, vtx::gpi::PresSpace&) {
                              return vtx::gpi::FillPels(painter, height, rcl, QColor::fromRgb(rgb));
                          });
}

}  // namespace vtx::win

using namespace vtx::gpi;

BOOL GpiMove(HPS hps, const POINTL* pptl)
{
    auto ps = FindPS(hps);
    if (!ps || pptl == nullptr) {
        vtx::win::SetLastError(NULLHANDLE, ps ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HPS, "GpiMove failed.");
        return FALSE;
    }
    std::lock_guard guard(ps->lock);
    ps->ptlCurrent = *pptl;
    return TRUE;
}

LONG GpiLine(HPS hps, const POINTL* pptl)
{
    if (pptl == nullptr) {
        return GPI_ERROR;
    }
    return GpiPolyLine(hps, 1, pptl);
}

LONG GpiPolyLine(HPS hps, LONG lCount, const POINTL* aptl)
{
    if (lCount < 0 || (lCount > 0 && aptl == nullptr)) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "GpiPolyLine: bad point array.");
        return GPI_ERROR;
    }
    const bool fOk = Draw(hps, "GpiPolyLine: nothing to draw into.", [&](QPainter& painter, int height, PresSpace& ps) {
        QImage& image = ps.canvas->image;
        // What the drawing changes goes to a window's damage, within the clip.
        const bool fWindow = ps.canvas->hwnd != NULLHANDLE;
        const QRect rcClip = ps.fClipped ? vtx::win::ToQRect(ps.rclClip, height)
                                         : QRect(QPoint(0, 0), vtx::surface::PelSize(image));
        // A window surface at one pixel per pel takes lines of an opaque colour pel by pel from here, set as the
        // host's painter sets them with this pen; anything else the host draws.
        const QColor color = ColorOf(ps.lColor);
        const bool fPels = fWindow && color.alpha() == 255 && !painter.testRenderHint(QPainter::Antialiasing);
        // A directly presented surface notes the pels the lines set, and hands over only those that differ from
        // what the screen has; bounded, as a pass sets a few hundred thousand at most.
        constexpr size_t kMostNoted = size_t{1} << 21;
        const bool fNote = fPels && vtx::surface::NotesSetPels(*ps.canvas);
        if (fNote && ps.canvas->aPelsSet.size() > kMostNoted) {
            vtx::surface::SettleSetPels(*ps.canvas);
        }
        if (fNote) {
            vtx::surface::AwaitPresented(*ps.canvas);
        }
        // A single straight line changes only the pels along it that differ from its colour.
        if (lCount == 1 && fPels &&
            SetChangedPels(image, PelToQt(ps.ptlCurrent, height), PelToQt(aptl[0], height), color.rgb(), rcClip,
                           [&](const QRect& rc) {
                               if (fNote) {
                                   vtx::surface::NotePelsSet(*ps.canvas, rc);
                               } else {
                                   vtx::surface::AddDamage(*ps.canvas, rc);
                               }
                           })) {
            return QRect();
        }
        // One polyline from the current position: drawn in one pass, and the joints once.
        QVarLengthArray<QPoint, 256> apt;
        apt.append(PelToQt(ps.ptlCurrent, height));
        for (LONG i = 0; i < lCount; ++i) {
            // The host leaves out the first pel of a polyline that starts with a zero-length segment.
            const QPoint pt = PelToQt(aptl[i], height);
            if (pt != apt.back()) {
                apt.append(pt);
            }
        }
        if (apt.size() == 1) {
            painter.setPen(PenOf(ps.lColor));
            painter.drawPoint(apt[0]);
            return QRect(apt[0] - QPoint(1, 1), QSize(3, 3));
        }
        const int cpt = static_cast<int>(apt.size());
        bool fNoted = fNote;
        const bool fSet = fPels &&
            SetPolylinePels(image, apt.data(), cpt, color.rgb(), rcClip, fNote ? &ps.canvas->aPelsSet : nullptr);
        // At a pixel ratio other than one a window's lines of an opaque colour are set where the painter's cover of
        // them lies; anything else the host draws.
        // The scratch picture is as large as the surface: not for the largest.
        constexpr qsizetype kMostCovered = qsizetype{32} << 20;
        if (!fSet && fPels && image.devicePixelRatio() != 1.0 && image.format() == QImage::Format_RGB32 &&
            image.sizeInBytes() <= kMostCovered) {
            fNoted = false;
            DrawPolylineCovered(*ps.canvas, PenOf(ps.lColor), apt.data(), cpt, ps.fClipped, rcClip, color.rgb());
        } else if (!fSet) {
            fNoted = false;
            painter.setPen(PenOf(ps.lColor));
            // On a high-density canvas a line one pel wide is several device pixels wide, centred on its path: the
            // path runs through the middle of the pels, so that the line covers exactly the pels it would at one
            // pixel per pel. At one pixel per pel the host already draws each point on its pel.
            if (painter.device()->devicePixelRatioF() != 1.0) {
                painter.translate(0.5, 0.5);
            }
            if (lCount > 1) {
                PrefetchAlong(image, apt.data(), cpt);
            }
            painter.drawPolyline(apt.data(), cpt);
        }
        // A trace's segments, each reported along its path rather than as one box of the whole polyline: erased
        // and drawn anew, a trace then costs the screen the pels along it, not the whole band it sweeps.
        if (fWindow) {
            for (int i = 1; i < cpt; ++i) {
                if (fNoted) {
                    vtx::surface::NoteLineSet(*ps.canvas, apt[i - 1], apt[i], rcClip);
                } else {
                    vtx::surface::AddLineDamage(*ps.canvas, apt[i - 1], apt[i], rcClip);
                }
            }
        }
        return QRect();
    });
    // The current position moves even when nothing could be drawn.
    if (auto ps = FindPS(hps); ps && lCount > 0) {
        std::lock_guard guard(ps->lock);
        ps->ptlCurrent = aptl[lCount - 1];
    }
    return fOk ? GPI_OK : GPI_ERROR;
}

BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor)
{
    if (prcl == nullptr) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "WinFillRect: no rectangle.");
        return FALSE;
    }
    return Draw(hps, "WinFillRect: nothing to draw into.",
                [&](QPainter& painter, int height, PresSpace& ps) {
                    const QColor color = ColorOf(lColor);
                    if (ps.canvas->hwnd == NULLHANDLE) {
                        return FillPels(painter, height, *prcl, color);
                    }
                    QRect rcFill = vtx::win::ToQRect(*prcl, height);
                    if (ps.fClipped) {
                        rcFill &= vtx::win::ToQRect(ps.rclClip, height);
                    }
                    if (color.alpha() != 255 || !FillChanged(*ps.canvas, rcFill, color.rgb(), [&](const QRect& rc) {
                            vtx::surface::AddDamage(*ps.canvas, rc);
                        })) {
                        return FillPels(painter, height, *prcl, color);
                    }
                    return QRect();
                })
        ? TRUE
        : FALSE;
}

BOOL WinDrawBorder(HPS hps, const RECTL* prcl, LONG cx, LONG cy, LONG clrFore, LONG clrBack, ULONG flCmd)
{
    if (prcl == nullptr || cx < 0 || cy < 0) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "WinDrawBorder: bad rectangle or width.");
        return FALSE;
    }
    // Raised: light top and left, dark bottom and right; depressed the other way round. Plain: all foreground.
    QColor clrTopLeft = ColorOf(clrFore);
    QColor clrBottomRight = ColorOf(clrFore);
    if ((flCmd & DB_RAISED) != 0) {
        clrTopLeft = ColorOf(clrBack);
    } else if ((flCmd & DB_DEPRESSED) != 0) {
        clrBottomRight = ColorOf(clrBack);
    }
    const RECTL r = *prcl;
    return Draw(hps, "WinDrawBorder: nothing to draw into.",
                [&](QPainter& painter, int height, PresSpace&) {
                    if ((flCmd & DB_INTERIOR) != 0) {
                        FillPels(painter, height, RECTL{r.xLeft + cx, r.yBottom + cy, r.xRight - cx, r.yTop - cy},
                                 ColorOf(clrBack));
                    }
                    FillPels(painter, height, RECTL{r.xLeft, r.yBottom, r.xRight, r.yBottom + cy}, clrBottomRight);
                    FillPels(painter, height, RECTL{r.xRight - cx, r.yBottom, r.xRight, r.yTop}, clrBottomRight);
                    FillPels(painter, height, RECTL{r.xLeft, r.yTop - cy, r.xRight - cx, r.yTop}, clrTopLeft);
                    FillPels(painter, height, RECTL{r.xLeft, r.yBottom + cy, r.xLeft + cx, r.yTop}, clrTopLeft);
                    return vtx::win::ToQRect(r, height);
                })
        ? TRUE
        : FALSE;
}

LONG WinDrawText(HPS hps, LONG cchText, PCSZ lpchText, PRECTL prcl, LONG clrFore, LONG clrBack, ULONG flCmd)
{
    if (lpchText == nullptr || prcl == nullptr) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "WinDrawText: no text or rectangle.");
        return 0;
    }
    const size_t cch = cchText < 0 ? std::strlen(lpchText) : static_cast<size_t>(cchText);
    QString text = QString::fromUtf8(lpchText, static_cast<qsizetype>(cch));
    int flags = Qt::TextSingleLine | vtx::win::QtAlignment(flCmd);
    if ((flCmd & DT_MNEMONIC) != 0) {
        text = vtx::win::QtMnemonicText(text);
        flags |= Qt::TextShowMnemonic;
    }
    const RECTL r = *prcl;
    const bool fOk = Draw(hps, "WinDrawText: nothing to draw into.", [&](QPainter& painter, int height, PresSpace& ps) {
        if ((flCmd & DT_ERASERECT) != 0) {
            FillPels(painter, height, r, ColorOf(clrBack));
        }
        painter.setFont(FontOf(ps));
        painter.setPen(ColorOf(clrFore));
        // Text the rectangle cannot hold runs over it: the damage is the text's own box as well.
        const QRect rc = vtx::win::ToQRect(r, height);
        QRect rcText;
        painter.drawText(rc, flags, text, &rcText);
        return rc.united(rcText.adjusted(-1, -1, 1, 1));
    });
    return fOk ? static_cast<LONG>(cch) : 0;
}
