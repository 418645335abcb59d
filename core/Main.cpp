// The main routine and ShutdownApplication: the program from WinInitialize to DosExit. Window thread.
//
// Start-up creates the shared state, both window classes and frames, opens the audio device and places the
// display frame from the saved settings; shutdown releases everything in a fixed order. Every worker that
// uses the shared blocks has ended before they are freed.
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/Application.h"
#include "core/Report.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/prf/prf.h"
#include "platform/win/win.h"
#include "ui/about/AboutBox.h"
#include "ui/display/DisplayWindow.h"
#include "ui/panel/ControlPanel.h"

namespace {

[[noreturn]] void EndProcess()
{
    DosExit(EXIT_PROCESS, 1);
}

[[noreturn]] void EndAfterWindowFailure()
{
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    EndProcess();
}

void StartAudio()
{
    if (QueryDefaultWaveDevice()) {
        OpenWaveDevice(pAppState->hwndClient);
    }
    if (pAppState->fDeviceOpen) {
        QueryDeviceCaps();
        EnableConnectors();
        SetWaveFormat();
        if (pAppState->fCanRecord) {
            StartCapture();
        }
    }
}

// The display frame at the saved place and size, its sizing border 2 pels wide.
void PlaceDisplayFrame()
{
    POINTL ptlBorder{0, 0};
    WinSendMsg(pAppState->hwndFrame, WM_QUERYBORDERSIZE, MPFROMP(&ptlBorder), nullptr);
    const SWP& swp = pWindowData->swp;
    WinSetWindowPos(pAppState->hwndFrame, HWND_TOP, swp.x - ptlBorder.x + 2, swp.y - ptlBorder.y + 2,
                    swp.cx + 2 * ptlBorder.x - 4, swp.cy + 2 * ptlBorder.y - 4, swp.fl);
    WinSendMsg(pAppState->hwndFrame, WM_SETBORDERSIZE, MPFROMSHORT(2), MPFROMSHORT(2));
}

// Ends a worker thread and waits for it, so that nothing runs on the shared blocks once they are freed.
void EndWorker(TID tid)
{
    if (tid != 0) {
        DosKillThread(tid);
        DosWaitThread(&tid, DCWW_WAIT);
    }
}

void ShutdownApplication()
{
    // A sweep drives the device: it ends before the device is closed.
    StopSweep();
    if (pAppState->fDeviceOpen) {
        StopAudio();
        CloseWaveDevice();
    }
    WinDestroyWindow(pAppState->hwndMenu);
    GpiDeleteBitmap(pAppState->hbmBandLabels);
    GpiDeleteBitmap(pAppState->hbmBar);
    GpiDeleteBitmap(pAppState->hbmBarHigh);
    GpiAssociate(hpsWindow, NULLHANDLE);
    GpiDestroyPS(hpsWindow);
    GpiAssociate(hpsMemory, NULLHANDLE);
    DevCloseDC(hdcMemory);
    StoreShared(pAppState->fRunning, BOOL(0));
    DosSleep(250);
    PrfCloseProfile(pAppState->hini);
    DosCloseEventSem(pAppState->hevDisplay);
    DosCloseEventSem(pAppState->hevFft);
    EndWorker(pAppState->tidSpectrum);
    EndWorker(pAppState->tidScope);
    StopAboutAnimation();
}

}  // namespace

int main()
{
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    if (hmq == NULLHANDLE) {
        WinTerminate(hab);
        EndProcess();
    }

    if (!InitApplication()) {
        FreeSharedBlocks();
        EndAfterWindowFailure();
    }

    if (!WinRegisterClass(hab, "VOLTRIX", DisplayWindowProc, CS_MOVENOTIFY | CS_SIZEREDRAW, 0) ||
        !WinRegisterClass(hab, "VTXSECOND", ControlWindowProc, CS_SIZEREDRAW, 0)) {
        ReportError(0, 3, TRUE, TRUE);
        EndAfterWindowFailure();
    }

    // The display window's creation stores its client handle itself, before its renderers start.
    ULONG flFrame = flDisplayFrame;
    HWND hwndClient = NULLHANDLE;
    pAppState->hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrame, "VOLTRIX", "", 0, NULLHANDLE, 1000, &hwndClient);
    if (pAppState->hwndFrame == NULLHANDLE) {
        ReportError(0, 4, TRUE, TRUE);
        EndAfterWindowFailure();
    }

    StartAudio();

    ULONG flControl = flControlFrame;
    pAppState->hwndCtlFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flControl, "VTXSECOND", "", 0, NULLHANDLE, 1001,
                                                 &pAppState->hwndCtlClient);
    if (pAppState->hwndCtlFrame == NULLHANDLE) {
        ReportError(0, 4, TRUE, TRUE);
        WinDestroyWindow(pAppState->hwndFrame);
        EndAfterWindowFailure();
    }

    PlaceDisplayFrame();
    WinSetWindowPos(pAppState->hwndCtlFrame, HWND_TOP, 0, 0, 0, 0, flSwpHide);
    WinSetFocus(HWND_DESKTOP, pAppState->hwndFrame);

    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
    }

    ShutdownApplication();
    WinDestroyWindow(pAppState->hwndCtlFrame);
    WinDestroyWindow(pAppState->hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    FreeSharedBlocks();
    EndProcess();
}
