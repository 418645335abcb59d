// SweepThread: raises the sine frequency step by step up to just above 20 kHz. Runs on its own thread, started
// by the Start button and ended by Stop or by reaching the top.
//
// The thread only keeps the time and the frequency. Each step is one message sent to the panel, which moves the
// controls and restarts the tone on the window thread: the device is driven from one thread only, so a step can
// never interleave with a function switch (F5 during a step would otherwise leave the sweep's tone playing in
// the oscilloscope). Stop kills the thread cooperatively and does not wait for it: its delay returns at once
// with an error, and a step whose send the window thread had not begun is dropped whole; one under way (an
// error box of its tone restart open, say) is finished and waited for. The thread's last word is a posted
// WM_SWEEPENDED, on which the panel collects it.
#include "ui/panel/ControlPanel.h"

#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "ui/panel/PanelInternal.h"

#include <cstdlib>

void SweepThread(ULONG /*ulParam*/)
{
    VtxNameThread("vtx-sweep");
    HAB habThread = WinInitialize(0);
    HMQ hmqThread = WinCreateMsgQueue(habThread, 0);
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
    StoreShared(pAppState->fSweeping, BOOL(1));

    // The start is the typed frequency within the bounds a typed tone has (at most 20000 Hz: a text past them
    // would otherwise sweep from an inaudible or aliased tone); no number at all starts from 1 Hz.
    char szFreq[16];
    GetManualFreq(szFreq);
    const int iStart = std::atoi(szFreq);
    USHORT usFrequency = static_cast<USHORT>(iStart > iMaxManualFreq ? iMaxManualFreq : iStart < 1 ? 1 : iStart);

    // At least one 10 ms tick between steps, so that a delay of 0 never restarts the device in a tight loop; a
    // step of 0 plays its tone once and then leaves it playing until Stop.
    const HWND hwndPanel = pAppState->hwndCtlClient;
    BOOL fStepTaken = FALSE;
    while (LoadShared(pWindowData->usFreqPos) <= 200) {
        const ULONG ulTicks = LoadShared(pWindowData->usSweepDelay);
        if (DosSleep((ulTicks > 0 ? ulTicks : 1) * 10u) != NO_ERROR) {
            break;  // Stop: no further step
        }
        const USHORT usStep = LoadShared(pWindowData->usSweepStep);
        if (usStep == 0 && fStepTaken) {
            continue;
        }
        usFrequency = static_cast<USHORT>(usFrequency + usStep);
        if (WinSendMsg(hwndPanel, WM_SWEEPSTEP, MPFROMSHORT(usFrequency), nullptr) == nullptr) {
            break;  // Stop dropped the step before the panel began it
        }
        fStepTaken = TRUE;
    }

    StillStartButton(hwndPanel);
    StoreShared(pAppState->fSweeping, BOOL(0));
    WinPostMsg(hwndPanel, WM_SWEEPENDED, nullptr, nullptr);
    WinDestroyMsgQueue(hmqThread);
    WinTerminate(habThread);
    DosExit(EXIT_THREAD, 0);
}
