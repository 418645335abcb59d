// Conformance of direct presentation on a real X server (Xvfb): a frame's client window goes to the screen from
// the thread that drew into it, the window thread not taking part; what the server loses is painted again from the
// surface; a resized window keeps going to the screen; a window holding a child window is composed by the toolkit
// and still reaches the screen; no answer of the display server is left behind, whatever the drawing does and when
// the window goes. The main thread is the window thread; it pumps only where a case says so. The answers' case and
// the case of a trace redrawn where it stood run again at a pixel ratio of 2 (QT_SCALE_FACTOR, CMakeLists.txt).
#include "Desktop.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "tests/support/WindowThread.h"
#include "tests/support/msgbox.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using vtx::test::WindowHab;

constexpr int kScreenHeight = 768;

// Whether the display is reached over TCP, as a display on another machine is (VTX_TEST_DISPLAY_TCP=1, set by
// CMakeLists.txt for the one case that asks), rather than on a local socket.
bool OverTcp()
{
    const char* psz = std::getenv("VTX_TEST_DISPLAY_TCP");
    return psz != nullptr && std::string(psz) == "1";
}

// The display comes up, and the toolkit is told to use it, before the window thread's environment starts the
// toolkit: the environments are set up in the order they are added.
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        display_ = std::make_unique<e2e::VirtualDisplay>(1024, 768, 1, OverTcp());
        ASSERT_TRUE(display_->Ok()) << "Xvfb did not start";
        setenv("DISPLAY", display_->Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void TearDown() override
    {
        display_.reset();
    }
    static const e2e::VirtualDisplay& Display()
    {
        return *display_;
    }

private:
    static inline std::unique_ptr<e2e::VirtualDisplay> display_;
};

const auto* g_display = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);
const auto* g_env = ::testing::AddGlobalTestEnvironment(new vtx::test::WindowThread);

MRESULT BlackProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_ERASEBACKGROUND) {
        WinFillRect(HPS(LONGFROMMP(mp1)), static_cast<PRECTL>(PVOIDFROMMP(mp2)), CLR_BLACK);
        return MRFROMLONG(FALSE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A shown frame without border at (20, 20) whose client is cx by cy, painted black, with a child window of the
// same class at (10, 10), 40 by 40, when asked.
struct TestWindow {
    HWND hwndFrame = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;
    LONG cy = 0;

    TestWindow(LONG cx, LONG cyWindow, bool fChild = false) : cy(cyWindow)
    {
        WinRegisterClass(WindowHab(), "PRESENTTEST", BlackProc, CS_SIZEREDRAW, 0);
        ULONG fl = FCF_NOBYTEALIGN | FCF_TASKLIST;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "PRESENTTEST", "", 0, NULLHANDLE, 1, &hwndClient);
        if (fChild) {
            WinCreateWindow(hwndClient, "PRESENTTEST", "", WS_VISIBLE, 10, 10, 40, 40, hwndClient, HWND_TOP, 7, nullptr,
                            nullptr);
        }
        WinSetWindowPos(hwndFrame, HWND_TOP, 20, 20, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    }
    ~TestWindow()
    {
        WinDestroyWindow(hwndFrame);
    }
    void Resize(LONG cx, LONG cyNew)
    {
        cy = cyNew;
        WinSetWindowPos(hwndFrame, HWND_TOP, 20, 20, cx, cy, SWP_SIZE | SWP_MOVE);
    }
    // The screen pixel of the client's pel (x, y), counted from its bottom left.
    QRgb ScreenPel(const QImage& shot, LONG x, LONG y) const
    {
        return shot.pixel(20 + x, kScreenHeight - 20 - cy + (cy - 1 - y)) & 0xFFFFFF;
    }
    // The client's device pixels where the screen differs from the surface, at any pixel ratio: the frame's place
    // and the client's size are pels, the screen's pixels device pixels.
    int Mismatches(const QImage& shot) const
    {
        std::vector<ULONG> argb;
        LONG cxDevice = 0;
        LONG cyDevice = 0;
        if (shot.isNull() || !vtx::win::ReadSurfaceDevicePixels(hwndClient, &argb, &cxDevice, &cyDevice)) {
            return -1;
        }
        const LONG ratio = cyDevice / cy;
        const LONG xLeft = 20 * ratio;
        const LONG yTop = kScreenHeight - 20 * ratio - cyDevice;
        int c = 0;
        for (LONG y = 0; y < cyDevice; ++y) {
            for (LONG x = 0; x < cxDevice; ++x) {
                c += (shot.pixel(xLeft + x, yTop + y) & 0xFFFFFF) == argb[y * cxDevice + x] ? 0 : 1;
            }
        }
        return c;
    }
};

// Runs draw on a thread of its own with its own anchor block, queue and presentation space on the window, and
// waits until the thread has ended, this thread serving no messages meanwhile.
void DrawFromWorker(HWND hwnd, const std::function<void(HPS)>& draw)
{
    std::thread worker([&] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        HDC hdc = WinOpenWindowDC(hwnd);
        SIZEL sizl{0, 0};
        HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIA_ASSOC);
        draw(hps);
        // A renderer's pass ends when it next waits.
        DosSleep(1);
        GpiAssociate(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    worker.join();
}

// A blue client with a yellow line across it at row 20.
void DrawBlueWithLine(HPS hps, LONG cx, LONG cy)
{
    RECTL rcl{0, 0, cx, cy};
    WinFillRect(hps, &rcl, CLR_BLUE);
    GpiSetColor(hps, CLR_YELLOW);
    POINTL ptl{0, 20};
    GpiMove(hps, &ptl);
    ptl = POINTL{cx - 1, 20};
    GpiLine(hps, &ptl);
}

constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kYellow = 0xFFFF00;
constexpr QRgb kBlack = 0x000000;

// Pumps the window thread's messages until the screen shows what ready asks, for up to 3 s; the last picture.
QImage PumpUntil(const std::function<bool(const QImage&)>& ready)
{
    QImage shot;
    for (int i = 0; i < 30; ++i) {
        vtx::test::PumpMessages(WindowHab(), 30);
        shot = e2e::Screenshot(DisplayEnvironment::Display());
        if (!shot.isNull() && ready(shot)) {
            break;
        }
    }
    return shot;
}

TEST(DirectPresentation, AWorkersPassReachesTheScreenWithoutTheWindowThreadAtEachSize)
{
    TestWindow win(300, 200);
    PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, 150, 100) == kBlack; });
    const struct {
        LONG cx, cy;
    } aSizes[] = {{300, 200}, {420, 260}};
    for (const auto& size : aSizes) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        if (size.cx != 300) {
            win.Resize(size.cx, size.cy);
            PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, size.cx - 5, size.cy - 5) == kBlack; });
        }
        DrawFromWorker(win.hwndClient, [&](HPS hps) { DrawBlueWithLine(hps, size.cx, size.cy); });
        // The window thread serves nothing from here on: the pass must reach the screen all the same.
        const QImage shot = e2e::ShotWhen(DisplayEnvironment::Display(), 3000, [&](const QImage& s) {
            return win.ScreenPel(s, size.cx - 5, size.cy - 5) == kBlue;
        });
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(win.ScreenPel(shot, 0, 0), kBlue);
        EXPECT_EQ(win.ScreenPel(shot, size.cx - 1, size.cy - 1), kBlue);
        EXPECT_EQ(win.ScreenPel(shot, size.cx / 2, 20), kYellow);
        EXPECT_EQ(win.ScreenPel(shot, size.cx / 2, 21), kBlue);
    }
}

TEST(DirectPresentation, WhatTheServerLosesIsPaintedAgainFromTheSurface)
{
    TestWindow win(300, 200);
    PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, 150, 100) == kBlack; });
    DrawFromWorker(win.hwndClient, [&](HPS hps) { DrawBlueWithLine(hps, 300, 200); });
    PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, 150, 100) == kBlue; });

    // Another client's window over the middle of ours, white, then gone: the server asks ours for those pixels.
    Display* pDisplay = XOpenDisplay(DisplayEnvironment::Display().Name().c_str());
    ASSERT_NE(pDisplay, nullptr);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = WhitePixel(pDisplay, DefaultScreen(pDisplay));
    const Window cover = XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), 20 + 100, kScreenHeight - 20 - 200 + 50,
                                       100, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(pDisplay, cover);
    XSync(pDisplay, False);
    const QImage shotCovered = PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, 150, 100) == 0xFFFFFF; });
    EXPECT_EQ(win.ScreenPel(shotCovered, 150, 100), 0xFFFFFFu) << "the other window never showed";
    XDestroyWindow(pDisplay, cover);
    XCloseDisplay(pDisplay);

    const QImage shot = PumpUntil([&](const QImage& s) { return win.ScreenPel(s, 150, 100) == kBlue; });
    EXPECT_EQ(win.ScreenPel(shot, 150, 100), kBlue);
    EXPECT_EQ(win.ScreenPel(shot, 150, 20), kYellow);
    EXPECT_EQ(win.ScreenPel(shot, 120, 60), kBlue);
}

TEST(DirectPresentation, AWindowWithAChildIsComposedByTheToolkitAndReachesTheScreen)
{
    TestWindow win(300, 200, true);
    PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, 150, 100) == kBlack; });
    DrawFromWorker(win.hwndClient, [&](HPS hps) { DrawBlueWithLine(hps, 300, 200); });
    const QImage shot = PumpUntil([&](const QImage& s) { return win.ScreenPel(s, 150, 100) == kBlue; });
    EXPECT_EQ(win.ScreenPel(shot, 150, 100), kBlue);
    EXPECT_EQ(win.ScreenPel(shot, 150, 20), kYellow);
    // The child covers its part of the client, above the parent's drawing.
    EXPECT_EQ(win.ScreenPel(shot, 30, 30), kBlack);
    EXPECT_EQ(win.ScreenPel(shot, 30, 20), kBlack);
}

// A trace erased and drawn again where it stood changes nothing on the screen and is not sent at all; a trace
// drawn elsewhere, and then back where the first stood, reaches the screen pel for pel each time, grid and all.
TEST(DirectPresentation, ATraceRedrawnWhereItStoodIsNotSentAndEveryChangeIs)
{
    constexpr LONG cx = 400;
    constexpr LONG cy = 300;
    TestWindow win(cx, cy);
    PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, cx / 2, cy / 2) == kBlack; });
    const std::vector<POINTL> aptlA{{10, 20}, {100, 280}, {200, 20}, {300, 280}, {390, 150}};
    const std::vector<POINTL> aptlB{{10, 150}, {60, 30}, {150, 260}, {250, 140}, {251, 100}, {390, 40}};
    auto drawTrace = [&](HPS hps, LONG lColor, const std::vector<POINTL>& aptl) {
        const RECTL rclScope{8, 8, cx - 8, cy - 8};
        GpiIntersectClipRectangle(hps, &rclScope);
        GpiSetColor(hps, lColor);
        GpiMove(hps, &aptl[0]);
        GpiPolyLine(hps, static_cast<LONG>(aptl.size()), aptl.data());
        GpiSetClipRegion(hps, NULLHANDLE, nullptr);
    };
    auto drawGrid = [&](HPS hps) {
        GpiSetColor(hps, CLR_RED);
        for (LONG x = 50; x < cx; x += 100) {
            POINTL ptl{x, 8};
            GpiMove(hps, &ptl);
            ptl = POINTL{x, cy - 9};
            GpiLine(hps, &ptl);
        }
        POINTL ptl{8, 150};
        GpiMove(hps, &ptl);
        ptl = POINTL{cx - 9, 150};
        GpiLine(hps, &ptl);
    };
    auto mismatches = [&](const QImage& shot) { return win.Mismatches(shot); };
    auto pass = [&](const std::vector<POINTL>* paptlOld, const std::vector<POINTL>& aptlNew) {
        DrawFromWorker(win.hwndClient, [&](HPS hps) {
            if (paptlOld != nullptr) {
                drawTrace(hps, CLR_BLACK, *paptlOld);
            }
            drawGrid(hps);
            drawTrace(hps, CLR_YELLOW, aptlNew);
        });
    };
    pass(nullptr, aptlA);
    QImage shot = e2e::ShotWhen(DisplayEnvironment::Display(), 3000,
                                [&](const QImage& s) { return mismatches(s) == 0; });
    ASSERT_EQ(mismatches(shot), 0) << "the first trace";

    vtx::win::WatchScreenPaints(win.hwndClient);
    vtx::win::TakeScreenPaints(win.hwndClient);
    pass(&aptlA, aptlA);
    LONG cSent = 0;
    for (const RECTL& rcl : vtx::win::TakeScreenPaints(win.hwndClient)) {
        cSent += (rcl.xRight - rcl.xLeft) * (rcl.yTop - rcl.yBottom);
    }
    EXPECT_EQ(cSent, 0) << "pels sent for a trace drawn where it stood";

    for (const auto& [paptlOld, paptlNew, what] :
         {std::tuple{&aptlA, &aptlB, "another trace"}, std::tuple{&aptlB, &aptlA, "the first trace again"}}) {
        pass(paptlOld, *paptlNew);
        shot = e2e::ShotWhen(DisplayEnvironment::Display(), 3000, [&](const QImage& s) { return mismatches(s) == 0; });
        EXPECT_EQ(mismatches(shot), 0) << what;
    }
}

// A tall trace that changes everywhere on every pass, as any signal but a steady tone makes it, reaches the screen
// pel for pel pass after pass; and once it stands still again it is again not sent at all.
TEST(DirectPresentation, ATraceThatChangesEveryPassArrivesAndOnceItStandsStillIsNotSent)
{
    constexpr LONG cx = 800;
    constexpr LONG cy = 600;
    TestWindow win(cx, cy);
    PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, cx / 2, cy / 2) == kBlack; });
    // Zigzags from bottom to top, some ten thousand pels each, the second between the first's strokes.
    auto zigzag = [&](LONG xFirst) {
        std::vector<POINTL> aptl;
        for (LONG x = xFirst, i = 0; x < cx - 10; x += 40, ++i) {
            aptl.push_back(POINTL{x, i % 2 == 0 ? 10 : cy - 11});
        }
        return aptl;
    };
    const std::vector<POINTL> aptlA = zigzag(10);
    const std::vector<POINTL> aptlB = zigzag(30);
    auto pass = [&](const std::vector<POINTL>& aptlOld, const std::vector<POINTL>& aptlNew) {
        DrawFromWorker(win.hwndClient, [&](HPS hps) {
            GpiSetColor(hps, CLR_BLACK);
            GpiMove(hps, &aptlOld[0]);
            GpiPolyLine(hps, static_cast<LONG>(aptlOld.size()), aptlOld.data());
            GpiSetColor(hps, CLR_YELLOW);
            GpiMove(hps, &aptlNew[0]);
            GpiPolyLine(hps, static_cast<LONG>(aptlNew.size()), aptlNew.data());
        });
    };
    auto mismatches = [&](const QImage& shot) { return win.Mismatches(shot); };
    pass(aptlA, aptlA);
    for (int i = 1; i <= 20; ++i) {
        pass(i % 2 == 1 ? aptlA : aptlB, i % 2 == 1 ? aptlB : aptlA);
        if (i == 2 || i == 9 || i == 20) {
            const QImage shot = e2e::ShotWhen(DisplayEnvironment::Display(), 3000,
                                              [&](const QImage& s) { return mismatches(s) == 0; });
            EXPECT_EQ(mismatches(shot), 0) << "after " << i << " changing passes";
        }
    }
    // Standing still for longer than the notes may rest, then once more, watched.
    for (int i = 0; i < 20; ++i) {
        pass(aptlA, aptlA);
    }
    vtx::win::WatchScreenPaints(win.hwndClient);
    vtx::win::TakeScreenPaints(win.hwndClient);
    pass(aptlA, aptlA);
    LONG cSent = 0;
    for (const RECTL& rcl : vtx::win::TakeScreenPaints(win.hwndClient)) {
        cSent += (rcl.xRight - rcl.xLeft) * (rcl.yTop - rcl.yBottom);
    }
    EXPECT_EQ(cSent, 0) << "pels sent for a trace standing still again";
    const QImage shot = e2e::ShotWhen(DisplayEnvironment::Display(), 3000,
                                      [&](const QImage& s) { return mismatches(s) == 0; });
    EXPECT_EQ(mismatches(shot), 0) << "standing still";
}

// The display client library keeps every answer the program asked for until it is taken or given up: a hand-over
// that leaves one behind on each pass grows the program without end. However the trace goes (standing still, as a
// steady tone draws it; changing everywhere, as any other signal; in turns), and with the window thread painting
// what the server lost in between, at most one answer is due for the window at a time, and none once it has gone.
TEST(DirectPresentation, NoAnswerIsLeftBehindWhateverTheTraceDoesNorWhenTheWindowGoes)
{
    constexpr LONG cx = 400;
    constexpr LONG cy = 300;
    const LONG cDueBefore = vtx::win::ScreenAnswersDue();
    auto win = std::make_unique<TestWindow>(cx, cy);
    PumpUntil([&](const QImage&) { return true; });
    auto zigzag = [&](LONG xFirst) {
        std::vector<POINTL> aptl;
        for (LONG x = xFirst, i = 0; x < cx - 10; x += 40, ++i) {
            aptl.push_back(POINTL{x, i % 2 == 0 ? 10 : cy - 11});
        }
        return aptl;
    };
    const std::vector<POINTL> aptlA = zigzag(10);
    const std::vector<POINTL> aptlB = zigzag(30);
    // Which trace pass i draws, the one before it erased.
    const struct {
        const char* what;
        std::function<bool(int)> fSecond;
    } aInputs[] = {
        {"standing still", [](int) { return false; }},
        {"changing on every pass", [](int i) { return i % 2 == 1; }},
        {"changing and standing still in turns", [](int i) { return (i / 20) % 2 == 1 && i % 2 == 1; }},
    };
    for (const auto& input : aInputs) {
        SCOPED_TRACE(input.what);
        bool fSecondBefore = false;
        for (int i = 0; i < 80; ++i) {
            const bool fSecond = input.fSecond(i);
            DrawFromWorker(win->hwndClient, [&](HPS hps) {
                GpiSetColor(hps, CLR_BLACK);
                const std::vector<POINTL>& aptlOld = fSecondBefore ? aptlB : aptlA;
                GpiMove(hps, &aptlOld[0]);
                GpiPolyLine(hps, static_cast<LONG>(aptlOld.size()), aptlOld.data());
                GpiSetColor(hps, CLR_YELLOW);
                const std::vector<POINTL>& aptlNew = fSecond ? aptlB : aptlA;
                GpiMove(hps, &aptlNew[0]);
                GpiPolyLine(hps, static_cast<LONG>(aptlNew.size()), aptlNew.data());
            });
            fSecondBefore = fSecond;
            if (i % 10 == 9) {
                // What the server lost goes again from the window thread.
                WinInvalidateRect(win->hwndClient, nullptr, FALSE);
                vtx::test::PumpMessages(WindowHab(), 20);
            }
            ASSERT_LE(vtx::win::ScreenAnswersDue() - cDueBefore, 1) << "answers due after pass " << i;
        }
    }
    // A window destroyed right after a pass, when its answer may not have been taken yet.
    DrawFromWorker(win->hwndClient, [&](HPS hps) { DrawBlueWithLine(hps, cx, cy); });
    win.reset();
    vtx::test::PumpMessages(WindowHab(), 20);
    EXPECT_EQ(vtx::win::ScreenAnswersDue(), cDueBefore) << "answers due once the window has gone";
}

// Whether the client of the window lies in an X window of its own inside the frame's, as a directly presented
// client does: a top-level window of the client's size with a child window of that size.
bool ClientHasOwnXWindow(LONG cx, LONG cy)
{
    Display* pDisplay = XOpenDisplay(DisplayEnvironment::Display().Name().c_str());
    if (pDisplay == nullptr) {
        ADD_FAILURE() << "no connection to the display";
        return false;
    }
    auto hasSize = [&](::Window window) {
        XWindowAttributes attrs{};
        return XGetWindowAttributes(pDisplay, window, &attrs) != 0 && attrs.width == cx && attrs.height == cy;
    };
    auto children = [&](::Window window) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* pChildren = nullptr;
        unsigned int c = 0;
        std::vector<::Window> list;
        if (XQueryTree(pDisplay, window, &root, &parent, &pChildren, &c) != 0) {
            list.assign(pChildren, pChildren + c);
            XFree(pChildren);
        }
        return list;
    };
    bool fOwn = false;
    for (::Window top : children(DefaultRootWindow(pDisplay))) {
        if (hasSize(top)) {
            for (::Window child : children(top)) {
                fOwn = fOwn || hasSize(child);
            }
        }
    }
    XCloseDisplay(pDisplay);
    return fOwn;
}

// The server's shared memory is this process's only on this machine: a display reached over the network (a
// remote display, or ssh -X, whose end here is a port of this machine) names by the same id a segment of the
// server's machine, and its pels would show in the window. There the toolkit composes the window, which reaches
// the screen all the same; on a local socket the client goes to the screen directly.
TEST(DirectPresentation, OnlyOnADisplayOfThisMachineAndEitherWayTheWindowShows)
{
    TestWindow win(300, 200);
    PumpUntil([&](const QImage& shot) { return win.ScreenPel(shot, 150, 100) == kBlack; });
    DrawFromWorker(win.hwndClient, [&](HPS hps) { DrawBlueWithLine(hps, 300, 200); });
    const QImage shot = PumpUntil([&](const QImage& s) { return win.ScreenPel(s, 150, 100) == kBlue; });
    EXPECT_EQ(win.ScreenPel(shot, 150, 100), kBlue);
    EXPECT_EQ(win.ScreenPel(shot, 150, 20), kYellow);
    EXPECT_EQ(ClientHasOwnXWindow(300, 200), !OverTcp())
        << (OverTcp() ? "presented directly over TCP" : "not presented directly on a local socket");
}

}  // namespace
