// The toolkit's way to the screen (toolkitcopy.h): the surface made for a window's size and pixel ratio, and copied
// into the toolkit's picture of the window when it paints. Window thread.
#include "platform/surface/toolkitcopy.h"

#include "platform/surface/present.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vtx::surface {

namespace {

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

// The image the painter draws into, when the canvas's pixels can be written there as they are: an image at the
// canvas's own pixel ratio whose opaque pixels have an RGB32 pixel's bytes (an RGB32 pixel is an opaque pixel of
// the formats with alpha too), reached by a scale of that ratio and a shift, drawn over rather than composed
// otherwise; null for any other target. The window's backing store is one on X11 and on Wayland. There one copy of
// the rows costs what the host's own copy costs, which splits a large picture among its pooled threads, each
// piece a wake-up of a thread.
QImage* ImageTarget(QPainter& painter, const QImage& image)
{
    QPaintEngine* pEngine = painter.paintEngine();
    QPaintDevice* pTarget = pEngine != nullptr ? pEngine->paintDevice() : nullptr;
    if (pTarget == nullptr || pTarget->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* pImage = static_cast<QImage*>(pTarget);
    const qreal ratio = image.devicePixelRatio();
    const QTransform& xf = painter.deviceTransform();
    const bool fPlace = ratio == 1.0 ? xf.type() <= QTransform::TxTranslate
                                     : xf.type() <= QTransform::TxScale && xf.m11() == ratio && xf.m22() == ratio;
    const QImage::Format fmt = pImage->format();
    const bool fSameBytes = image.format() == QImage::Format_RGB32 &&
        (fmt == QImage::Format_RGB32 || fmt == QImage::Format_ARGB32 || fmt == QImage::Format_ARGB32_Premultiplied);
    if (!fPlace || !fSameBytes || pImage->devicePixelRatio() != ratio ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return nullptr;
    }
    return pImage;
}

// Copies the pels rc of a canvas of whole device pixels per pel to where the painter draws them: row by row into
// an image target (ImageTarget), through the painter otherwise.
void CopyPels(QPainter& painter, Canvas& canvas, const QRect& rc)
{
    const QImage& image = canvas.image;
    const qreal ratio = image.devicePixelRatio();
    if (QImage* pImage = ImageTarget(painter, image)) {
        const QRect rcSource = DeviceRect(rc, ratio).toAlignedRect() & image.rect();
        const QTransform& xf = painter.deviceTransform();
        const QPoint ptShift(qRound(xf.dx()), qRound(xf.dy()));
        const QRect rcTarget = rcSource.translated(ptShift);
        if (pImage->rect().contains(rcTarget)) {
            const size_t cb = static_cast<size_t>(rcSource.width()) * sizeof(QRgb);
            for (int y = rcSource.top(); y <= rcSource.bottom(); ++y) {
                std::memcpy(pImage->scanLine(y + ptShift.y()) + static_cast<size_t>(rcTarget.left()) * sizeof(QRgb),
                            image.constScanLine(y) + static_cast<size_t>(rcSource.left()) * sizeof(QRgb), cb);
            }
            NoteSentPels(canvas, rcSource);
            return;
        }
    }
    painter.drawImage(QRectF(rc), image, DeviceRect(rc, ratio));
    NoteSentPels(canvas, DeviceRect(rc, ratio).toAlignedRect());
}

// The same picture as CopyOnDevicePixels gives, set row by row into an image target (ImageTarget) and only where the
// painter's clip lets it draw: the paint's region, which is the surface's damage or what the host lost, rather than
// the whole surface on every paint. Gives false, copying nothing, for another target, a painter clipped by more
// than the host's paint region, or a paint of the whole target. With pRgnPels, adds the pels copied (Qt's rows).
bool CopyClipOnDevicePixels(QPainter& painter, Canvas& canvas, QRegion* pRgnPels)
{
    const QImage& image = canvas.image;
    QImage* pImage = ImageTarget(painter, image);
    const QRegion rgnClip = pImage != nullptr ? painter.paintEngine()->systemClip() : QRegion();
    if (pImage == nullptr || painter.hasClipping() || rgnClip.isEmpty()) {
        return false;
    }
    const int cx = image.width();
    const int cy = image.height();
    if (cx == 0 || cy == 0) {
        return true;
    }
    const QTransform& xf = painter.deviceTransform();
    // The target's pixel of the canvas's pixel (0, 0), as CopyOnDevicePixels places it, and the pixels it covers:
    // the canvas and the bare pixels one each way beside it, where its outer columns and rows repeat.
    const QPoint pt0(static_cast<int>(std::round(xf.dx())), static_cast<int>(std::round(xf.dy())));
    const QRect rcCover = QRect(pt0 - QPoint(1, 1), QSize(cx + 2, cy + 2)) & pImage->rect();
    const qreal ratio = image.devicePixelRatio();
    for (const QRect& rcClip : rgnClip) {
        const QRect rc = rcClip & rcCover;
        if (rc.isEmpty()) {
            continue;
        }
        // The canvas's columns and rows these are, the bare ones at the edges on the outer ones.
        const int xFirst = std::max(rc.left(), pt0.x());
        const int xLast = std::min(rc.right(), pt0.x() + cx - 1);
        for (int y = rc.top(); y <= rc.bottom(); ++y) {
            const auto* pSource = reinterpret_cast<const QRgb*>(
                image.constScanLine(std::clamp(y - pt0.y(), 0, cy - 1)));
            auto* pRow = reinterpret_cast<QRgb*>(pImage->scanLine(y));
            if (rc.left() < pt0.x()) {
                pRow[pt0.x() - 1] = pSource[0];
            }
            if (xFirst <= xLast) {
                std::memcpy(pRow + xFirst, pSource + (xFirst - pt0.x()),
                            static_cast<size_t>(xLast - xFirst + 1) * sizeof(QRgb));
            }
            if (rc.right() >= pt0.x() + cx) {
                pRow[pt0.x() + cx] = pSource[cx - 1];
            }
        }
        // The canvas's device pixels copied, the repeated ones as their own, and the pels they lie in.
        const QRect rcDevice = rc.translated(-pt0) & image.rect();
        NoteSentPels(canvas, rcDevice);
        if (pRgnPels != nullptr && !rcDevice.isEmpty()) {
            *pRgnPels += QRect(
                QPoint(static_cast<int>(rcDevice.left() / ratio), static_cast<int>(rcDevice.top() / ratio)),
                QPoint(static_cast<int>(rcDevice.right() / ratio), static_cast<int>(rcDevice.bottom() / ratio)));
        }
    }
    return true;
}

}  // namespace

bool ResizeCanvas(Canvas& canvas, const QSize& size, qreal ratio, ULONG (*pfnBackground)(HWND), HWND hwnd, bool fShare)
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
    const QRgb rgbFill = pfnBackground(hwnd);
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
    canvas.aRunsSet.clear();
    canvas.uCoverNoted = 0;
    ForgetSentPels(canvas);
    return true;
}

void PaintFromCanvas(QPainter& painter, Canvas& canvas, const QRegion& rgn, const QRect& rcWidget, QRegion* pRgnPainted)
{
    std::lock_guard guard(canvas.lock);
    const QImage& image = canvas.image;
    const qreal ratio = image.devicePixelRatio();
    if (ratio == std::floor(ratio)) {
        // Only what needs painting: the surface's damage, or what the host lost.
        for (const QRect& rc : rgn) {
            CopyPels(painter, canvas, rc);
        }
        if (pRgnPainted != nullptr) {
            *pRgnPainted = rgn;
        }
        return;
    }
    if (!CopyClipOnDevicePixels(painter, canvas, pRgnPainted)) {
        CopyOnDevicePixels(painter, image);
        NoteSentPels(canvas, image.rect());
        if (pRgnPainted != nullptr) {
            *pRgnPainted = QRegion(rcWidget);
        }
    }
}

}  // namespace vtx::surface
