// StartApplication, ShutdownApplication and EndApplication: the window and device half of the program's
// start-up, the shutdown in its fixed order, and everything after the message loop. Window thread only.
//
// Every worker that uses the shared blocks has ended when ShutdownApplication returns, so the blocks can be
// freed at once after it.
#include "app/Startup.h"

#include "app/Application.h"
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/Flags.h"
#include "core/Report.h"
#include "core/WindowData.h"
#include "core/Worker.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/prf/prf.h"
#include "resources/ResourceIds.h"
#include "ui/about/AboutBox.h"
#include "ui/panel/ControlPanel.h"

namespace {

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

}  // namespace

BOOL StartApplication(PFNWP pfnDisplayProc)
{
    if (!WinRegisterClass(hab, "VOLTRIX", pfnDisplayProc, CS_MOVENOTIFY | CS_SIZEREDRAW, 0) ||
        !WinRegisterClass(hab, "VTXSECOND", ControlWindowProc, CS_SIZEREDRAW, 0)) {
        ReportError(0, 3, TRUE, TRUE);
        return FALSE;
    }

    // The display window's creation stores its client handle itself, before its renderers start.
    ULONG flFrame = flDisplayFrame;
    HWND hwndClient = NULLHANDLE;
    pAppState->hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrame, "VOLTRIX", "", 0, NULLHANDLE,
                                              idDisplayResources, &hwndClient);
    if (pAppState->hwndFrame == NULLHANDLE) {
        ReportError(0, 4, TRUE, TRUE);
        return FALSE;
    }

    StartAudio();

    ULONG flControl = flControlFrame;
    pAppState->hwndCtlFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flControl, "VTXSECOND", "", 0, NULLHANDLE,
                                                 idPanelResources, &pAppState->hwndCtlClient);
    if (pAppState->hwndCtlFrame == NULLHANDLE) {
        ReportError(0, 4, TRUE, TRUE);
        WinDestroyWindow(pAppState->hwndFrame);
        return FALSE;
    }

    PlaceDisplayFrame();
    WinSetWindowPos(pAppState->hwndCtlFrame, HWND_TOP, 0, 0, 0, 0, flSwpHide);
    WinSetFocus(HWND_DESKTOP, pAppState->hwndFrame);
    return TRUE;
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

void EndApplication()
{
    ShutdownApplication();
    WinDestroyWindow(pAppState->hwndCtlFrame);
    WinDestroyWindow(pAppState->hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    FreeSharedBlocks();
}
