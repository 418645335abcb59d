// Direct presentation on X11 (present.h): shared-memory surfaces and the requests that copy their pels to the
// screen. DirectPresentation, MakePresentableImage and SetPresentWindow on the window thread; PresentDamage on any
// thread that finishes a pass.
//
// Requests go through a connection of their own to the toolkit's display, made for use from several threads, which
// no thread waits on: an answer or an error for it lies in the socket until a thread that presents reads it, in
// passing, at its next hand-over. Through the toolkit's connection every answer would wake the toolkit's reader
// thread. The toolkit's windows are known to this connection once the server has carried out their creation, which
// SetPresentWindow waits for; and before a window goes, the server has carried out every copy into it.
#include "platform/surface/present.h"

#include <QGuiApplication>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace vtx::surface {

namespace {

// The connection of direct presentation once DirectPresentation has found it fit, and the toolkit's; null before
// and otherwise. Never closed: the last surfaces may go as the process ends.
std::atomic<xcb_connection_t*> g_pConnection{nullptr};
std::atomic<xcb_connection_t*> g_pToolkit{nullptr};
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
    // Ordered after every copy already asked for from this memory; the server lets go of it then.
    xcb_shm_detach(pShared->pConnection, pShared->seg);
    xcb_flush(pShared->pConnection);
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

// Whether the connection reaches the server through the network: a display on another machine, or one forwarded by
// ssh -X, whose end here is a port of this machine. The server's names for shared memory then name memory of its
// own machine, never this process's, however well an attach goes. A socket of a kind not known counts as such.
bool OverNetwork(xcb_connection_t* pConnection)
{
    sockaddr_storage addr{};
    socklen_t cb = sizeof addr;
    if (getsockname(xcb_get_file_descriptor(pConnection), reinterpret_cast<sockaddr*>(&addr), &cb) != 0) {
        return true;
    }
    return addr.ss_family != AF_UNIX;
}

// Whether the server's seg is the memory at pv (a page): the server copies pels from seg into a picture of its own
// and sends them back, and they must be those at pv. A server that shares only the display's socket with this
// process (a container of its own) may hold another segment under the same id, and would show its pels.
bool SameMemory(xcb_connection_t* pConnection, std::uint32_t seg, void* pv)
{
    constexpr int kSide = 8;
    std::array<std::uint32_t, kSide * kSide> aToken{};
    auto u = static_cast<std::uint32_t>(getpid()) ^
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::uint32_t& pel : aToken) {
        u = u * 1664525u + 1013904223u;
        pel = u >> 8;
    }
    std::memcpy(pv, aToken.data(), sizeof aToken);
    const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(pConnection)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(pConnection);
    xcb_create_pixmap(pConnection, kDepth, pixmap, pScreen->root, kSide, kSide);
    const xcb_gcontext_t gc = xcb_generate_id(pConnection);
    const std::uint32_t fExposures = 0;
    xcb_create_gc(pConnection, gc, pixmap, XCB_GC_GRAPHICS_EXPOSURES, &fExposures);
    xcb_shm_put_image(pConnection, pixmap, gc, kSide, kSide, 0, 0, kSide, kSide, 0, 0, kDepth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg, 0);
    xcb_generic_error_t* pError = nullptr;
    xcb_get_image_reply_t* pReply = xcb_get_image_reply(
        pConnection, xcb_get_image(pConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, kSide, kSide, ~0u), &pError);
    xcb_free_gc(pConnection, gc);
    xcb_free_pixmap(pConnection, pixmap);
    bool fSame = pReply != nullptr && pError == nullptr &&
        static_cast<size_t>(xcb_get_image_data_length(pReply)) == sizeof aToken;
    if (fSame) {
        const std::uint8_t* pb = xcb_get_image_data(pReply);
        for (size_t i = 0; i < aToken.size() && fSame; ++i) {
            std::uint32_t pel = 0;
            std::memcpy(&pel, pb + i * sizeof pel, sizeof pel);
            fSame = (pel & 0xFFFFFF) == aToken[i];
        }
    }
    std::free(pReply);
    std::free(pError);
    return fSame;
}

// Waits until the server has carried out every request sent so far on the connection.
void Sync(xcb_connection_t* pConnection)
{
    std::free(xcb_get_input_focus_reply(pConnection, xcb_get_input_focus(pConnection), nullptr));
}

// Whether both connections reach the same server: a window made on the toolkit's, known to no one else, carries a
// name that this one must read. (The toolkit may have been told another display than DISPLAY names.)
bool SameServer(xcb_connection_t* pToolkit, xcb_connection_t* pConnection)
{
    const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(pToolkit)).data;
    if (pScreen == nullptr) {
        return false;
    }
    const std::string token = "vtx-present " + std::to_string(getpid()) + " " +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const xcb_window_t window = xcb_generate_id(pToolkit);
    xcb_create_window(pToolkit, 0, window, pScreen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(pToolkit, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(token.size()), token.data());
    Sync(pToolkit);
    xcb_get_property_reply_t* pReply = xcb_get_property_reply(
        pConnection, xcb_get_property(pConnection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr);
    const bool fSame = pReply != nullptr &&
        static_cast<size_t>(xcb_get_property_value_length(pReply)) == token.size() &&
        std::memcmp(xcb_get_property_value(pReply), token.data(), token.size()) == 0;
    std::free(pReply);
    xcb_destroy_window(pToolkit, window);
    xcb_flush(pToolkit);
    return fSame;
}

// Reads what the server sent the connection meanwhile, without waiting: the answers given up go, and an error
// (none is expected: every window is known before the first copy and still there at the last) is reported.
void Drain(xcb_connection_t* pConnection)
{
    while (xcb_generic_event_t* pEvent = xcb_poll_for_event(pConnection)) {
        if (pEvent->response_type == 0) {
            const auto* pError = reinterpret_cast<const xcb_generic_error_t*>(pEvent);
            qWarning("Voltrix: the X server refused a copy to the screen (error %u, request %u.%u)",
                     static_cast<unsigned>(pError->error_code), static_cast<unsigned>(pError->major_code),
                     static_cast<unsigned>(pError->minor_code));
        }
        std::free(pEvent);
    }
}

bool Fit(xcb_connection_t* pConnection)
{
    if (OverNetwork(pConnection)) {
        return false;
    }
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
    const bool fSame = SameMemory(pConnection, seg, pv);
    xcb_shm_detach(pConnection, seg);
    xcb_flush(pConnection);
    shmdt(pv);
    return fSame;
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

// Requests with an answer asked for and neither taken nor given up yet, over every canvas: libxcb keeps an answer
// until it is taken or given up, so each one left behind would be held until the process ends.
std::atomic<int> g_cAnswersDue{0};

// Gives up the canvas's fence, answered or not: libxcb drops its answer, now or when it comes. The canvas's lock
// held.
void DropFence(xcb_connection_t* pConnection, Canvas& canvas)
{
    if (!canvas.fFence) {
        return;
    }
    canvas.fFence = false;
    xcb_discard_reply(pConnection, canvas.xFence);
    g_cAnswersDue.fetch_sub(1, std::memory_order_relaxed);
}

// After the copies just asked for, a request whose answer says the server has carried them out (requests are
// carried out in turn), where the next pass will wait for it: one that notes the pels its lines set. It takes the
// place of the one before, which it covers. The canvas's lock held.
void Fence(xcb_connection_t* pConnection, Canvas& canvas)
{
    DropFence(pConnection, canvas);
    if (!NotesSetPels(canvas)) {
        return;
    }
    canvas.xFence = xcb_get_input_focus(pConnection).sequence;
    canvas.fFence = true;
    g_cAnswersDue.fetch_add(1, std::memory_order_relaxed);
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
    // The answer has nearly always come long before, and lies in the socket; a broken connection gives none at once.
    std::free(xcb_get_input_focus_reply(pConnection, xcb_get_input_focus_cookie_t{canvas.xFence}, &pError));
    std::free(pError);
    g_cAnswersDue.fetch_sub(1, std::memory_order_relaxed);
}

int AnswersDue()
{
    return g_cAnswersDue.load(std::memory_order_relaxed);
}

bool DirectPresentation(const std::string& display)
{
    static int s_fFit = -1;  // window thread
    if (s_fFit < 0) {
        s_fFit = 0;
        const auto* pX11 = qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")
            ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
            : nullptr;
        xcb_connection_t* pToolkit = pX11 != nullptr ? pX11->connection() : nullptr;
        // The toolkit's display; SameServer makes sure.
        xcb_connection_t* pConnection = pToolkit != nullptr
            ? xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr)
            : nullptr;
        if (pConnection != nullptr && xcb_connection_has_error(pConnection) == 0 && !OverNetwork(pToolkit) &&
            SameServer(pToolkit, pConnection) && Fit(pConnection)) {
            g_pToolkit.store(pToolkit, std::memory_order_release);
            g_pConnection.store(pConnection, std::memory_order_release);
            s_fFit = 1;
        } else if (pConnection != nullptr) {
            xcb_disconnect(pConnection);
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
    if (xWindow != 0) {
        // The toolkit's window is known on this connection once the server has made it.
        Sync(g_pToolkit.load(std::memory_order_acquire));
    }
    bool fOld = false;
    {
        std::lock_guard guard(canvas.lock);
        if (canvas.xWindow == xWindow) {
            return;
        }
        fOld = canvas.xWindow != 0;
        if (canvas.xGc != 0) {
            xcb_free_gc(pConnection, canvas.xGc);
            canvas.xGc = 0;
        }
        canvas.xWindow = xWindow;
        // Nothing drawn from now on waits for copies into the old window.
        DropFence(pConnection, canvas);
        // A new window shows none of what the old one was sent.
        ForgetSentPels(canvas);
        if (xWindow != 0) {
            canvas.xGc = xcb_generate_id(pConnection);
            const std::uint32_t fExposures = 0;
            xcb_create_gc(pConnection, canvas.xGc, xWindow, XCB_GC_GRAPHICS_EXPOSURES, &fExposures);
        }
    }
    if (fOld) {
        // Every copy into the old window is carried out before the toolkit may destroy it.
        Sync(pConnection);
    } else {
        xcb_flush(pConnection);
    }
    Drain(pConnection);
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
        Drain(pConnection);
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
        Drain(pConnection);
    }
}

}  // namespace vtx::surface
