// The toolkit's copy of a window's surface at a fractional pixel ratio (run at 1.25, 1.5 and 1.75, QT_SCALE_FACTOR,
// on the offscreen platform, whose windows keep a picture of their own as X11's and Wayland's do): a paint copies
// what its damage needs and no more, the toolkit's pooled threads stay asleep meanwhile, and the picture the paints
// leave is the window painted whole.
#include "platform/gpi/gpi.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "tests/support/WindowThread.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using vtx::test::WindowHab;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new vtx::test::WindowThread);

MRESULT PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_ERASEBACKGROUND) {
        WinFillRect(HPS(LONGFROMMP(mp1)), static_cast<PRECTL>(PVOIDFROMMP(mp2)), CLR_BLACK);
        return MRFROMLONG(FALSE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A shown frame with a border of one pel, so that its client starts between device pixels, painted black.
struct TestWindow {
    HWND hwndFrame = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;

    TestWindow(LONG cx, LONG cy)
    {
        WinRegisterClass(WindowHab(), "COPYTEST", PlainProc, CS_SIZEREDRAW, 0);
        ULONG fl = FCF_NOBYTEALIGN | FCF_TASKLIST | FCF_BORDER;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "COPYTEST", "", 0, NULLHANDLE, 1, &hwndClient);
        WinSetWindowPos(hwndFrame, HWND_TOP, 20, 20, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        vtx::test::PumpMessages(WindowHab());
    }
    ~TestWindow()
    {
        WinDestroyWindow(hwndFrame);
    }
};

// Runs draw on a worker thread with its own presentation space on the window, while this thread serves its
// messages, then lets the host paint.
void DrawFromWorker(HWND hwnd, const std::function<void(HPS)>& draw)
{
    std::thread worker([&] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        HDC hdc = WinOpenWindowDC(hwnd);
        SIZEL sizl{0, 0};
        HPS hps = GpiCreatePS(WindowHab(), hdc, &sizl, PU_PELS | GPIA_ASSOC);
        draw(hps);
        GpiAssociate(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    QMSG qmsg;
    while (WinGetMsg(WindowHab(), &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(WindowHab(), &qmsg);
    }
    worker.join();
    vtx::test::PumpMessages(WindowHab());
}

std::string ReadText(const std::string& strPath)
{
    std::ifstream in(strPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The context switches of the toolkit's pooled threads in this process so far: each is a wake-up of one.
long long PooledThreadSwitches()
{
    long long c = 0;
    DIR* pDir = opendir("/proc/self/task");
    if (pDir == nullptr) {
        return -1;
    }
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string strTask = std::string("/proc/self/task/") + pEntry->d_name;
        if (pEntry->d_name[0] == '.' || ReadText(strTask + "/comm").rfind("Thread (pooled)", 0) != 0) {
            continue;
        }
        const std::string strStatus = ReadText(strTask + "/status");
        for (const char* pszField : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            const size_t at = strStatus.find(std::string("\n") + pszField);
            if (at != std::string::npos) {
                c += std::strtoll(strStatus.c_str() + at + 1 + std::strlen(pszField), nullptr, 10);
            }
        }
    }
    closedir(pDir);
    return c;
}

// The pels of the client that the host painted since the last call, counted once each.
long long PaintedPels(HWND hwnd, LONG cx, LONG cy)
{
    std::vector<bool> afPainted(static_cast<size_t>(cx * cy));
    long long c = 0;
    for (const RECTL& rcl : vtx::win::TakeScreenPaints(hwnd)) {
        for (LONG y = std::max<LONG>(rcl.yBottom, 0); y < std::min(rcl.yTop, cy); ++y) {
            for (LONG x = std::max<LONG>(rcl.xLeft, 0); x < std::min(rcl.xRight, cx); ++x) {
                if (!afPainted[static_cast<size_t>(y * cx + x)]) {
                    afPainted[static_cast<size_t>(y * cx + x)] = true;
                    ++c;
                }
            }
        }
    }
    return c;
}

TEST(FractionalCopy, APaintCopiesItsDamageThePooledThreadsSleepAndThePictureIsWhole)
{
    const char* pszFactor = std::getenv("QT_SCALE_FACTOR");
    ASSERT_NE(pszFactor, nullptr) << "the test runs at a fractional QT_SCALE_FACTOR";
    // The frame; its client is a pel smaller each way.
    constexpr LONG cxFrame = 1202;
    constexpr LONG cyFrame = 802;
    constexpr LONG cx = cxFrame - 2;
    constexpr LONG cy = cyFrame - 2;
    TestWindow win(cxFrame, cyFrame);
    // A scene as the display's: a field, a grid, a trace and a panel with bars.
    auto drawScene = [](HPS hps, LONG lShift) {
        GpiSetColor(hps, CLR_RED);
        for (LONG i = 1; i < 8; ++i) {
            const POINTL aptl[] = {{8, 100 * i + 1}, {1000, 100 * i + 1}};
            GpiMove(hps, &aptl[0]);
            GpiLine(hps, &aptl[1]);
        }
        const RECTL rclScope{8, 8, 1012, cy - 8};
        GpiIntersectClipRectangle(hps, &rclScope);
        GpiSetColor(hps, CLR_YELLOW);
        std::vector<POINTL> aptl;
        for (LONG x = 10; x < 1000; x += 7) {
            aptl.push_back(POINTL{x, 400 + ((x + lShift) % 97) * 3 - 150});
        }
        GpiMove(hps, &aptl[0]);
        GpiPolyLine(hps, static_cast<LONG>(aptl.size()), aptl.data());
        GpiSetClipRegion(hps, NULLHANDLE, nullptr);
        const RECTL rclPanel{1030, 30, cx - 10, cy - 10};
        WinFillRect(hps, &rclPanel, CLR_BLACK);
        for (LONG b = 0; b < 9; ++b) {
            const RECTL rclBar{1032 + 15 * b, 30, 1042 + 15 * b, 100 + ((b + lShift) % 5) * 90};
            WinFillRect(hps, &rclBar, CLR_YELLOW);
        }
    };
    DrawFromWorker(win.hwndClient, [&](HPS hps) {
        const RECTL rclAll{0, 0, cx, cy};
        WinFillRect(hps, &rclAll, CLR_BLACK);
        drawScene(hps, 0);
    });
    vtx::win::WatchScreenPaints(win.hwndClient);
    const long long cPooledBefore = PooledThreadSwitches();
    const struct {
        const char* name;
        std::function<void(HPS)> draw;
        long long cMostPels;  // painted, at most
    } aPasses[] = {
        // A pel more each way than the change: at a fractional ratio a pel's device pixels reach into the next.
        {"a short line",
         [](HPS hps) {
             GpiSetColor(hps, CLR_WHITE);
             const POINTL aptl[] = {{300, 250}, {339, 250}};
             GpiMove(hps, &aptl[0]);
             GpiLine(hps, &aptl[1]);
         },
         (40 + 2) * 3},
        {"a small fill",
         [](HPS hps) {
             const RECTL rcl{600, 500, 616, 516};
             WinFillRect(hps, &rcl, CLR_BLUE);
         },
         (16 + 2) * (16 + 2)},
        // The scene drawn again a little apart: the trace's damage follows its lines, far from the whole client.
        {"the scene anew", [&](HPS hps) { drawScene(hps, 31); }, cx * cy / 2},
    };
    for (const auto& pass : aPasses) {
        SCOPED_TRACE(pass.name);
        PaintedPels(win.hwndClient, cx, cy);
        DrawFromWorker(win.hwndClient, pass.draw);
        const long long cPainted = PaintedPels(win.hwndClient, cx, cy);
        EXPECT_GT(cPainted, 0);
        EXPECT_LE(cPainted, pass.cMostPels) << "of " << cx * cy << " pels";
        EXPECT_EQ(vtx::win::ShownPixelsUnlikeAWholeRepaint(win.hwndClient), 0);
    }
    EXPECT_EQ(PooledThreadSwitches(), cPooledBefore) << "the toolkit's pooled threads ran during the paints";
}

}  // namespace
