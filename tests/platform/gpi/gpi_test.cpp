// Conformance of the graphics services: presentation spaces of worker threads drawing into a window's surface,
// lines, fills, borders, text, bitmaps from the resources, memory presentation spaces and GpiBitBlt. The main
// thread is the window thread and sits in its message loop while workers draw; Qt's offscreen platform.
#include "platform/gpi/gpi.h"
#include "platform/win/probe/probe.h"
#include "platform/win/resources.h"
#include "platform/win/win.h"
#include "tests/support/WindowThread.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using vtx::test::WindowHab;

// gtest takes ownership of the environment, so nothing here deletes it. The initializer runs
// before main, which registers it ahead of RUN_ALL_TESTS; the pointer exists only to give the call
// a place at namespace scope.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new vtx::test::WindowThread);

// The RGB values the tests expect to read back for the CLR_ indexes they draw with. The top byte
// is zero in each, and Pel compares the whole ULONG, so a pel read with alpha bits set would not
// match.
constexpr ULONG kYellow = 0xFFFF00;
constexpr ULONG kRed = 0xFF0000;
constexpr ULONG kBlack = 0x000000;
constexpr ULONG kWhite = 0xFFFFFF;
constexpr ULONG kDarkGray = 0x808080;
constexpr ULONG kBlue = 0x0000FF;

// Gives the tests their black ground: mp1 carries the presentation space and mp2 the rectangle to
// erase. FALSE tells the system that the erasing is done; TRUE would have it fill the client with
// the default window colour and break the expectations of kBlack.
MRESULT PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_ERASEBACKGROUND) {
        WinFillRect(HPS(LONGFROMMP(mp1)), static_cast<PRECTL>(PVOIDFROMMP(mp2)), CLR_BLACK);
        return MRFROMLONG(FALSE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A shown frame without border whose client is cx by cy, painted black.
struct TestWindow {
    HWND hwndFrame = NULLHANDLE;
    // A child of the frame, destroyed along with it, so the destructor names the frame alone.
    HWND hwndClient = NULLHANDLE;

    TestWindow(LONG cx, LONG cy)
    {
        // Runs again for each window a test makes; the result is not looked at, so a class that is
        // already registered does not matter here.
        WinRegisterClass(WindowHab(), "GPITEST", PlainProc, CS_SIZEREDRAW, 0);
        ULONG fl = FCF_NOBYTEALIGN | FCF_TASKLIST;
        // Created with style 0, thus hidden and without a size. WinSetWindowPos then sizes, places
        // and shows it in one step. FCF_NOBYTEALIGN keeps the position from being rounded, and
        // without border flags the frame's cx by cy is the client's size too.
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "GPITEST", "", 0, NULLHANDLE, 1, &hwndClient);
        WinSetWindowPos(hwndFrame, HWND_TOP, 20, 20, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        // Lets the messages of creating, sizing and showing run before a worker draws; a late
        // erase could otherwise paint black over the drawing.
        vtx::test::PumpMessages(WindowHab());
    }
    ~TestWindow()
    {
        WinDestroyWindow(hwndFrame);
    }
};

ULONG Pel(HWND hwnd, LONG x, LONG y)
{
    // A value no expected colour equals, since its top byte is set. If the read fails, the
    // comparison in the caller fails too, and EXPECT_TRUE adds the coordinates.
    ULONG rgb = 0xDEADBEEF;
    EXPECT_TRUE(vtx::win::ReadSurfacePel(hwnd, x, y, &rgb)) << x << "," << y;
    return rgb;
}

// Runs draw on a worker thread with its own anchor block, queue and presentation space on the window, while
// this thread sits in its message loop.
void DrawFromWorker(HWND hwnd, const std::function<void(HPS)>& draw)
{
    std::thread worker([&] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        HDC hdc = WinOpenWindowDC(hwnd);
        SIZEL sizl{0, 0};
        // The size 0 by 0 asks for the default page, and PU_PELS makes one unit one pel, so
        // coordinates in draw are window pels from the bottom left. GPIA_ASSOC binds the space to
        // hdc at once, which is why the device context is opened first.
        HPS hps = GpiCreatePS(WindowHab(), hdc, &sizl, PU_PELS | GPIA_ASSOC);
        draw(hps);
        // The space is released from the window's device context before it is destroyed. The
        // context itself is not closed: one from WinOpenWindowDC goes away with its window, unlike
        // one from DevOpenDC.
        GpiAssociate(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        // Ends the loop below, so it has to follow draw on every path. An ASSERT inside draw
        // returns only from draw, and this line is still reached; without it the window thread
        // would stay in WinGetMsg.
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    QMSG qmsg;
    // WinGetMsg returns FALSE on WM_QUIT. Until then the window thread handles whatever the
    // drawing causes, so the loop has to come before the join.
    while (WinGetMsg(WindowHab(), &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(WindowHab(), &qmsg);
    }
    // The worker may still be taking down its queue when the loop ends. The join waits for that,
    // keeps draw and hwnd alive for the lambda's references, and makes results written by the
    // worker visible to the caller.
    worker.join();
}

TEST(GpiWorker, LinesAndPolylineLandAtBottomLeftCoordinatesAndReachTheScreen)
{
    TestWindow win(500, 300);
    const ULONG cUpdatesBefore = vtx::win::ScreenUpdates(win.hwndClient);
    // Static, so the lambda below can use it without capturing it.
    static const POINTL aptlTrace[] = {{9, 150}, {50, 200}, {100, 100}, {150, 150}};
    DrawFromWorker(win.hwndClient, [](HPS hps) {
        // The grid of the scope: a horizontal and a vertical line, then the trace on top.
        GpiSetColor(hps, CLR_RED);
        // Both ends of a line are drawn: from x 8 to 490 the pels 8 and 490 are red, while 7 and
        // 491 stay black.
        POINTL ptl{8, 38};
        GpiMove(hps, &ptl);
        ptl = POINTL{490, 38};
        GpiLine(hps, &ptl);
        ptl = POINTL{55, 8};
        GpiMove(hps, &ptl);
        ptl = POINTL{55, 292};
        GpiLine(hps, &ptl);
        GpiSetColor(hps, CLR_YELLOW);
        GpiMove(hps, &aptlTrace[0]);
        // A polyline starts at the current position, which the move has set to the first point.
        // Its first segment therefore has no length, and the trace begins at (9, 150) instead of
        // wherever the last grid line ended.
        GpiPolyLine(hps, 4, aptlTrace);
    });
    // Besides the ends, the table takes pels in between and next to the lines: (125, 125) is
    // halfway from (100, 100) to (150, 150), and (55, 38) is where the two red lines cross.
    const struct {
        LONG x, y;
        ULONG rgb;
    } aPels[] = {
        {8, 38, kRed},       {490, 38, kRed},     {250, 38, kRed},    {7, 38, kBlack},
        {491, 38, kBlack},   {250, 37, kBlack},   {250, 39, kBlack},  // one pel wide
        {55, 8, kRed},       {55, 292, kRed},     {55, 7, kBlack},    {55, 293, kBlack},
        {54, 150, kBlack},   {9, 150, kYellow},   {50, 200, kYellow}, {100, 100, kYellow},
        {150, 150, kYellow}, {125, 125, kYellow}, {151, 151, kBlack}, {55, 38, kRed},
    };
    for (const auto& p : aPels) {
        EXPECT_EQ(Pel(win.hwndClient, p.x, p.y), p.rgb) << "pel " << p.x << "," << p.y;
    }
    // The window thread only sat in WinGetMsg: the drawing reached the screen all the same.
    vtx::test::PumpMessages(WindowHab());
    EXPECT_GT(vtx::win::ScreenUpdates(win.hwndClient), cUpdatesBefore);
}

// A clip rectangle keeps lines, polylines and fills inside it (its right and top edges excluded, as a fill's),
// a second one narrows it to the overlap, and no region gives the whole surface back.
TEST(GpiClip, DrawingStaysInsideTheClipRectangleUntilItIsRemoved)
{
    TestWindow win(200, 100);
    // Filled on the worker and compared after DrawFromWorker has joined it, so no lock is needed.
    LONG aResults[4] = {};
    DrawFromWorker(win.hwndClient, [&](HPS hps) {
        const RECTL rclWide{20, 10, 120, 90};
        const RECTL rclNarrow{0, 0, 100, 80};
        aResults[0] = GpiIntersectClipRectangle(hps, &rclWide);
        aResults[1] = GpiIntersectClipRectangle(hps, &rclNarrow);  // now 20..99 x 10..79
        GpiSetColor(hps, CLR_YELLOW);
        const POINTL aptl[] = {{0, 50}, {199, 50}};
        GpiMove(hps, &aptl[0]);
        GpiPolyLine(hps, 2, aptl);
        const POINTL ptlFrom{60, 0};
        const POINTL ptlTo{60, 99};
        GpiMove(hps, &ptlFrom);
        GpiLine(hps, &ptlTo);
        // Asks for 90..149 by 70..94, of which the clip leaves 90..99 by 70..79. Hence (99, 79) is
        // red while (100, 75) and (95, 80) stay black.
        const RECTL rclFill{90, 70, 150, 95};
        WinFillRect(hps, &rclFill, CLR_RED);
        // Starts at a value that is not NULLHANDLE, so the check below proves that the call wrote
        // to it. The clip came from intersecting rectangles, not from a region handle, so there is
        // no old region to hand back.
        HRGN hrgnOld = 99;
        aResults[2] = GpiSetClipRegion(hps, NULLHANDLE, &hrgnOld);
        EXPECT_EQ(hrgnOld, NULLHANDLE);
        // Row 5 lies below the old clip's bottom edge of 10 and column 150 right of its edge of
        // 100, so this line shows only if the clip is really gone.
        const POINTL ptlBelow{150, 5};
        GpiMove(hps, &ptlBelow);
        const POINTL ptlBelowEnd{160, 5};
        GpiLine(hps, &ptlBelowEnd);
        // Not empty by itself: it covers columns 150 to 159. The overlap becomes empty with
        // rclWide, which ends at column 119.
        const RECTL rclEmpty{150, 0, 160, 200};
        aResults[3] = GpiIntersectClipRectangle(hps, &rclEmpty);
        // Packs two results into one number, the earlier in the tens place and the later in the
        // ones, as the expectation below does.
        aResults[3] = aResults[3] * 10 + GpiIntersectClipRectangle(hps, &rclWide);  // no overlap left
        // Must paint nothing, as the clip is now empty. Otherwise (155, 50) would be red, and so
        // would (150, 5), where the yellow line starts.
        WinFillRect(hps, &rclEmpty, CLR_RED);
    });
    EXPECT_EQ(aResults[0], RGN_RECT);
    EXPECT_EQ(aResults[1], RGN_RECT);
    EXPECT_EQ(aResults[2], RGN_RECT);
    EXPECT_EQ(aResults[3], RGN_RECT * 10 + RGN_NULL);
    const struct {
        LONG x, y;
        ULONG rgb;
    } aPels[] = {
        {19, 50, kBlack},  {20, 50, kYellow}, {99, 50, kYellow}, {100, 50, kBlack}, {60, 9, kBlack},
        {60, 10, kYellow}, {60, 79, kYellow}, {60, 80, kBlack},  {90, 70, kRed},    {99, 79, kRed},
        {100, 75, kBlack}, {95, 80, kBlack},  {150, 5, kYellow}, {160, 5, kYellow}, {155, 50, kBlack},
    };
    for (const auto& p : aPels) {
        EXPECT_EQ(Pel(win.hwndClient, p.x, p.y), p.rgb) << "pel " << p.x << "," << p.y;
    }
    // A handle that belongs to no presentation space gives RGN_ERROR, even with a null rectangle.
    EXPECT_EQ(GpiIntersectClipRectangle(0x7777, nullptr), RGN_ERROR);
    EXPECT_EQ(GpiSetClipRegion(0x7777, NULLHANDLE, nullptr), RGN_ERROR);
}

// Every pel of the window's surface, bottom row first.
std::vector<ULONG> SurfacePels(HWND hwnd, LONG cx, LONG cy)
{
    std::vector<ULONG> argb(static_cast<size_t>(cx * cy));
    for (LONG y = 0; y < cy; ++y) {
        for (LONG x = 0; x < cx; ++x) {
            // Row y starts at index y * cx: in a window 1000 wide, pel (3, 2) is element 2003. The
            // result is not checked, so a pel that could not be read would stay 0, as the vector
            // was filled.
            vtx::win::ReadSurfacePel(hwnd, x, y, &argb[static_cast<size_t>(y * cx + x)]);
        }
    }
    return argb;
}

// What a pass of drawing changed in a cx by cy window and what of it the host painted from the surface.
struct PassSeen {
    long long cChanged = 0;  // pels the pass changed
    long long cMissed = 0;  // of them, pels the host did not paint
    long long cShown = 0;  // pels the host painted
};

// Draws before, then pass, each from a worker, and sees what pass changed and what the host painted after it.
PassSeen SeePass(HWND hwnd, LONG cx, LONG cy, const std::function<void(HPS)>& before,
                 const std::function<void(HPS)>& pass)
{
    // Watching starts ahead of the first pass, and that pass's paints are thrown away below. The
    // order matters: the first pass is pumped to the screen, the surface is copied, the old paints
    // are dropped, and only then does the second pass run.
    vtx::win::WatchScreenPaints(hwnd);
    DrawFromWorker(hwnd, before);
    vtx::test::PumpMessages(WindowHab());
    const std::vector<ULONG> argbBefore = SurfacePels(hwnd, cx, cy);
    // The result is dropped on purpose, so that the call after the second pass reports that pass's
    // paints alone. Left in, paints of the first pass could hide pels the second one missed.
    vtx::win::TakeScreenPaints(hwnd);
    DrawFromWorker(hwnd, pass);
    // DrawFromWorker returns at WM_QUIT, when paints may still be waiting. Pumping here lets them
    // happen before they are counted.
    vtx::test::PumpMessages(WindowHab());
    const std::vector<ULONG> argbAfter = SurfacePels(hwnd, cx, cy);
    std::vector<bool> afShown(argbAfter.size());
    for (const RECTL& rcl : vtx::win::TakeScreenPaints(hwnd)) {
        // Rectangles are cut to the window before indexing, with top and right excluded. Flags
        // instead of a sum make a pel under several rectangles count once.
        for (LONG y = std::max<LONG>(rcl.yBottom, 0); y < std::min(rcl.yTop, cy); ++y) {
            for (LONG x = std::max<LONG>(rcl.xLeft, 0); x < std::min(rcl.xRight, cx); ++x) {
                afShown[static_cast<size_t>(y * cx + x)] = true;
            }
        }
    }
    PassSeen seen;
    for (size_t i = 0; i < argbAfter.size(); ++i) {
        // Compares the states before and after the pass, not the drawing itself: a pel erased to
        // black and drawn yellow again counts as unchanged and need not reach the screen.
        const bool fChanged = argbAfter[i] != argbBefore[i];
        seen.cChanged += fChanged ? 1 : 0;
        seen.cMissed += fChanged && !afShown[i] ? 1 : 0;
        // Counts unchanged pels as well, since this is the measure of how much was copied.
        seen.cShown += afShown[i] ? 1 : 0;
    }
    return seen;
}

// A trace erased and drawn anew over the grid, as the scope does it, reaches the screen wherever it changed a
// pel, at any pixel ratio; and what is copied to the screen follows the lines: a trace of tall strokes far apart
// costs the pels along them, not the box they span.
TEST(GpiWorker, RedrawnTraceReachesTheScreenAlongItsLines)
{
    constexpr LONG cx = 1000;
    constexpr LONG cy = 700;
    // The cases share one window, and each begins by drawing its old trace, so what earlier cases
    // left behind is in both copies of the surface unless the pass changes it. The lone point
    // (500, 350) sits on the red grid row, so erasing it has to bring back red.
    const struct {
        const char* name;
        std::vector<POINTL> aptlOld;
        std::vector<POINTL> aptlNew;
        double dMostOfBox;  // the screen's share of the box both traces span, at most; 0: any
    } aCases[] = {
        {"tall strokes far apart",
         {{20, 30}, {260, 670}, {500, 30}, {740, 670}, {980, 30}},
         {{20, 670}, {260, 30}, {500, 670}, {740, 30}, {980, 670}},
         0.5},
        {"a flat wave and a slanted line",
         {{10, 300}, {200, 310}, {400, 295}, {600, 305}, {990, 300}},
         {{10, 10}, {990, 690}},
         0},
        {"strokes out of the window",
         {{-100, -50}, {300, 800}, {700, -20}, {1200, 600}},
         {{-10, 350}, {500, 900}, {1100, 350}},
         0},
        {"a point", {{500, 350}}, {{501, 351}}, 0},
    };
    TestWindow win(cx, cy);
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.name);
        const RECTL rclScope{8, 8, cx - 8, cy - 8};
        auto drawTrace = [&](HPS hps, LONG lColor, const std::vector<POINTL>& aptl) {
            // The clip only ever narrows, so drawTrace removes it at its end; the grid and the
            // next trace start without one.
            GpiIntersectClipRectangle(hps, &rclScope);
            GpiSetColor(hps, lColor);
            GpiMove(hps, &aptl[0]);
            GpiPolyLine(hps, static_cast<LONG>(aptl.size()), aptl.data());
            GpiSetClipRegion(hps, NULLHANDLE, nullptr);
        };
        // A line of the grid each way, redrawn on every pass: only where the erased trace crossed it does it
        // change anything.
        auto drawGrid = [&](HPS hps) {
            GpiSetColor(hps, CLR_RED);
            // Taken in pairs, start and end. Lines include their end, so cx - 9 = 991 and cy - 9 =
            // 691 are the last pels inside rclScope, whose edges 992 and 692 are excluded.
            const POINTL aptlGrid[] = {{8, 350}, {cx - 9, 350}, {400, 8}, {400, cy - 9}};
            for (int i = 0; i < 4; i += 2) {
                GpiMove(hps, &aptlGrid[i]);
                GpiLine(hps, &aptlGrid[i + 1]);
            }
        };
        const PassSeen seen = SeePass(
            win.hwndClient, cx, cy,
            [&](HPS hps) {
                drawGrid(hps);
                drawTrace(hps, CLR_YELLOW, c.aptlOld);
            },
            [&](HPS hps) {
                // The order makes the picture: black over the old trace also cuts the grid, the
                // grid closes those gaps, and the new trace goes on top. Each step alters pels
                // that the next may restore.
                drawTrace(hps, CLR_BLACK, c.aptlOld);
                drawGrid(hps);
                drawTrace(hps, CLR_YELLOW, c.aptlNew);
            });
        // Without a change, the check for missed pels would pass with nothing tested.
        EXPECT_GT(seen.cChanged, 0);
        EXPECT_EQ(seen.cMissed, 0) << "of " << seen.cChanged << " changed pels";
        // Starts inside out, so the first point sets all four edges. The + 1 turns the last pel
        // into an excluded edge.
        RECTL rclBox{cx, cy, 0, 0};
        for (const auto* paptl : {&c.aptlOld, &c.aptlNew}) {
            for (const POINTL& ptl : *paptl) {
                rclBox = RECTL{std::min(rclBox.xLeft, ptl.x), std::min(rclBox.yBottom, ptl.y),
                               std::max(rclBox.xRight, ptl.x + 1), std::max(rclBox.yTop, ptl.y + 1)};
            }
        }
        // Only the part of the box inside the window counts. The tall strokes span 961 by 641
        // pels, 616001 in all, so at most 308000 may be painted.
        const double dBox = static_cast<double>(std::min(rclBox.xRight, cx) - std::max<LONG>(rclBox.xLeft, 0)) *
            static_cast<double>(std::min(rclBox.yTop, cy) - std::max<LONG>(rclBox.yBottom, 0));
        if (c.dMostOfBox > 0) {
            EXPECT_LE(static_cast<double>(seen.cShown), c.dMostOfBox * dBox);
        }
    }
}

// A panel cleared and its bars drawn anew, as the band display does it, reaches the screen wherever it changed a
// pel, a clip on the clearing or not; and with short bars what is copied is about the bars, not the whole panel.
TEST(GpiWorker, ClearedPanelWithNewBarsReachesTheScreenWhereItChanged)
{
    constexpr LONG cx = 300;
    constexpr LONG cy = 600;
    const RECTL rclPanel{20, 30, 160, 590};
    // The old and new bar tops are excluded rows. For the short bars 60 to 70 and 80 to 75 change
    // 10 columns each, 100 and 50 pels, and the third bar stays. The panel has 140 by 560 = 78400
    // pels, so a share of 0.2 allows 15680.
    const struct {
        const char* name;
        LONG ayOld[3];
        LONG ayNew[3];
        bool fClipped;
        double dMostOfPanel;  // the screen's share of the panel, at most
    } aCases[] = {
        {"short bars", {60, 80, 50}, {70, 75, 50}, false, 0.2},
        {"a tall bar grows, clipped", {100, 580, 40}, {100, 590, 90}, true, 0.5},
    };
    TestWindow win(cx, cy);
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.name);
        auto drawPanel = [&](HPS hps, const LONG* ayTop) {
            // In the clipped case rows from 400 up are not cleared. This works because the bar
            // reaching above them grows, from 580 to 590; a shrinking one would leave its old top
            // standing.
            const RECTL rclClip{0, 0, cx, 400};
            if (c.fClipped) {
                GpiIntersectClipRectangle(hps, &rclClip);
            }
            WinFillRect(hps, &rclPanel, CLR_BLACK);
            // Lifted before the bars are drawn, or the tall bar would stop at row 400.
            GpiSetClipRegion(hps, NULLHANDLE, nullptr);
            for (LONG b = 0; b < 3; ++b) {
                const RECTL rclBar{22 + 15 * b, 30, 32 + 15 * b, ayTop[b]};
                WinFillRect(hps, &rclBar, CLR_YELLOW);
            }
        };
        const PassSeen seen = SeePass(
            win.hwndClient, cx, cy, [&](HPS hps) { drawPanel(hps, c.ayOld); },
            [&](HPS hps) { drawPanel(hps, c.ayNew); });
        EXPECT_GT(seen.cChanged, 0);
        EXPECT_EQ(seen.cMissed, 0) << "of " << seen.cChanged << " changed pels";
        const double dPanel = static_cast<double>(rclPanel.xRight - rclPanel.xLeft) *
            static_cast<double>(rclPanel.yTop - rclPanel.yBottom);
        EXPECT_LE(static_cast<double>(seen.cShown), c.dMostOfPanel * dPanel);
    }
}

// The same rectangle filled again, as the band display clears its panel on every pass, is wholly of the fill's
// colour afterwards whatever was drawn into it in between: bars, lines, text, a blit; and the pels around it keep
// what they had. The same holds for straight lines drawn again, as the scope's grid is on every pass.
TEST(GpiDraw, ARepeatedFillClearsWhatWasDrawnSinceTheLastOne)
{
    vtx::win::RegisterBitmapFile(1067, ":/test/yellow.bmp");
    constexpr LONG cx = 300;
    constexpr LONG cy = 400;
    const RECTL rclPanel{150, 30, 290, 390};
    const struct {
        const char* name;
        std::function<void(HPS)> draw;
    } aCases[] = {
        {"stretched bars",
         [](HPS hps) {
             HBITMAP hbm = GpiLoadBitmap(hps, NULLHANDLE, 1067, 0, 0);
             for (LONG b = 0; b < 9; ++b) {
                 RECTL rclBar{152 + 15 * b, 30, 162 + 15 * b, 60 + 35 * b};
                 WinDrawBitmap(hps, hbm, nullptr, &rclBar, 0, 0, DBM_STRETCH);
             }
             GpiDeleteBitmap(hbm);
         }},
        {"a line and a polyline across it and beyond",
         [](HPS hps) {
             GpiSetColor(hps, CLR_RED);
             POINTL ptl{100, 20};
             GpiMove(hps, &ptl);
             ptl = POINTL{289, 389};
             GpiLine(hps, &ptl);
             static const POINTL aptl[] = {{200, 100}, {210, 380}, {220, 40}, {280, 300}};
             GpiMove(hps, &aptl[0]);
             GpiPolyLine(hps, 4, aptl);
         }},
        {"text",
         [](HPS hps) {
             RECTL rcl{160, 200, 280, 230};
             WinDrawText(hps, -1, "16.0 kHz", &rcl, CLR_WHITE, CLR_BLACK, DT_LEFT | DT_VCENTER);
         }},
        {"nothing", [](HPS) {}},
    };
    TestWindow win(cx, cy);
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.name);
        // A white line each way across the panel, the vertical one drawn from its top down.
        auto drawGrid = [](HPS hps) {
            GpiSetColor(hps, CLR_WHITE);
            POINTL ptl{150, 200};
            GpiMove(hps, &ptl);
            ptl = POINTL{289, 200};
            GpiLine(hps, &ptl);
            ptl = POINTL{220, 389};
            GpiMove(hps, &ptl);
            ptl = POINTL{220, 30};
            GpiLine(hps, &ptl);
        };
        DrawFromWorker(win.hwndClient, [&](HPS hps) {
            RECTL rclAll{0, 0, cx, cy};
            WinFillRect(hps, &rclAll, CLR_BLUE);
            WinFillRect(hps, &rclPanel, CLR_BLACK);
            drawGrid(hps);
            c.draw(hps);
            WinFillRect(hps, &rclPanel, CLR_BLACK);
            drawGrid(hps);
            c.draw(hps);
            WinFillRect(hps, &rclPanel, CLR_BLACK);
            drawGrid(hps);
        });
        int cWrong = 0;
        for (LONG y = 0; y < cy; y += 1) {
            for (LONG x = 0; x < cx; x += 1) {
                const bool fIn = x >= rclPanel.xLeft && x < rclPanel.xRight && y >= rclPanel.yBottom &&
                    y < rclPanel.yTop;
                const bool fGrid = fIn && (x == 220 || y == 200);
                // Around the panel only the lines may have drawn.
                const ULONG rgb = Pel(win.hwndClient, x, y);
                cWrong += fGrid ? (rgb != kWhite ? 1 : 0)
                    : fIn       ? (rgb != kBlack ? 1 : 0)
                                : (rgb != kBlue && rgb != kRed ? 1 : 0);
            }
        }
        EXPECT_EQ(cWrong, 0);
    }
}

TEST(GpiDraw, FillsBordersAndTextKeepTheirRectangles)
{
    TestWindow win(200, 100);
    DrawFromWorker(win.hwndClient, [](HPS hps) {
        RECTL rcl{10, 10, 20, 30};
        WinFillRect(hps, &rcl, CLR_BLUE);
        RECTL rclRaised{50, 10, 90, 50};
        // Both borders get the same two colours; the flag decides which side gets which. Raised
        // puts white at the left and top and dark gray at the right and bottom, depressed the
        // reverse.
        WinDrawBorder(hps, &rclRaised, 3, 3, CLR_DARKGRAY, CLR_WHITE, DB_RAISED);
        RECTL rclDepressed{100, 10, 140, 50};
        WinDrawBorder(hps, &rclDepressed, 2, 2, CLR_DARKGRAY, CLR_WHITE, DB_DEPRESSED);
        FATTRS fat{};
        fat.usRecordLength = sizeof fat;
        std::strcpy(fat.szFacename, "Helv Bold");
        // An outline font that can be transformed follows the character box set below; a plain
        // bitmap font would keep its own size.
        fat.fsFontUse = FATTR_FONTUSE_OUTLINE | FATTR_FONTUSE_TRANSFORMABLE;
        GpiCreateLogFont(hps, nullptr, 1, &fat);
        GpiSetCharSet(hps, 1);
        // The box is in 16.16 fixed point, so 20 is stored as 20 * 65536 = 1310720.
        SIZEF sizf{MAKEFIXED(20, 0), MAKEFIXED(16, 0)};
        GpiSetCharBox(hps, &sizf);
        RECTL rclText{150, 60, 190, 80};
        // The length -1 means the string ends at its zero byte. DT_ERASERECT fills the rectangle
        // with the background colour, so even its corner (151, 61) is dark blue.
        WinDrawText(hps, -1, "63", &rclText, CLR_CYAN, CLR_DARKBLUE, DT_CENTER | DT_VCENTER | DT_ERASERECT);
        EXPECT_FALSE(GpiDeleteSetId(hps, 1)) << "the font in use cannot be deleted";
        // Selecting the default set frees set 1, and only then does deleting it succeed.
        GpiSetCharSet(hps, LCID_DEFAULT);
        EXPECT_TRUE(GpiDeleteSetId(hps, 1));
    });
    const struct {
        LONG x, y;
        ULONG rgb;
        const char* pszWhat;
    } aPels[] = {
        {10, 10, kBlue, "fill: bottom-left pel inside"},
        {19, 29, kBlue, "fill: top-right pel inside"},
        {20, 15, kBlack, "fill: right edge outside"},
        {15, 30, kBlack, "fill: top edge outside"},
        {50, 49, kWhite, "raised: top-left light"},
        {52, 30, kWhite, "raised: left edge 3 wide"},
        {53, 30, kBlack, "raised: interior untouched"},
        {89, 10, kDarkGray, "raised: bottom-right dark"},
        {70, 12, kDarkGray, "raised: bottom edge"},
        {100, 49, kDarkGray, "depressed: top-left dark"},
        {139, 10, kWhite, "depressed: bottom-right light"},
        {120, 12, kBlack, "depressed: 2 wide only"},
        {151, 61, 0x000080, "text: DT_ERASERECT fills the background"},
        {190, 70, kBlack, "text: nothing right of its rectangle"},
    };
    for (const auto& p : aPels) {
        EXPECT_EQ(Pel(win.hwndClient, p.x, p.y), p.rgb) << p.pszWhat;
    }
    int cText = 0;
    for (LONG x = 150; x < 190; ++x) {
        for (LONG y = 60; y < 80; ++y) {
            // Only pure foreground pels count; edge pels blended with the background do not. A low
            // bound is used because the exact count depends on the font's shapes.
            cText += Pel(win.hwndClient, x, y) == 0x00FFFF ? 1 : 0;
        }
    }
    EXPECT_GT(cText, 10) << "the label's glyphs are drawn in the foreground colour";
}

// A 24-bit BMP file of cx by cy pels of one colour, built here so the test needs no file.
std::vector<BYTE> SolidBmp(LONG cx, LONG cy, ULONG rgb)
{
    // BMP rows are padded to a multiple of 4 bytes: 20 pels take 60 bytes and need none, 5 pels
    // would take 15 and be padded to 16.
    const ULONG cbRow = (static_cast<ULONG>(cx) * 3 + 3) & ~3u;
    const ULONG cbData = cbRow * static_cast<ULONG>(cy);
    // A 14-byte file header and a 40-byte info header come before the pels. Fields not set below
    // stay 0, among them the compression, which means plain RGB.
    std::vector<BYTE> bmp(54 + cbData, 0);
    // Copied bytewise because offsets such as 2 and 10 are not aligned for a ULONG. BMP fields are
    // little-endian, so this relies on a little-endian host.
    auto put32 = [&](size_t off, ULONG v) { std::memcpy(&bmp[off], &v, 4); };
    auto put16 = [&](size_t off, USHORT v) { std::memcpy(&bmp[off], &v, 2); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<ULONG>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<ULONG>(cx));
    // A positive height means the bottom row is stored first.
    put32(22, static_cast<ULONG>(cy));
    put16(26, 1);
    put16(28, 24);
    put32(34, cbData);
    for (LONG y = 0; y < cy; ++y) {
        for (LONG x = 0; x < cx; ++x) {
            BYTE* p = &bmp[54 + static_cast<size_t>(y) * cbRow + static_cast<size_t>(x) * 3];
            // Pels are stored blue, green, red: 0xAA0000 becomes the bytes 00 00 AA.
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
        }
    }
    return bmp;
}

TEST(GpiBitmap, ResourceBitmapsStretchOverTheirRectangle)
{
    // Static, so the bytes outlive the test along with their registration, whose pointer is into
    // this vector.
    static const std::vector<BYTE> s_red = SolidBmp(20, 10, 0xAA0000);
    vtx::win::RegisterResource(vtx::win::ResourceType::Bitmap, 1068, s_red.data(), s_red.size());
    // A path starting with ":/" is looked up in the Qt resources built into the program, not on
    // disk.
    vtx::win::RegisterBitmapFile(1067, ":/test/yellow.bmp");
    vtx::win::RegisterBitmapFile(1060, ":/test/twotone_rle8.bmp");
    TestWindow win(300, 200);
    DrawFromWorker(win.hwndClient, [](HPS hps) {
        HBITMAP hbmBar = GpiLoadBitmap(hps, NULLHANDLE, 1067, 40, 20);
        HBITMAP hbmHigh = GpiLoadBitmap(hps, NULLHANDLE, 1068, 40, 20);
        HBITMAP hbmTwoTone = GpiLoadBitmap(hps, NULLHANDLE, 1060, 0, 0);
        // A failed ASSERT leaves only this lambda; DrawFromWorker still cleans up and ends the
        // message loop.
        ASSERT_NE(hbmBar, NULLHANDLE);
        ASSERT_NE(hbmHigh, NULLHANDLE);
        ASSERT_NE(hbmTwoTone, NULLHANDLE) << "an RLE8 bitmap loads";
        EXPECT_EQ(GpiLoadBitmap(hps, NULLHANDLE, 4242, 0, 0), NULLHANDLE);
        RECTL rclBar{152, 30, 162, 132};
        WinDrawBitmap(hps, hbmBar, nullptr, &rclBar, 0, 0, DBM_STRETCH);
        // Covers the top six rows, 126 to 131, of the bar just drawn, so it has to come second to
        // be seen.
        RECTL rclHigh{152, 126, 162, 132};
        WinDrawBitmap(hps, hbmHigh, nullptr, &rclHigh, 0, 0, DBM_STRETCH);
        // 80 rows tall, so each half of the two-tone bitmap takes 40: blue in rows 100 to 139,
        // white in 140 to 179.
        RECTL rclTwo{200, 100, 240, 180};
        WinDrawBitmap(hps, hbmTwoTone, nullptr, &rclTwo, 0, 0, DBM_STRETCH);
        // With DBM_NORMAL only the bottom-left corner is given and the bitmap keeps its own size,
        // here covering columns 10 to 13.
        POINTL ptl{10, 10};
        WinDrawBitmap(hps, hbmTwoTone, nullptr, &ptl, 0, 0, DBM_NORMAL);
        EXPECT_TRUE(GpiDeleteBitmap(hbmBar));
        // The handle is dead after the first delete, so a second one has to be refused.
        EXPECT_FALSE(GpiDeleteBitmap(hbmBar));
        GpiDeleteBitmap(hbmHigh);
        GpiDeleteBitmap(hbmTwoTone);
    });
    const struct {
        LONG x, y;
        ULONG rgb;
        const char* pszWhat;
    } aPels[] = {
        {152, 30, kYellow, "bar fills its bottom-left corner"},
        {161, 125, kYellow, "bar fills up to the dark part"},
        {152, 126, 0xAA0000, "the high part is dark red"},
        {161, 131, 0xAA0000, "top-right pel inside"},
        {162, 60, kBlack, "nothing right of the rectangle"},
        {155, 132, kBlack, "nothing above it"},
        {155, 29, kBlack, "nothing below it"},
        {200, 100, kBlue, "RLE8: bottom half from the bottom row"},
        {239, 139, kBlue, "RLE8: stretched bottom half"},
        {239, 140, kWhite, "RLE8: top half"},
        {239, 179, kWhite, "RLE8: top-right pel"},
        {10, 10, kBlue, "natural size at a point: bottom row"},
        {13, 11, kWhite, "natural size: top-right pel"},
        {14, 11, kBlack, "natural size: 4 pels wide"},
    };
    for (const auto& p : aPels) {
        EXPECT_EQ(Pel(win.hwndClient, p.x, p.y), p.rgb) << p.pszWhat;
    }
}

TEST(GpiBitmap, MemoryPresentationSpaceBlitsStretchedIntoTheWindow)
{
    TestWindow win(500, 300);
    HDC hdcMem = DevOpenDC(WindowHab(), OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    ASSERT_NE(hdcMem, NULLHANDLE);
    SIZEL sizl{0, 0};
    HPS hpsMem = GpiCreatePS(WindowHab(), hdcMem, &sizl, PU_PELS | GPIA_ASSOC);
    // Formats come in pairs of planes and bits per pel; room for two LONGs asks for the first pair
    // only.
    LONG alFormats[2] = {};
    ASSERT_TRUE(GpiQueryDeviceBitmapFormats(hpsMem, 2, alFormats));
    BITMAPINFOHEADER2 bmih{};
    bmih.cbFix = sizeof bmih;
    bmih.cx = 445;
    bmih.cy = 245;
    bmih.cPlanes = static_cast<USHORT>(alFormats[0]);
    bmih.cBitCount = static_cast<USHORT>(alFormats[1]);
    HBITMAP hbm = GpiCreateBitmap(hpsMem, &bmih, 0, nullptr, nullptr);
    ASSERT_NE(hbm, NULLHANDLE);
    // Returns the bitmap selected before, none here. A memory device context has nothing to draw
    // on until one is selected, so the fills have to come after this.
    EXPECT_EQ(GpiSetBitmap(hpsMem, hbm), NULLHANDLE);
    // The label strip: the bottom 25 rows white, the left half of them cyan.
    RECTL rclStrip{0, 0, 445, 25};
    WinFillRect(hpsMem, &rclStrip, CLR_WHITE);
    RECTL rclLeft{0, 0, 200, 25};
    WinFillRect(hpsMem, &rclLeft, CLR_CYAN);
    // The memory space belongs to the main thread and is lent to the worker, while the main thread
    // only runs its message loop and does not draw into it.
    DrawFromWorker(win.hwndClient, [hpsMem](HPS hps) {
        // Source (0, 0)-(405, 245) stretched to (cx - 150, 10)-(cx - 10, cy - 10).
        const POINTL aptl[4] = {{350, 10}, {490, 290}, {0, 0}, {405, 245}};
        // The first two points are the target's corners, the last two the source's, top and right
        // excluded. Target column 418 is 68 in and reads source column 68 * 405 / 140 = 196, still
        // cyan; column 421 reads 205, already white.
        EXPECT_EQ(GpiBitBlt(hps, hpsMem, 4, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    });
    const struct {
        LONG x, y;
        ULONG rgb;
        const char* pszWhat;
    } aPels[] = {
        {350, 10, 0x00FFFF, "bottom-left of the target is the strip's cyan"},
        {350, 36, 0x00FFFF, "25 rows stretched by 280 / 245 reach row 38"},
        {489, 10, kWhite, "the strip's right part, white"},
        {418, 20, 0x00FFFF, "200 of 405 source pels are 69 of 140 target pels"},
        {421, 20, kWhite, "past them, white"},
        {400, 100, kBlack, "above the strip the new bitmap is black"},
        {349, 10, kBlack, "nothing left of the target"},
        {400, 290, kBlack, "nothing above the target"},
    };
    for (const auto& p : aPels) {
        EXPECT_EQ(Pel(win.hwndClient, p.x, p.y), p.rgb) << p.pszWhat;
    }
    // Deselecting hands the bitmap back, which has to happen before the delete, since a bitmap
    // selected into a device context cannot be deleted.
    EXPECT_EQ(GpiSetBitmap(hpsMem, NULLHANDLE), hbm);
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
    GpiAssociate(hpsMem, NULLHANDLE);
    // A device context from DevOpenDC must be closed by its owner, after the presentation space
    // has let go of it.
    EXPECT_EQ(DevCloseDC(hdcMem), NULLHANDLE);
    GpiDestroyPS(hpsMem);
}

TEST(GpiErrors, BadHandlesFailAndAreRecorded)
{
    const struct {
        const char* pszWhat;
        std::function<bool()> call;
        ULONG code;
    } aCases[] = {
        {"line on no PS",
         [] {
             POINTL p{1, 1};
             return GpiLine(0x12345, &p) == GPI_ERROR;
         },
         PMERR_INVALID_HPS},
        {"window DC of no window", [] { return WinOpenWindowDC(0x7FFFFFF0) == NULLHANDLE; }, PMERR_INVALID_HWND},
        {"delete no bitmap", [] { return GpiDeleteBitmap(0x7FFFFFF0) == FALSE; }, PMERR_INVALID_HBITMAP},
        {"unknown bitmap resource",
         [] {
             HDC hdc = DevOpenDC(WindowHab(), OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
             HPS hps = GpiCreatePS(WindowHab(), hdc, nullptr, PU_PELS | GPIA_ASSOC);
             // Kept before the cleanup so that the return value speaks for the load alone.
             const bool f = GpiLoadBitmap(hps, NULLHANDLE, 9999, 0, 0) == NULLHANDLE;
             GpiAssociate(hps, NULLHANDLE);  // successful calls leave the record alone
             GpiDestroyPS(hps);
             DevCloseDC(hdc);
             return f;
         },
         PMERR_RESOURCE_NOT_FOUND},
    };
    for (const auto& c : aCases) {
        EXPECT_TRUE(c.call()) << c.pszWhat;
        // The record belongs to the calling thread, so the calls run on this one rather than on a
        // worker. WinGetLastError clears it on reading, which keeps one case's error out of the
        // next; ERRORIDERROR cuts off the severity in the upper 16 bits.
        EXPECT_EQ(ERRORIDERROR(WinGetLastError(WindowHab())), c.code) << c.pszWhat;
    }
}

}  // namespace
