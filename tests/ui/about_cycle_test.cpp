// The About box's animation over whole cycles: the pictures it draws and the frames the black highlight passes
// through, in order, with the wait after each step. The real dialog and its animation thread on the real window
// services (offscreen); the test program is linked with the animation's sleep, bitmap loading and drawing wrapped
// (-Wl,--wrap), so that each step is seen whole, at the moment it is held, however busy the machine is.
#include "core/AppState.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "tests/support/SharedBlocks.h"
#include "ui/about/AboutBox.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<std::string> g_aEvents;  // g_lock: what the animation did, in order
std::map<HBITMAP, ULONG> g_mapBitmapIds;  // g_lock: the resource id of each loaded bitmap
size_t g_cSteps = 0;  // g_lock

bool OnAnimationThread()
{
    char szName[16] = {};
    pthread_getname_np(pthread_self(), szName, sizeof szName);
    return std::strcmp(szName, "vtx-about") == 0;
}

// Frames 1104 (outermost) to 1107 (innermost), one letter each: B black, Y the template's yellow, - no colour of
// its own (the default foreground), ? anything else.
std::string Frames()
{
    std::string s;
    for (ULONG id = idAboutFrameOuter; id <= idAboutFrameInner; ++id) {
        ULONG rgb = 0;
        ULONG idFound = 0;
        const ULONG cb = WinQueryPresParam(WinWindowFromID(LoadShared(pAppState->hwndAbout), id), PP_FOREGROUNDCOLOR,
                                           0, &idFound, sizeof rgb, &rgb, QPF_NOINHERIT);
        rgb &= 0xFFFFFF;
        s += cb == 0 ? '-' : rgb == 0 ? 'B' : rgb == 0xFFFF00 ? 'Y' : '?';
    }
    return s;
}

}  // namespace

extern "C" {
APIRET __real__Z8DosSleepj(ULONG ms);
HBITMAP __real__Z13GpiLoadBitmapjjjii(HPS hps, HMODULE hmod, ULONG idBitmap, LONG lWidth, LONG lHeight);
BOOL __real__Z13WinDrawBitmapjjPK5RECTLPKviij(HPS hpsDst, HBITMAP hbm, const RECTL* pwrcSrc, const void* pptlDst,
                                              LONG clrFore, LONG clrBack, ULONG fl);

// Each wait of the animation is the end of a frame step: the frames as they are held, and the wait's length.
APIRET __wrap__Z8DosSleepj(ULONG ms)
{
    if (OnAnimationThread()) {
        std::lock_guard guard(g_lock);
        g_aEvents.push_back(Frames() + " " + std::to_string(ms) + " ms");
        ++g_cSteps;
    }
    return __real__Z8DosSleepj(ms);
}

HBITMAP __wrap__Z13GpiLoadBitmapjjjii(HPS hps, HMODULE hmod, ULONG idBitmap, LONG lWidth, LONG lHeight)
{
    const HBITMAP hbm = __real__Z13GpiLoadBitmapjjjii(hps, hmod, idBitmap, lWidth, lHeight);
    std::lock_guard guard(g_lock);
    g_mapBitmapIds[hbm] = idBitmap;
    return hbm;
}

BOOL __wrap__Z13WinDrawBitmapjjPK5RECTLPKviij(HPS hpsDst, HBITMAP hbm, const RECTL* pwrcSrc, const void* pptlDst,
                                              LONG clrFore, LONG clrBack, ULONG fl)
{
    if (OnAnimationThread()) {
        std::lock_guard guard(g_lock);
        g_aEvents.push_back("picture " + std::to_string(g_mapBitmapIds[hbm]));
    }
    return __real__Z13WinDrawBitmapjjPK5RECTLPKviij(hpsDst, hbm, pwrcSrc, pptlDst, clrFore, clrBack, fl);
}
}

namespace {

// Presses OK once the animation has held cSteps frame steps.
void CloseAfter(size_t cSteps)
{
    for (int i = 0; i < 3000; ++i) {
        {
            std::lock_guard guard(g_lock);
            if (g_cSteps >= cSteps) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WinPostMsg(LoadShared(pAppState->hwndAbout), WM_COMMAND, MPFROMSHORT(idAboutOk),
               MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

// Two cycles: picture 1061, the highlight from the innermost frame to the outermost and on to the next, picture
// 1060, on inwards to the innermost, each step held 160 ms. The first cycle leaves every frame it passed without a
// colour of its own; the frames it has not reached yet keep the template's yellow. From the second cycle on
// exactly one frame is black. The dialog closes at the end of a cycle, never inside one.
TEST(AboutAnimation, HighlightRunsInwardsFrameByFrameWithThePicturesBetween)
{
    vtx::test::SharedBlocks blocks;
    hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), NULLHANDLE);
    std::thread closer(CloseAfter, 8);
    ASSERT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, AboutDlgProc, NULLHANDLE, idAboutDialog, nullptr), 1u);
    closer.join();
    EXPECT_EQ(pAppState->tidAbout, 0u) << "the animation thread was collected";

    std::lock_guard guard(g_lock);
    const std::vector<std::string> aCycle1 = {
        "picture 1061", "BYY- 160 ms", "-BY- 160 ms", "picture 1060", "--B- 160 ms", "---B 160 ms",
    };
    const std::vector<std::string> aCycle2 = {
        "picture 1061", "B--- 160 ms", "-B-- 160 ms", "picture 1060", "--B- 160 ms", "---B 160 ms",
    };
    ASSERT_GE(g_aEvents.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(g_aEvents.begin(), g_aEvents.begin() + 6), aCycle1);
    EXPECT_EQ(std::vector<std::string>(g_aEvents.begin() + 6, g_aEvents.begin() + 12), aCycle2);
    // Every later cycle, up to the one in which OK came, repeats the second whole (its waits may be cut short).
    ASSERT_EQ(g_aEvents.size() % 6, 0u) << "the animation stopped inside a cycle";
    for (size_t i = 12; i < g_aEvents.size(); ++i) {
        EXPECT_EQ(g_aEvents[i], aCycle2[i % 6]) << "event " << i;
    }
}

}  // namespace
