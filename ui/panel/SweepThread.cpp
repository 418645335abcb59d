// SweepThread: raises the sine frequency step by step up to just above 20 kHz. Runs on its own thread, started
// by the Start button and ended by Stop or by reaching the top.
//
// Stop kills the thread cooperatively and does not wait for it: its delay returns at once with an error, and
// the loop leaves before another step begins. A step that Stop finds under way still restarts the tone (its
// sends to the window thread that had not begun are dropped, an error box already open is waited for). The
// controls are moved by sent messages, carried out on the window thread. The thread's last word is a posted
// WM_SWEEPENDED with the frequency of its last step: the panel then shows that frequency and collects the thread.
#include "ui/panel/ControlPanel.h"

#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "ui/panel/PanelInternal.h"

#include <cstdio>
#include <cstdlib>

void SweepThread(ULONG /*ulParam*/)
{
    VtxNameThread("vtx-sweep");
    HAB habThread = WinInitialize(0);
    HMQ hmqThread = WinCreateMsgQueue(habThread, 0);
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
    StoreShared(pAppState->fSweeping, BOOL(1));

    char szFreq[16];
    GetManualFreq(szFreq);
    USHORT usFrequency = static_cast<USHORT>(std::atoi(szFreq));
    if (usFrequency == 0) {
        usFrequency = 1;
    }

    const HWND hwndPanel = pAppState->hwndCtlClient;
    BOOL fStepTaken = FALSE;
    while (LoadShared(pWindowData->usFreqPos) <= 200) {
        if (DosSleep(LoadShared(pWindowData->usSweepDelay) * 10u) != NO_ERROR) {
            break;  // Stop: no further step
        }
        usFrequency = static_cast<USHORT>(usFrequency + LoadShared(pWindowData->usSweepStep));
        fStepTaken = TRUE;
        std::snprintf(szFreq, sizeof szFreq, "%d", usFrequency);
        SetSweptFrequency(static_cast<USHORT>(usFrequency / 100), szFreq);
        WinSendMsg(WinWindowFromID(hwndPanel, idFrequencySlider), SLM_SETSLIDERINFO,
                   MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMSHORT(usFrequency / 100));
        WinSetWindowText(WinWindowFromID(hwndPanel, idManualFreq), szFreq);
        if (WinIsWindowShowing(hwndPanel)) {
            RestartTone(usFrequency);
        }
    }

    StillStartButton(hwndPanel);
    StoreShared(pAppState->fSweeping, BOOL(0));
    WinPostMsg(hwndPanel, WM_SWEEPENDED, MPFROMSHORT(usFrequency), MPFROMLONG(fStepTaken));
    WinDestroyMsgQueue(hmqThread);
    WinTerminate(habThread);
    DosExit(EXIT_THREAD, 0);
}
