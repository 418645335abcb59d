// The toolkit's way to the screen (toolkitcopy.h): the surface made for a window's size and pixel ratio, and copied
// into the toolkit's picture of the window when it paints. Window thread.
#include "platform/surface/toolkitcopy.h"

#include "platform/surface/present.h"

#include <QPaintEngine>
#include <QPainter>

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
    ForgetSentPels(canvas);
    return true;
}

QRegion PaintFromCanvas(QPainter& painter, Canvas& canvas, const QRegion& rgn, const QRect& rcWidget)
{
    std::lock_guard guard(canvas.lock);
    const QImage& image = canvas.image;
    const qreal ratio = image.devicePixelRatio();
    const bool fWholePels = ratio == std::floor(ratio);
    if (fWholePels) {
        // Only what needs painting: the surface's damage, or what the host lost.
        for (const QRect& rc : rgn) {
            CopyPels(painter, image, rc);
        }
        return rgn;
    }
    CopyOnDevicePixels(painter, image);
    return QRegion(rcWidget);
}

}  // namespace vtx::surface
