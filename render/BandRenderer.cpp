// SpectrumThread: the octave-band renderer. Runs on its own thread; it alone computes and reads the band levels.
//
// The bars are redrawn from scratch each pass: the panel is cleared, then each bar is a stretched yellow
// bitmap with its part above three quarters of the client height in dark red. Each pass hands the bars' heights to
// the window layer as the window's readings, which a screen reader reads when the person asks.
#include "render/Renderers.h"

#include "core/AppState.h"
#include "core/WindowData.h"
#include "dsp/Bands.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/win/win.h"

#include <cstdio>
#include <iterator>

namespace {

// Pels per level unit, times the client height, by function: live input, the sine and the noise.
constexpr float afGain[] = {607.5f, 1012.5f, 1417.5f};

// The bands as the labels under the bars name them.
constexpr const char* apszBandNames[9] = {"63 Hz",   "125 Hz",  "250 Hz",  "500 Hz",  "1.0 kHz",
                                          "2.0 kHz", "4.0 kHz", "8.0 kHz", "16.0 kHz"};

// The bars drawn, as readings a screen reader reads on request: each bar's height in percent of the panel's.
void PublishBars(const RECTL* arclBars, LONG cyClient)
{
    VTXREADING aReadings[9] = {};
    const LONG cyPanel = cyClient - 10 - 30;
    for (size_t b = 0; b < std::size(aReadings); ++b) {
        VTXREADING& r = aReadings[b];
        std::snprintf(r.szName, sizeof r.szName, "%s", apszBandNames[b]);
        r.lValue = (arclBars[b].yTop - 30) * 100 / cyPanel;
        r.lMinimum = 0;
        r.lMaximum = 100;
        r.rcl = RECTL{arclBars[b].xLeft, 30, arclBars[b].xRight, arclBars[b].yTop};
    }
    VtxSetWindowReadings(pAppState->hwndClient, std::size(aReadings), aReadings);
}

void DrawBars(HPS hps, LONG cxClient, LONG cyClient)
{
    // The bars need the whole panel: 150 pels of width and room above the labels' 30 pels. A smaller client
    // (a height of 0 among them, where the gain is undefined) gets no bars rather than bars outside it.
    if (cxClient < 160 || cyClient <= 40) {
        VtxSetWindowReadings(pAppState->hwndClient, 0, nullptr);
        return;
    }
    RECTL rclPanel{cxClient - 150, 30, cxClient - 10, cyClient - 10};
    WinFillRect(hps, &rclPanel, CLR_BLACK);

    const USHORT usFunction = LoadShared(pAppState->usFunction);
    const float fGain = afGain[usFunction < std::size(afGain) ? usFunction : usFunctionScope] /
        static_cast<float>(cyClient);
    const LONG yHigh = (cyClient / 4) * 3;
    RECTL arclBars[9];
    for (LONG b = 0; b < 9; ++b) {
        RECTL rclBar{cxClient - 148 + 15 * b, 30, cxClient - 138 + 15 * b, 0};
        rclBar.yTop = static_cast<LONG>(static_cast<float>(pAppState->aulBandLevel[b]) * fGain + 30);
        if (rclBar.yTop > cyClient - 10) {
            rclBar.yTop = cyClient - 10;
        }
        WinDrawBitmap(hps, pAppState->hbmBar, nullptr, &rclBar, 0, 0, DBM_STRETCH);
        arclBars[b] = rclBar;
        if (rclBar.yTop > yHigh) {
            rclBar.yBottom = yHigh + 1;
            WinDrawBitmap(hps, pAppState->hbmBarHigh, nullptr, &rclBar, 0, 0, DBM_STRETCH);
        }
    }
    PublishBars(arclBars, cyClient);
}

}  // namespace

void SpectrumThread(ULONG /*ulParam*/)
{
    VtxNameThread("vtx-bands");
    HAB habThread = WinInitialize(0);
    HMQ hmqThread = WinCreateMsgQueue(habThread, 0);
    HDC hdc = WinOpenWindowDC(pAppState->hwndClient);
    SIZEL sizlPage{0, 0};
    HPS hps = GpiCreatePS(hab, hdc, &sizlPage, PU_PELS | GPIA_ASSOC);
    DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 0, 0);

    while (LoadShared(pAppState->fRunning)) {
        // A semaphore that is missing or closed, or a kill, ends the thread instead of spinning.
        if (DosWaitEventSem(pAppState->hevFft, SEM_INDEFINITE_WAIT) != NO_ERROR) {
            break;
        }
        ULONG cPosts = 0;
        DosResetEventSem(pAppState->hevFft, &cPosts);
        if (!LoadShared(pWindowData->fEqualizer)) {
            VtxSetWindowReadings(pAppState->hwndClient, 0, nullptr);
            continue;
        }
        ComputeBandLevels();
        DrawBars(hps, LoadShared(pAppState->cxClient), LoadShared(pAppState->cyClient));
    }

    GpiAssociate(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    WinDestroyMsgQueue(hmqThread);
    WinTerminate(habThread);
    DosExit(EXIT_THREAD, 0);
}
