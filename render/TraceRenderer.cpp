// ScopeThread: the oscilloscope renderer. Runs on its own thread; reads the trace the window thread hands over.
//
// The window thread stores each new trace under mtxTrace and posts hevDisplay; this thread copies the trace
// under the same lock at the start of a pass and draws from its copy, so the window thread is never held for
// longer than a copy of 220 points and a trace is never drawn half old, half new.
#include "render/Renderers.h"

#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The grid's right end: the scope area less the band panel when that is shown.
LONG GridRight(LONG cxClient)
{
    return cxClient - (LoadShared(pWindowData->fEqualizer) ? 170 : 10);
}

void DrawGrid(HPS hps, LONG cxClient, LONG cyClient)
{
    const LONG xRight = GridRight(cxClient);
    // Too small a client has no room for a grid; drawing one would only scribble over the borders.
    if (xRight < 8 || cyClient < 16) {
        return;
    }
    GpiSetColor(hps, CLR_RED);
    for (LONG i = 1; i <= 8; ++i) {
        POINTL ptlFrom{8, (cyClient / 8) * i + 1};
        POINTL ptlTo{xRight, ptlFrom.y};
        GpiMove(hps, &ptlFrom);
        GpiLine(hps, &ptlTo);
    }
    for (LONG i = 1; i <= 10; ++i) {
        POINTL ptlFrom{(xRight / 10) * i + 6, 8};
        POINTL ptlTo{ptlFrom.x, cyClient - 8};
        GpiMove(hps, &ptlFrom);
        GpiLine(hps, &ptlTo);
    }
}

// The scope area of the moment: the black field inside the borders, less the band panel when that is shown.
RECTL ScopeArea(LONG cxClient, LONG cyClient)
{
    return RECTL{8, 8, cxClient - (LoadShared(pWindowData->fEqualizer) ? 168 : 8), cyClient - 8};
}

// A trace, old or new, is drawn only inside the scope area: the old one may have been laid out for a wider area
// (before the band panel came), and erasing it in full would scratch the borders and the panel.
void DrawTrace(HPS hps, const RECTL& rclScope, LONG lColor, ULONG cPoints, POINTL* aptl)
{
    if (cPoints == 0) {
        return;
    }
    GpiIntersectClipRectangle(hps, &rclScope);
    GpiSetColor(hps, lColor);
    GpiMove(hps, &aptl[0]);
    GpiPolyLine(hps, static_cast<LONG>(cPoints), aptl);
    GpiSetClipRegion(hps, NULLHANDLE, nullptr);
}

}  // namespace

void ScopeThread(ULONG /*ulParam*/)
{
    VtxNameThread("vtx-scope");
    HAB habThread = WinInitialize(0);
    HMQ hmqThread = WinCreateMsgQueue(habThread, 0);
    HDC hdc = WinOpenWindowDC(pAppState->hwndClient);
    SIZEL sizlPage{0, 0};
    HPS hps = GpiCreatePS(hab, hdc, &sizlPage, PU_PELS | GPIA_ASSOC);
    DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, +25, 0);

    POINTL aptlNew[cCapturePoints];
    while (LoadShared(pAppState->fRunning)) {
        // A semaphore that is missing or closed, or a kill, ends the thread instead of spinning.
        if (DosWaitEventSem(pAppState->hevDisplay, SEM_INDEFINITE_WAIT) != NO_ERROR) {
            break;
        }
        ULONG cPosts = 0;
        DosResetEventSem(pAppState->hevDisplay, &cPosts);

        ULONG cNew;
        {
            std::lock_guard guard(mtxTrace);
            cNew = std::min<ULONG>(pAppState->cTracePoints, cCapturePoints);
            std::memcpy(aptlNew, pSampleStore->aptlTrace, cNew * sizeof(POINTL));
        }
        const LONG cxClient = LoadShared(pAppState->cxClient);
        const LONG cyClient = LoadShared(pAppState->cyClient);

        const RECTL rclScope = ScopeArea(cxClient, cyClient);
        DrawTrace(hps, rclScope, CLR_BLACK, pAppState->cPrevTracePoints, pSampleStore->aptlPrevTrace);
        DrawGrid(hps, cxClient, cyClient);
        DrawTrace(hps, rclScope, CLR_YELLOW, cNew, aptlNew);

        pAppState->cPrevTracePoints = cNew;
        std::memcpy(pSampleStore->aptlPrevTrace, aptlNew, cNew * sizeof(POINTL));

        if (LoadShared(pAppState->fRepaintFrame)) {
            WinInvalidateRect(pAppState->hwndClient, nullptr, FALSE);
        }
    }

    GpiAssociate(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    WinDestroyMsgQueue(hmqThread);
    WinTerminate(habThread);
    DosExit(EXIT_THREAD, 0);
}
