// The two renderer threads drawing into a real window surface: the grid at its positions for the client size
// with and without the band panel, the erase of the previous trace, the repaint request, the bars with their
// dark-red tops pel by pel, and the thread ending when its semaphore is gone. Also run at two device pixels a pel.
#include "core/AppState.h"
#include "core/WindowData.h"
#include "dsp/Fft.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "render/Renderers.h"
#include "tests/support/SharedBlocks.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Colours as the pel readers return them, with red in bits 16 to 23, green in 8 to 15 and blue in
// 0 to 7.
constexpr ULONG kRed = 0xFF0000;
constexpr ULONG kYellow = 0xFFFF00;
constexpr ULONG kBlack = 0x000000;
constexpr ULONG kDarkRed = 0xAA0000;

// Counts WM_PAINT messages; a test resets it just before the pass it measures, so paints from the
// setup do not count.
std::atomic<int> g_cPaints;

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_ERASEBACKGROUND:
        WinFillRect(HPS(LONGFROMMP(mp1)), static_cast<PRECTL>(PVOIDFROMMP(mp2)), CLR_BLACK);
        return MRFROMLONG(FALSE);
    case WM_PAINT: {
        ++g_cPaints;
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
        WinEndPaint(hps);
        // Withdraws the request that makes the scope renderer invalidate the window. Left set, the
        // request would bring another paint on the next pass.
        StoreShared(pAppState->fRepaintFrame, BOOL(0));  // as the display window does after a full repaint
        return nullptr;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

class RendererTest : public testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the blocks behind
    // pAppState, pWindowData and pSampleStore outlive the renderer threads.
    vtx::test::SharedBlocks blocks_;

    // Runs once for the suite, because a thread can have only one message queue.
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "RENDERTEST", ClientProc, CS_SIZEREDRAW, 0);
    }

    void SetUp() override
    {
        // No border flag is set, so the client fills the whole 500 by 300 frame.
        ULONG fl = FCF_NOBYTEALIGN;
        hwndFrame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "RENDERTEST", "", 0, NULLHANDLE, 1,
                                        &pAppState->hwndClient);
        WinSetWindowPos(hwndFrame_, HWND_TOP, 10, 10, 500, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        vtx::test::PumpMessages(hab);
        // Set by hand, because ClientProc does not handle WM_SIZE and so nothing else passes the
        // client size to the renderers.
        pAppState->cxClient = 500;
        pAppState->cyClient = 300;
        pAppState->fRunning = 1;
        pAppState->usFftOrder = 12;
        pAppState->usSamplesPerSec = 44100;
        // Created unposted, so a renderer thread started by a test waits until Pass posts its
        // semaphore.
        DosCreateEventSem(nullptr, &pAppState->hevDisplay, 0, FALSE);
        DosCreateEventSem(nullptr, &pAppState->hevFft, 0, FALSE);
        BuildSinTable();
        BuildCosTable();
    }

    // The order matters: the flag is cleared first, closing the semaphores then wakes the threads
    // from their waits, and the window is destroyed only after both have ended, since they draw
    // into it. A thread id of 0 means that the test did not start that renderer.
    void TearDown() override
    {
        StoreShared(pAppState->fRunning, BOOL(0));
        DosCloseEventSem(pAppState->hevDisplay);
        DosCloseEventSem(pAppState->hevFft);
        for (TID* ptid : {&pAppState->tidScope, &pAppState->tidSpectrum}) {
            if (*ptid != 0) {
                EXPECT_EQ(DosWaitThread(ptid, DCWW_WAIT), NO_ERROR) << "a closed semaphore ends the renderer";
            }
        }
        WinDestroyWindow(hwndFrame_);
    }

    // Posts the semaphore and lets the renderer draw while this thread dispatches the window's messages.
    void Pass(HEV hev)
    {
        DosPostEventSem(hev);
        vtx::test::PumpMessages(hab, 150);
        argbSurface_.clear();
    }

    void SetTrace(std::initializer_list<POINTL> points)
    {
        // Points and count change under one lock, so the scope thread cannot see a new count with
        // old points. An empty list sets the count to 0 and leaves just the grid.
        std::lock_guard guard(mtxTrace);
        ULONG c = 0;
        for (POINTL ptl : points) {
            pSampleStore->aptlTrace[c++] = ptl;
        }
        pAppState->cTracePoints = c;
    }

    void ClearSurface()
    {
        HPS hps = GpiCreatePS(hab, WinOpenWindowDC(pAppState->hwndClient), nullptr, PU_PELS | GPIA_ASSOC);
        RECTL rcl{0, 0, 500, 300};
        WinFillRect(hps, &rcl, CLR_BLACK);
        GpiDestroyPS(hps);
        argbSurface_.clear();
    }

    // The colour of pel (x, y) when all its device pixels have it, else kMixed: on a surface of more device pixels
    // than pels a pel is the device pixels from its edges' nearest ones, as the layer fills it, and a bar that
    // stopped a device pixel short of its pel's edge leaves a mixed pel.
    static constexpr ULONG kMixed = 0xDEADBEEF;
    ULONG Pel(LONG x, LONG y)
    {
        if (argbSurface_.empty()) {
            EXPECT_TRUE(
                vtx::win::ReadSurfaceDevicePixels(pAppState->hwndClient, &argbSurface_, &cxDevice_, &cyDevice_));
            WinQueryWindowPos(pAppState->hwndClient, &swpClient_);
        }
        const double dRatio = static_cast<double>(cxDevice_) / swpClient_.cx;
        const auto edge = [dRatio](LONG e) { return static_cast<LONG>(std::lround(e * dRatio)); };
        const LONG row = swpClient_.cy - 1 - y;
        bool fAny = false;
        bool fMixed = false;
        ULONG rgb = 0;
        for (LONG dy = edge(row); dy < edge(row + 1) && dy < cyDevice_; ++dy) {
            for (LONG dx = edge(x); dx < edge(x + 1) && dx < cxDevice_; ++dx) {
                const ULONG rgbDevice = argbSurface_[static_cast<size_t>(dy * cxDevice_ + dx)];
                fMixed = fMixed || (fAny && rgbDevice != rgb);
                rgb = rgbDevice;
                fAny = true;
            }
        }
        EXPECT_TRUE(fAny) << "no device pixels for pel " << x << "," << y;
        return fMixed ? kMixed : rgb;
    }

    HWND hwndFrame_ = NULLHANDLE;
    std::vector<ULONG> argbSurface_;  // the surface's device pixels, read again after each drawing
    LONG cxDevice_ = 0;
    LONG cyDevice_ = 0;
    SWP swpClient_{};
};

TEST_F(RendererTest, GridLiesWhereTheClientSizeSaysWithAndWithoutTheBandPanel)
{
    ASSERT_EQ(DosCreateThread(&pAppState->tidScope, ScopeThread, 0, 0, 4096), NO_ERROR);
    struct Case {
        ULONG fEqualizer;
        LONG xRight;
        // Vertical lines are a tenth of xRight apart: 49 without the panel, from 55 to 55 + 9 * 49
        // = 496, and 33 with it, from 39 to 39 + 9 * 33 = 336.
        LONG axVertical[10];
    } cases[] = {
        {0, 490, {55, 104, 153, 202, 251, 300, 349, 398, 447, 496}},
        {1, 330, {39, 72, 105, 138, 171, 204, 237, 270, 303, 336}},
    };
    // Horizontal lines are 37 apart, from 38 to 38 + 7 * 37 = 297, and do not depend on the band
    // panel.
    const LONG ayHorizontal[] = {38, 75, 112, 149, 186, 223, 260, 297};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fEqualizer ? "band panel" : "no band panel");
        ClearSurface();
        StoreShared(pWindowData->fEqualizer, c.fEqualizer);
        SetTrace({});
        Pass(pAppState->hevDisplay);
        for (LONG y : ayHorizontal) {
            EXPECT_EQ(Pel(20, y), kRed) << "horizontal line at " << y;
            EXPECT_EQ(Pel(20, y + 1), kBlack) << "above the line at " << y;
            EXPECT_EQ(Pel(c.xRight - 1, y), kRed);
        }
        // Two pels past the end there is no vertical line either (492 and 332), so black here
        // really means that the horizontal line has stopped.
        EXPECT_EQ(Pel(c.xRight + 2, 38), kBlack) << "the lines end at the grid's right end";
        for (LONG x : c.axVertical) {
            EXPECT_EQ(Pel(x, 20), kRed) << "vertical line at " << x;
            EXPECT_EQ(Pel(x, 291), kRed);
            EXPECT_EQ(Pel(x + 1, 20), kBlack);
        }
        EXPECT_EQ(Pel(55, 5), kBlack) << "vertical lines start at 8";
    }
}

TEST_F(RendererTest, NewTraceReplacesTheOldOneAndARepaintRequestInvalidatesOnce)
{
    ASSERT_EQ(DosCreateThread(&pAppState->tidScope, ScopeThread, 0, 0, 4096), NO_ERROR);
    // Heights 150 and 170 and the probe at x 200 miss the grid lines, so the colour there comes
    // from the trace alone.
    SetTrace({{9, 150}, {400, 150}});
    Pass(pAppState->hevDisplay);
    EXPECT_EQ(Pel(200, 150), kYellow);

    g_cPaints = 0;
    StoreShared(pAppState->fRepaintFrame, BOOL(1));
    SetTrace({{9, 170}, {400, 170}});
    Pass(pAppState->hevDisplay);
    EXPECT_EQ(Pel(200, 150), kBlack) << "the previous trace is erased";
    EXPECT_EQ(Pel(200, 170), kYellow);
    EXPECT_EQ(g_cPaints.load(), 1) << "one repaint for the request";
    // A further pass without a new request must leave the count alone, which holds only because
    // ClientProc cleared the flag while painting.
    Pass(pAppState->hevDisplay);
    EXPECT_EQ(g_cPaints.load(), 1) << "the repaint cleared the request";
}

TEST_F(RendererTest, BarsRiseWithTheLevelAndTurnDarkRedAboveThreeQuarters)
{
    ASSERT_EQ(DosCreateThread(&pAppState->tidSpectrum, SpectrumThread, 0, 0, 4096), NO_ERROR);
    HPS hps = GpiCreatePS(hab, WinOpenWindowDC(pAppState->hwndClient), nullptr, PU_PELS | GPIA_ASSOC);
    // Loading the bitmaps after the thread has started is in time, because the thread waits for
    // hevFft until the first Pass.
    pAppState->hbmBar = GpiLoadBitmap(hps, NULLHANDLE, 1067, 40, 20);
    pAppState->hbmBarHigh = GpiLoadBitmap(hps, NULLHANDLE, 1068, 40, 20);
    ASSERT_NE(pAppState->hbmBar, NULLHANDLE);

    // A full-scale constant: level 110 in band 0, nothing elsewhere. Bar 0 spans x 352 to 362 and reaches
    // 110 * 607.5 / 300 + 30 = 252; above 225 it is dark red.
    for (SHORT& s : pSampleStore->asCapture[0]) {
        s = 32767;
    }
    Pass(pAppState->hevFft);
    // Checked before the display is switched on; the same samples give level 110 in the next pass,
    // so the 0 is due to the switch and not to the input.
    EXPECT_EQ(pAppState->aulBandLevel[0], 0u) << "the band display is off: nothing is computed";

    StoreShared(pWindowData->fEqualizer, ULONG(1));
    Pass(pAppState->hevFft);
    EXPECT_EQ(pAppState->aulBandLevel[0], 110u);
    EXPECT_EQ(Pel(357, 100), kYellow);
    EXPECT_EQ(Pel(357, 225), kYellow);
    EXPECT_EQ(Pel(357, 240), kDarkRed);
    EXPECT_EQ(Pel(357, 260), kBlack);
    EXPECT_EQ(Pel(372, 100), kBlack) << "band 1 is empty";
    GpiDestroyPS(hps);
}

TEST_F(RendererTest, EachFunctionRaisesTheBarsByItsOwnGain)
{
    ASSERT_EQ(DosCreateThread(&pAppState->tidSpectrum, SpectrumThread, 0, 0, 4096), NO_ERROR);
    HPS hps = GpiCreatePS(hab, WinOpenWindowDC(pAppState->hwndClient), nullptr, PU_PELS | GPIA_ASSOC);
    pAppState->hbmBar = GpiLoadBitmap(hps, NULLHANDLE, 1067, 40, 20);
    pAppState->hbmBarHigh = GpiLoadBitmap(hps, NULLHANDLE, 1068, 40, 20);
    ASSERT_NE(pAppState->hbmBar, NULLHANDLE);
    StoreShared(pWindowData->fEqualizer, ULONG(1));

    // A constant of 2000 in the block the function analyses, silence in the others: level 50 in band 0. Bar 0
    // then reaches 50 * K / 300 + 30 (K 607.5, 1012.5, 1417.5), every one below the panel's top at 290, and only
    // the noise's above 225, where the bar turns dark red.
    struct Case {
        // yTop is the first black row above the bar: 50 * 607.5 / 300 + 30 = 131.25 gives 131, and
        // the other two gains give 198 and 266 in the same way.
        const char* name;
        USHORT usFunction;
        SHORT* psBlock;
        int cSamples;
        LONG yTop;
    } cases[] = {
        {"live input", usFunctionScope, pSampleStore->asCapture[0], cSamplesPerBuffer, 131},
        {"sine", usFunctionSine, pSampleStore->asSine[0], cSamplesPerBuffer, 198},
        {"noise", usFunctionNoise, pSampleStore->asNoise, cNoiseSamples, 266},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (SHORT* ps : {pSampleStore->asCapture[0], pSampleStore->asSine[0]}) {
            std::fill(ps, ps + cSamplesPerBuffer, SHORT(0));
        }
        std::fill(pSampleStore->asNoise, pSampleStore->asNoise + cNoiseSamples, SHORT(0));
        // Only the block of the function under test holds a signal, so a renderer reading another
        // block would find silence and miss level 50.
        std::fill(c.psBlock, c.psBlock + c.cSamples, SHORT(2000));
        StoreShared(pAppState->usFunction, c.usFunction);
        ClearSurface();
        Pass(pAppState->hevFft);
        ASSERT_EQ(pAppState->aulBandLevel[0], 50u);
        EXPECT_EQ(Pel(357, 31), kYellow);
        // The minimum keeps the probe in the yellow part: 130 and 197 for the lower bars, 225 for
        // the noise bar, whose top pel at 265 is already dark red.
        EXPECT_EQ(Pel(357, std::min<LONG>(c.yTop - 1, 225)), kYellow);
        EXPECT_EQ(Pel(357, c.yTop - 1), c.yTop - 1 > 225 ? kDarkRed : kYellow) << "the bar's top pel";
        EXPECT_EQ(Pel(357, c.yTop), kBlack) << "above the bar";
    }
    GpiDestroyPS(hps);
}

// Where each colour of a bar starts and ends, pel by pel up bar 0's first and last columns (x 352 and 361 of a
// 500-pel client; 351 and 362 stay black): yellow from y 30 up to the top or to three quarters of the client
// height, dark red above that, and nothing above the panel's top 10 pels under the client's. The bars' tops lie
// just under, on and just over three quarters and the panel's top: a constant in the block the function analyses
// gives band 0 a level (410: 20, 700: 30, 32767: 110), and the client height sets both the gain and the bounds.
TEST_F(RendererTest, EachColourOfABarStartsAndEndsWhereItsTopSays)
{
    ASSERT_EQ(DosCreateThread(&pAppState->tidSpectrum, SpectrumThread, 0, 0, 4096), NO_ERROR);
    HPS hps = GpiCreatePS(hab, WinOpenWindowDC(pAppState->hwndClient), nullptr, PU_PELS | GPIA_ASSOC);
    pAppState->hbmBar = GpiLoadBitmap(hps, NULLHANDLE, 1067, 40, 20);
    pAppState->hbmBarHigh = GpiLoadBitmap(hps, NULLHANDLE, 1068, 40, 20);
    ASSERT_NE(pAppState->hbmBar, NULLHANDLE);
    StoreShared(pWindowData->fEqualizer, ULONG(1));

    struct Case {
        const char* name;
        USHORT usFunction;
        SHORT sConstant;
        ULONG ulLevel;
        LONG cy;
        LONG yLastYellow;
        LONG yLastDarkRed;  // 0: none
    } cases[] = {
        // 20 * 607.5 / 300 + 30 = 70.5: far under three quarters (225).
        {"low", usFunctionScope, 410, 20, 300, 69, 0},
        // 20 * 1417.5 / 216 + 30 = 161.25, three quarters 162: the top pel two under the last yellow one.
        {"top under three quarters", usFunctionNoise, 410, 20, 216, 160, 0},
        // 20 * 1012.5 / 186 + 30 = 138.87, three quarters 138: the top pel one under.
        {"top at three quarters", usFunctionSine, 410, 20, 186, 137, 0},
        // 139.46 over 138: the top pel is the last yellow one.
        {"top a pel over three quarters", usFunctionSine, 410, 20, 185, 138, 0},
        // 140.05 over 138: one dark-red pel.
        {"top two pels over three quarters", usFunctionSine, 410, 20, 184, 138, 139},
        // 110 * 607.5 / 300 + 30 = 252.75 over 225.
        {"full scale", usFunctionScope, 32767, 110, 300, 225, 251},
        // 153.48 under the panel's top at 154; three quarters 123.
        {"top a pel under the panel's top", usFunctionSine, 410, 20, 164, 123, 152},
        // 30 * 607.5 / 156 + 30 = 146.83 on the panel's top at 146; three quarters 117.
        {"top on the panel's top", usFunctionScope, 700, 30, 156, 117, 145},
        // 154.23 over the panel's top at 153, cut there; three quarters 120.
        {"top over the panel's top", usFunctionSine, 410, 20, 163, 120, 152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WinSetWindowPos(hwndFrame_, HWND_TOP, 10, 10, 500, c.cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        vtx::test::PumpMessages(hab);
        StoreShared(pAppState->cyClient, c.cy);
        for (SHORT* ps : {pSampleStore->asCapture[0], pSampleStore->asSine[0]}) {
            std::fill(ps, ps + cSamplesPerBuffer, SHORT(0));
        }
        std::fill(pSampleStore->asNoise, pSampleStore->asNoise + cNoiseSamples, SHORT(0));
        SHORT* psBlock = c.usFunction == usFunctionScope ? pSampleStore->asCapture[0]
            : c.usFunction == usFunctionSine             ? pSampleStore->asSine[0]
                                                         : pSampleStore->asNoise;
        std::fill(psBlock, psBlock + cSamplesPerBuffer, c.sConstant);
        StoreShared(pAppState->usFunction, c.usFunction);
        ClearSurface();
        Pass(pAppState->hevFft);
        ASSERT_EQ(pAppState->aulBandLevel[0], c.ulLevel);
        std::string wrong;
        for (LONG y = 0; y < c.cy; ++y) {
            const ULONG rgbBar = y < 30 ? kBlack
                : y <= c.yLastYellow    ? kYellow
                : y <= c.yLastDarkRed   ? kDarkRed
                                        : kBlack;
            for (auto [x, rgb] :
                 {std::pair{351L, kBlack}, std::pair{352L, rgbBar}, std::pair{361L, rgbBar}, std::pair{362L, kBlack}}) {
                const ULONG rgbSeen = Pel(x, y);
                if (rgbSeen != rgb) {
                    char sz[64];
                    std::snprintf(sz, sizeof sz, " (%d,%d) %06X not %06X", static_cast<int>(x), static_cast<int>(y),
                                  static_cast<unsigned>(rgbSeen), static_cast<unsigned>(rgb));
                    wrong += sz;
                }
            }
        }
        EXPECT_TRUE(wrong.empty()) << "pels of the wrong colour:" << wrong;
    }
    GpiDestroyPS(hps);
}

TEST_F(RendererTest, TinyClientsGetNeitherGridNorBars)
{
    ASSERT_EQ(DosCreateThread(&pAppState->tidScope, ScopeThread, 0, 0, 4096), NO_ERROR);
    ASSERT_EQ(DosCreateThread(&pAppState->tidSpectrum, SpectrumThread, 0, 0, 4096), NO_ERROR);
    StoreShared(pWindowData->fEqualizer, ULONG(1));
    for (auto [cx, cy] : {std::pair{100, 300}, std::pair{500, 0}, std::pair{0, 0}}) {
        // Only the recorded size changes; the window stays 500 by 300, so anything drawn by
        // mistake would still land on a readable surface. Nothing is cleared between the sizes, so
        // the checks after the loop cover all three.
        StoreShared(pAppState->cxClient, LONG(cx));
        StoreShared(pAppState->cyClient, LONG(cy));
        Pass(pAppState->hevFft);
        Pass(pAppState->hevDisplay);
    }
    EXPECT_EQ(Pel(20, 38), kBlack);
    EXPECT_EQ(Pel(357, 100), kBlack);
}

TEST(RendererWithoutSemaphore, EndsInsteadOfSpinning)
{
    AppState state{};
    WindowData data{};
    SampleStore* pStore = static_cast<SampleStore*>(std::calloc(1, sizeof(SampleStore)));
    pAppState = &state;
    pWindowData = &data;
    pSampleStore = pStore;
    // The flag stays set for the whole test, so the threads can end only because their wait fails.
    state.fRunning = 1;  // hevDisplay and hevFft are 0: their creation failed
    TID tidScope = 0, tidSpectrum = 0;
    ASSERT_EQ(DosCreateThread(&tidScope, ScopeThread, 0, 0, 4096), NO_ERROR);
    ASSERT_EQ(DosCreateThread(&tidSpectrum, SpectrumThread, 0, 0, 4096), NO_ERROR);
    // The threads use the local blocks through the global pointers, so both must have ended before
    // the pointers are reset and the memory goes.
    EXPECT_EQ(DosWaitThread(&tidScope, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(DosWaitThread(&tidSpectrum, DCWW_WAIT), NO_ERROR);
    pAppState = nullptr;
    pWindowData = nullptr;
    pSampleStore = nullptr;
    std::free(pStore);
}

}  // namespace
