// AboutDlgProc and AboutAnimationThread: the About dialog and its moving picture. The dialog procedure runs on
// the window thread; the animation on a thread of its own while the dialog is open.
//
// The animation draws into the dialog's controls, so it must be over before they go. Closing the dialog
// clears the running flag, wakes the thread out of its sleep and waits for it: the thread then finishes its
// cycle at once (its sleeps return straight away) and ends. Only then is the dialog dismissed, so at most one
// animation thread ever runs and none draws into a destroyed control.
#include "ui/about/AboutBox.h"

#include "core/AppState.h"
#include "core/Report.h"
#include "core/Worker.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"

namespace {

constexpr ULONG msFrameStep = 160;

// Moves the black highlight from frame idFrom to frame idTo, then holds it there for one step.
void FrameStep(ULONG idFrom, ULONG idTo)
{
    const HWND hwndAbout = LoadShared(pAppState->hwndAbout);
    WinRemovePresParam(WinWindowFromID(hwndAbout, idFrom), PP_FOREGROUNDCOLOR);
    LONG lBlack = 0x000000;  // an RGB colour: its three bytes blue, green, red
    WinSetPresParam(WinWindowFromID(hwndAbout, idTo), PP_FOREGROUNDCOLOR, 3, &lBlack);
    DosSleep(msFrameStep);
}

void AboutAnimationThread(ULONG /*ulParam*/)
{
    VtxNameThread("vtx-about");
    HAB habThread = WinInitialize(0);
    HMQ hmqThread = WinCreateMsgQueue(habThread, 0);
    HWND hwndPicture = WinWindowFromID(LoadShared(pAppState->hwndAbout), idAboutPicture);
    HDC hdc = WinOpenWindowDC(hwndPicture);
    SIZEL sizlPage{0, 0};
    HPS hps = GpiCreatePS(habThread, hdc, &sizlPage, PU_PELS | GPIA_ASSOC);
    HBITMAP hbm1060 = GpiLoadBitmap(hps, NULLHANDLE, idAboutBitmap1, 0, 0);
    HBITMAP hbm1061 = GpiLoadBitmap(hps, NULLHANDLE, idAboutBitmap2, 0, 0);
    RECTL rclPicture{0, 0, 0, 0};
    WinQueryWindowRect(hwndPicture, &rclPicture);

    while (LoadShared(pAppState->fAboutRunning)) {
        WinDrawBitmap(hps, hbm1061, nullptr, &rclPicture, 0, 0, DBM_STRETCH);
        FrameStep(idAboutFrameInner, idAboutFrameOuter);
        FrameStep(idAboutFrameOuter, idAboutFrameOuter + 1);
        WinDrawBitmap(hps, hbm1060, nullptr, &rclPicture, 0, 0, DBM_STRETCH);
        FrameStep(idAboutFrameOuter + 1, idAboutFrameOuter + 2);
        FrameStep(idAboutFrameOuter + 2, idAboutFrameInner);
    }

    GpiDeleteBitmap(hbm1060);
    GpiDeleteBitmap(hbm1061);
    GpiAssociate(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);  // it holds the picture's surface, which would outlive the box
    WinDestroyMsgQueue(hmqThread);
    WinTerminate(habThread);
    DosExit(EXIT_THREAD, 0);
}

}  // namespace

void StopAboutAnimation()
{
    StoreShared(pAppState->fAboutRunning, BOOL(0));
    EndWorker(pAppState->tidAbout);
}

MRESULT AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        StopAboutAnimation();  // a second About box never runs a second animation
        StoreShared(pAppState->fAboutRunning, BOOL(1));
        StoreShared(pAppState->hwndAbout, hwnd);
        ulLastRc = DosCreateThread(&pAppState->tidAbout, AboutAnimationThread, 0, 0, 4096);
        if (ulLastRc != NO_ERROR) {
            pAppState->tidAbout = 0;
            ReportError(ulLastRc, 20, TRUE, TRUE);
        }
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == idAboutOk) {
            StopAboutAnimation();
            WinDismissDlg(hwnd, 1);
        }
        return nullptr;
    case WM_DESTROY: StopAboutAnimation(); return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
