// Direct presentation on X11 (present.h): shared-memory surfaces and the requests that copy their pels to the
// screen. DirectPresentation, MakePresentableImage and SetPresentWindow on the window thread; PresentDamage on any
// thread that finishes a pass.
//
// Requests go through the toolkit's own connection, which is made for use from several threads: they are ordered
// with the toolkit's own (a window's creation before the first copy into it) and need no connection of their own.
// None of them asks for an answer, so the toolkit's reader thread is not woken by them; a failure (a window the
// server no longer knows) comes back as an error event that the toolkit reports.
#include "platform/surface/present.h"

#include <QGuiApplication>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vtx::surface {

namespace {

// The toolkit's connection once DirectPresentation has found it fit; null before and otherwise.
std::atomic<xcb_connection_t*> g_pConnection{nullptr};
// The depth of the display's windows, with 32 bits a pixel.
constexpr std::uint8_t kDepth = 24;

xcb_connection_t* Connection()
{
    return g_pConnection.load(std::memory_order_acquire);
}

// Memory shared with the display server under the name seg; released when the last image on it goes.
struct SharedPels {
    xcb_connection_t* pConnection;
    std::uint32_t seg;
    void* pv;
};

void ReleaseSharedPels(void* pvInfo)
{
    auto* pShared = static_cast<SharedPels*>(pvInfo);
    // Ordered after every copy already asked for from this memory; the server lets go of it then. Without the
    // toolkit the connection has gone, and the server let go of everything with it.
    if (qGuiApp != nullptr) {
        xcb_shm_detach(pShared->pConnection, pShared->seg);
        xcb_flush(pShared->pConnection);
    }
    shmdt(pShared->pv);
    delete pShared;
}

// Memory of cb bytes that the server has attached as *pSeg, mapped at the returned address; null when the server
// cannot share memory with this process (another machine, another namespace) or the system gives none.
void* AttachShared(xcb_connection_t* pConnection, size_t cb, std::uint32_t* pSeg)
{
    const int id = shmget(IPC_PRIVATE, cb, IPC_CREAT | 0600);
    if (id < 0) {
        return nullptr;
    }
    void* pv = shmat(id, nullptr, 0);
    if (pv == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    const std::uint32_t seg = xcb_generate_id(pConnection);
    xcb_generic_error_t* pError = xcb_request_check(pConnection, xcb_shm_attach_checked(pConnection, seg, id, 1));
    // Marked for removal at once: it goes when both sides have let go, also when this process ends unexpectedly.
    shmctl(id, IPC_RMID, nullptr);
    if (pError != nullptr) {
        std::free(pError);
        shmdt(pv);
        return nullptr;
    }
    *pSeg = seg;
    return pv;
}

bool Fit(xcb_connection_t* pConnection)
{
    const xcb_setup_t* pSetup = xcb_get_setup(pConnection);
    if (pSetup == nullptr) {
        return false;
    }
    // The surface's pixels are 32-bit words in this processor's order, 0xffRRGGBB.
    const auto order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (pSetup->image_byte_order != order) {
        return false;
    }
    bool fFormat = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(pSetup); it.rem > 0; xcb_format_next(&it)) {
        fFormat = fFormat || (it.data->depth == kDepth && it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32);
    }
    if (!fFormat) {
        return false;
    }
    // Windows take their screen's depth and colours; every screen must take the surface's pixels as they are.
    for (auto it = xcb_setup_roots_iterator(pSetup); it.rem > 0; xcb_screen_next(&it)) {
        if (it.data->root_depth != kDepth) {
            return false;
        }
        for (auto itDepth = xcb_screen_allowed_depths_iterator(it.data); itDepth.rem > 0; xcb_depth_next(&itDepth)) {
            for (auto itVisual = xcb_depth_visuals_iterator(itDepth.data); itVisual.rem > 0;
                 xcb_visualtype_next(&itVisual)) {
                if (itVisual.data->visual_id == it.data->root_visual &&
                    (itVisual.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR || itVisual.data->red_mask != 0xFF0000 ||
                     itVisual.data->green_mask != 0x00FF00 || itVisual.data->blue_mask != 0x0000FF)) {
                    return false;
                }
            }
        }
    }
    const xcb_query_extension_reply_t* pShm = xcb_get_extension_data(pConnection, &xcb_shm_id);
    if (pShm == nullptr || pShm->present == 0) {
        return false;
    }
    // The server must reach this process's memory: tried once on a page.
    std::uint32_t seg = 0;
    void* pv = AttachShared(pConnection, 4096, &seg);
    if (pv == nullptr) {
        return false;
    }
    xcb_shm_detach(pConnection, seg);
    xcb_flush(pConnection);
    shmdt(pv);
    return true;
}

// Copies the device pixels rc of the image to the X window, the canvas's lock held: from the shared memory, or,
// where the image has none, as the pels themselves, in requests no longer than the server takes.
void Put(xcb_connection_t* pConnection, const Canvas& canvas, const QRect& rc)
{
    const QImage& image = canvas.image;
    if (canvas.xSeg != 0) {
        xcb_shm_put_image(pConnection, canvas.xWindow, canvas.xGc, static_cast<std::uint16_t>(image.width()),
                          static_cast<std::uint16_t>(image.height()), static_cast<std::uint16_t>(rc.x()),
                          static_cast<std::uint16_t>(rc.y()), static_cast<std::uint16_t>(rc.width()),
                          static_cast<std::uint16_t>(rc.height()), static_cast<std::int16_t>(rc.x()),
                          static_cast<std::int16_t>(rc.y()), kDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, canvas.xSeg, 0);
        return;
    }
    const size_t cbRow = static_cast<size_t>(rc.width()) * 4;
    // The request's own words take 24 bytes; the maximum is in words.
    const size_t cbMost = static_cast<size_t>(xcb_get_maximum_request_length(pConnection)) * 4 - 24;
    const int cRowsEach = static_cast<int>(std::max<size_t>(1, cbMost / cbRow));
    thread_local std::vector<std::uint8_t> t_pels;
    for (int y = rc.top(); y <= rc.bottom(); y += cRowsEach) {
        const int cRows = std::min(cRowsEach, rc.bottom() + 1 - y);
        t_pels.resize(cbRow * static_cast<size_t>(cRows));
        for (int i = 0; i < cRows; ++i) {
            std::memcpy(t_pels.data() + cbRow * static_cast<size_t>(i),
                        image.constScanLine(y + i) + static_cast<size_t>(rc.x()) * 4, cbRow);
        }
        xcb_put_image(pConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, canvas.xWindow, canvas.xGc,
                      static_cast<std::uint16_t>(rc.width()), static_cast<std::uint16_t>(cRows),
                      static_cast<std::int16_t>(rc.x()), static_cast<std::int16_t>(y), 0, kDepth,
                      static_cast<std::uint32_t>(t_pels.size()), t_pels.data());
    }
}

// Sends the pels arc[0..n) (Qt's rows) of the canvas, the canvas's lock held; false when it has nowhere to go.
bool PutPels(xcb_connection_t* pConnection, Canvas& canvas, const QRect* arc, int n)
{
    if (pConnection == nullptr || canvas.xWindow == 0 || canvas.image.isNull()) {
        return false;
    }
    const qreal ratio = canvas.image.devicePixelRatio();
    const QRect rcImage = canvas.image.rect();
    for (int i = 0; i < n; ++i) {
        const QRect rc = DeviceRect(arc[i], ratio).toAlignedRect() & rcImage;
        if (!rc.isEmpty()) {
            Put(pConnection, canvas, rc);
            NoteSentPels(canvas, rc);
        }
    }
    return true;
}

// After the copies just asked for, a request whose answer says the server has carried them out: requests are
// carried out in turn. The canvas's lock held.
void Fence(xcb_connection_t* pConnection, Canvas& canvas)
{
    canvas.xFence = xcb_get_input_focus(pConnection).sequence;
    canvas.fFence = true;
}

}  // namespace

void AwaitPresented(Canvas& canvas)
{
    xcb_connection_t* pConnection = Connection();
    if (!canvas.fFence || pConnection == nullptr) {
        return;
    }
    canvas.fFence = false;
    xcb_generic_error_t* pError = nullptr;
    // The toolkit's reader thread has mostly read the answer already; a broken connection gives none at once.
    std::free(xcb_get_input_focus_reply(pConnection, xcb_get_input_focus_cookie_t{canvas.xFence}, &pError));
    std::free(pError);
}

bool DirectPresentation()
{
    static int s_fFit = -1;  // window thread
    if (s_fFit < 0) {
        s_fFit = 0;
        const auto* pX11 = qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")
            ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
            : nullptr;
        if (pX11 != nullptr && pX11->connection() != nullptr && Fit(pX11->connection())) {
            g_pConnection.store(pX11->connection(), std::memory_order_release);
            s_fFit = 1;
        }
    }
    return s_fFit == 1;
}

QImage MakePresentableImage(int cx, int cy, std::uint32_t* pSeg)
{
    *pSeg = 0;
    xcb_connection_t* pConnection = Connection();
    if (pConnection != nullptr && cx > 0 && cy > 0) {
        const auto cbLine = static_cast<qsizetype>(cx) * 4;
        std::uint32_t seg = 0;
        if (void* pv = AttachShared(pConnection, static_cast<size_t>(cbLine) * static_cast<size_t>(cy), &seg)) {
            *pSeg = seg;
            return QImage(static_cast<uchar*>(pv), cx, cy, cbLine, QImage::Format_RGB32, ReleaseSharedPels,
                          new SharedPels{pConnection, seg, pv});
        }
    }
    return QImage(cx, cy, QImage::Format_RGB32);
}

void SetPresentWindow(Canvas& canvas, std::uint32_t xWindow)
{
    xcb_connection_t* pConnection = Connection();
    if (pConnection == nullptr) {
        return;
    }
    {
        std::lock_guard guard(canvas.lock);
        if (canvas.xWindow == xWindow) {
            return;
        }
        if (canvas.xGc != 0) {
            xcb_free_gc(pConnection, canvas.xGc);
            canvas.xGc = 0;
        }
        canvas.xWindow = xWindow;
        // A new window shows none of what the old one was sent.
        ForgetSentPels(canvas);
        if (xWindow != 0) {
            canvas.xGc = xcb_generate_id(pConnection);
            const std::uint32_t fExposures = 0;
            xcb_create_gc(pConnection, canvas.xGc, xWindow, XCB_GC_GRAPHICS_EXPOSURES, &fExposures);
        }
    }
    xcb_flush(pConnection);
}

void PresentDamage(Canvas& canvas, QRegion* pRgnSent)
{
    xcb_connection_t* pConnection = Connection();
    thread_local std::array<QRect, Damage::kMaxRects> t_arc;
    bool fSent = false;
    {
        std::lock_guard guard(canvas.lock);
        SettleSetPels(canvas);
        const int n = canvas.damage.Take(t_arc.data());
        if (n == 0) {
            return;
        }
        fSent = PutPels(pConnection, canvas, t_arc.data(), n);
        if (fSent) {
            Fence(pConnection, canvas);
        }
        if (fSent && pRgnSent != nullptr) {
            pRgnSent->setRects(t_arc.data(), n);
        }
    }
    if (fSent) {
        xcb_flush(pConnection);
    }
}

void PresentRegion(Canvas& canvas, const QRegion& rgn)
{
    xcb_connection_t* pConnection = Connection();
    bool fSent = false;
    {
        std::lock_guard guard(canvas.lock);
        const QRect* arc = rgn.begin();
        fSent = PutPels(pConnection, canvas, arc, static_cast<int>(rgn.end() - arc));
        if (fSent) {
            Fence(pConnection, canvas);
        }
    }
    if (fSent) {
        xcb_flush(pConnection);
    }
}

}  // namespace vtx::surface
