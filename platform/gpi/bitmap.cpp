// Bitmaps and bit-block transfer: GpiQueryDeviceBitmapFormats, GpiCreateBitmap, GpiSetBitmap, GpiLoadBitmap,
// GpiDeleteBitmap, GpiBitBlt, WinDrawBitmap. Any thread.
//
// A bitmap is a canvas like a window surface, so a memory presentation space draws into the selected bitmap
// with the same primitives. A copy locks both canvases together (std::lock, so two threads copying in opposite
// directions never deadlock), or its one canvas once when it copies within it.
#include "platform/gpi/gpistate.h"
#include "platform/win/errorinfo.h"
#include "platform/win/resources.h"

#include <QFile>
#include <QTransform>

#include <cmath>

namespace vtx::gpi {

bool SelectBitmap(HPS hps, HBITMAP hbm, HBITMAP* phbmOld);
bool RemoveBitmap(HBITMAP hbm);

namespace {

QImage LoadResourceImage(ULONG id)
{
    QImage image;
    const vtx::win::Resource res = vtx::win::FindResource(vtx::win::ResourceType::Bitmap, id);
    if (res.pData != nullptr) {
        image.loadFromData(static_cast<const uchar*>(res.pData), static_cast<int>(res.cb), "BMP");
    } else if (const std::string path = vtx::win::FindBitmapFile(id); !path.empty()) {
        image.load(QString::fromUtf8(path.c_str()), "BMP");
    }
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Copies source pels srcRect of src into dstRect of the target canvas, stretching; rectangles in bottom-left pels.
bool Blit(const std::shared_ptr<Canvas>& dst, const RECTL& rclDst, const QImage* pSrc,
          const std::shared_ptr<Canvas>& src, const RECTL* prclSrc)
{
    HWND hwnd = NULLHANDLE;
    {
        std::unique_lock dstGuard(dst->lock, std::defer_lock);
        std::unique_lock srcGuard(src ? src->lock : dst->lock, std::defer_lock);
        if (src && src != dst) {
            std::lock(dstGuard, srcGuard);
        } else {
            dstGuard.lock();
        }
        const QImage& image = src ? src->image : *pSrc;
        if (dst->image.isNull() || image.isNull()) {
            return true;
        }
        // Rectangles are in pels of each canvas; the source's become its device pixels.
        const QSize sizeSrc = vtx::surface::PelSize(image);
        const RECTL rclSrc = prclSrc != nullptr ? *prclSrc : RECTL{0, 0, sizeSrc.width(), sizeSrc.height()};
        const QRect rcSrc = vtx::win::ToQRect(rclSrc, sizeSrc.height());
        const QRect rcDst = vtx::win::ToQRect(rclDst, vtx::surface::PelSize(dst->image).height());
        if (rcSrc.isEmpty() || rcDst.isEmpty()) {
            return true;
        }
        const QRectF rcSrcDevice = vtx::surface::DeviceRect(rcSrc, image.devicePixelRatio());
        // Drawing a canvas onto itself needs a copy of the source first.
        const QImage copy = src == dst ? image.copy(rcSrcDevice.toRect()) : QImage();
        const QImage& from = src == dst ? copy : image;
        const QRectF rcFrom = src == dst ? QRectF(copy.rect()) : rcSrcDevice;
        QPainter& painter = vtx::surface::KeptPainter(*dst);
        const qreal ratio = dst->image.devicePixelRatio();
        if (ratio == std::floor(ratio)) {
            painter.drawImage(QRectF(rcDst), from, rcFrom);
        } else {
            // At a fractional ratio the painter rounds a stretched image's edges otherwise than a fill's, and a bar
            // would stop a device pixel short of the fill that clears it, or reach one beyond: the image goes on
            // the device pixels of its pels as a fill of them, drawn in device pixels (the painter keeps no
            // transform from one drawing to the next).
            painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
            painter.drawImage(QRectF(FillDevicePixels(rcDst, ratio)), from, rcFrom);
        }
        hwnd = dst->hwnd;
        if (hwnd != NULLHANDLE) {
            vtx::surface::AddDamage(*dst, rcDst);
        }
    }
    if (hwnd != NULLHANDLE) {
        vtx::win::SurfaceChanged(hwnd);
    }
    return true;
}

std::shared_ptr<Canvas> CanvasOf(HPS hps)
{
    auto ps = FindPS(hps);
    if (!ps) {
        return nullptr;
    }
    std::lock_guard guard(ps->lock);
    return ps->canvas;
}

}  // namespace

}  // namespace vtx::gpi

using namespace vtx::gpi;

BOOL GpiQueryDeviceBitmapFormats(HPS hps, LONG lCount, LONG* alArray)
{
    if (!FindPS(hps) || alArray == nullptr || lCount < 0) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "GpiQueryDeviceBitmapFormats failed.");
        return FALSE;
    }
    static constexpr LONG aFormats[] = {1, 32, 1, 24, 1, 8, 1, 4, 1, 1};
    for (LONG i = 0; i < lCount; ++i) {
        alArray[i] = i < static_cast<LONG>(std::size(aFormats)) ? aFormats[i] : 0;
    }
    return TRUE;
}

HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* pbmpNew, ULONG /*flOptions*/, const BYTE* /*pbInitData*/,
                        const BITMAPINFO2* /*pbmiInfoTable*/)
{
    if (!FindPS(hps) || pbmpNew == nullptr || pbmpNew->cx == 0 || pbmpNew->cy == 0 || pbmpNew->cx > 16384 ||
        pbmpNew->cy > 16384) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "GpiCreateBitmap: bad presentation space or size.");
        return NULLHANDLE;
    }
    // Made at the screen's pixel ratio, so that what the program draws into it stays sharp on the way to a window.
    const qreal ratio = vtx::win::ScreenPixelRatio();
    QImage image(qRound(static_cast<int>(pbmpNew->cx) * ratio), qRound(static_cast<int>(pbmpNew->cy) * ratio),
                 QImage::Format_RGB32);
    if (image.isNull()) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INSUFFICIENT_MEMORY, "GpiCreateBitmap: out of memory.");
        return NULLHANDLE;
    }
    image.setDevicePixelRatio(ratio);
    // Uninitialised contents are black, as the program expects of the parts it never draws.
    image.fill(Qt::black);
    return AddBitmap(std::move(image));
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm)
{
    HBITMAP hbmOld = NULLHANDLE;
    if (!SelectBitmap(hps, hbm, &hbmOld)) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HBITMAP,
                               "GpiSetBitmap: not a memory presentation space or no such bitmap.");
        return HBM_ERROR;
    }
    return hbmOld;
}

HBITMAP GpiLoadBitmap(HPS hps, HMODULE /*hmod*/, ULONG idBitmap, LONG lWidth, LONG lHeight)
{
    if (!FindPS(hps)) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HPS, "GpiLoadBitmap: no such presentation space.");
        return NULLHANDLE;
    }
    QImage image = LoadResourceImage(idBitmap);
    if (image.isNull()) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_RESOURCE_NOT_FOUND, "GpiLoadBitmap: no such bitmap resource.");
        return NULLHANDLE;
    }
    if (lWidth > 0 && lHeight > 0) {
        image = image.scaled(static_cast<int>(lWidth), static_cast<int>(lHeight), Qt::IgnoreAspectRatio,
                             Qt::FastTransformation);
    }
    return AddBitmap(std::move(image));
}

BOOL GpiDeleteBitmap(HBITMAP hbm)
{
    if (!RemoveBitmap(hbm)) {
        vtx::win::SetLastError(NULLHANDLE, PMERR_INVALID_HBITMAP, "GpiDeleteBitmap: no such bitmap.");
        return FALSE;
    }
    return TRUE;
}

LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints, LONG lRop, ULONG /*flOptions*/)
{
    auto dst = CanvasOf(hpsTarget);
    auto src = CanvasOf(hpsSource);
    if (!dst || !src || aptlPoints == nullptr || (lCount != 3 && lCount != 4) || lRop != ROP_SRCCOPY) {
        vtx::win::SetLastError(NULLHANDLE, (!dst || !src) ? PMERR_INVALID_HPS : PMERR_INVALID_PARAMETER,
                               "GpiBitBlt: bad presentation spaces, points or operation.");
        return GPI_ERROR;
    }
    const RECTL rclDst{aptlPoints[0].x, aptlPoints[0].y, aptlPoints[1].x, aptlPoints[1].y};
    const RECTL rclSrc = lCount == 4
        ? RECTL{aptlPoints[2].x, aptlPoints[2].y, aptlPoints[3].x, aptlPoints[3].y}
        : RECTL{aptlPoints[2].x, aptlPoints[2].y, aptlPoints[2].x + (rclDst.xRight - rclDst.xLeft),
                aptlPoints[2].y + (rclDst.yTop - rclDst.yBottom)};
    return Blit(dst, rclDst, nullptr, src, &rclSrc) ? GPI_OK : GPI_ERROR;
}

BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, const RECTL* pwrcSrc, const void* pptlDst, LONG /*clrFore*/,
                   LONG /*clrBack*/, ULONG fl)
{
    auto dst = CanvasOf(hpsDst);
    auto bitmap = FindBitmap(hbm);
    if (!dst || !bitmap || pptlDst == nullptr) {
        vtx::win::SetLastError(NULLHANDLE, !dst ? PMERR_INVALID_HPS : PMERR_INVALID_HBITMAP, "WinDrawBitmap failed.");
        return FALSE;
    }
    RECTL rclDst;
    if ((fl & DBM_STRETCH) != 0) {
        rclDst = *static_cast<const RECTL*>(pptlDst);
    } else {
        const POINTL ptl = *static_cast<const POINTL*>(pptlDst);
        QSize size;
        {
            std::lock_guard guard(bitmap->lock);
            size = vtx::surface::PelSize(bitmap->image);
        }
        const LONG cx = pwrcSrc != nullptr ? pwrcSrc->xRight - pwrcSrc->xLeft : size.width();
        const LONG cy = pwrcSrc != nullptr ? pwrcSrc->yTop - pwrcSrc->yBottom : size.height();
        rclDst = RECTL{ptl.x, ptl.y, ptl.x + cx, ptl.y + cy};
    }
    return Blit(dst, rclDst, nullptr, bitmap, pwrcSrc) ? TRUE : FALSE;
}
