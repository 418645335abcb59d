// The display window's popup menu and its commands: the three functions, the band display, the input source,
// About and Exit. Window thread only.
//
// A function switch sets the process priority, shows or hides the control panel, and restarts the device in
// the new mode; the generators play 10 points quieter than the volume setting, never below 0.
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/Flags.h"
#include "core/WindowData.h"
#include "dsp/Generators.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "ui/about/AboutBox.h"
#include "ui/display/DisplayInternal.h"
#include "ui/panel/ControlPanel.h"

namespace {

void SetItemAttr(HWND hwndMenu, USHORT usId, USHORT usMask, USHORT usValue)
{
    WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(usId, TRUE), MPFROM2SHORT(usMask, usValue));
}

// Checks or unchecks an input item, or disables it for good when the device has no such connector.
void SetInputItem(HWND hwndMenu, USHORT usId, USHORT cConnectors, BOOL fChecked)
{
    if (cConnectors == 0) {
        SetItemAttr(hwndMenu, usId, MIA_DISABLED, MIA_DISABLED);
    } else {
        SetItemAttr(hwndMenu, usId, MIA_CHECKED, fChecked ? MIA_CHECKED : 0);
    }
}

void HideControlPanel()
{
    WinSetWindowPos(pAppState->hwndCtlFrame, HWND_TOP, 0, 0, 0, 0, flSwpHide);
    StillStartButton(pAppState->hwndCtlClient);
    WinSetFocus(HWND_DESKTOP, pAppState->hwndFrame);
}

void Oscilloscope()
{
    if (LoadShared(pAppState->usFunction) == usFunctionScope) {
        return;
    }
    DosSetPriority(PRTYS_PROCESSTREE, PRTYC_TIMECRITICAL, +10, 0);
    HideControlPanel();
    StoreShared(pAppState->usFunction, usFunctionScope);
    StopAudio();
    SetVolume(pWindowData->usVolume);
    StartCapture();
    NameDisplayWindow(pAppState->hwndClient, usFunctionScope, 0);
}

void SineGenerator()
{
    if (LoadShared(pAppState->usFunction) != usFunctionSine) {
        DosSetPriority(PRTYS_PROCESSTREE, PRTYC_REGULAR, +10, 0);
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, TRUE));
        PlaceControlPanel();
        const USHORT usFrequency = static_cast<USHORT>(LoadShared(pWindowData->usFreqPos) * 100);
        StopAudio();
        StoreShared(pAppState->usCurBuffer, USHORT(0));
        StoreShared(pAppState->usFunction, usFunctionSine);
        ArmTraceMessage();
        GenerateSine(usFrequency);
        SetVolume(GeneratorVolume(pWindowData->usVolume));
        StartPlayback();
        NameDisplayWindow(pAppState->hwndClient, usFunctionSine, usFrequency);
    }
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, TRUE));
}

void WhiteNoise()
{
    if (LoadShared(pAppState->usFunction) == usFunctionNoise) {
        return;
    }
    DosSetPriority(PRTYS_PROCESSTREE, PRTYC_REGULAR, +10, 0);
    HideControlPanel();
    StopAudio();
    StoreShared(pAppState->usFunction, usFunctionNoise);
    ArmTraceMessage();
    SetVolume(GeneratorVolume(pWindowData->usVolume));
    RewindAudio();
    StartPlayback();
    NameDisplayWindow(pAppState->hwndClient, usFunctionNoise, 0);
}

void Equalizer()
{
    StoreShared(pWindowData->fEqualizer, ULONG(pWindowData->fEqualizer ? 0 : 1));
    StoreShared(pAppState->fRepaintFrame, BOOL(1));
    const USHORT usFunction = LoadShared(pAppState->usFunction);
    if (usFunction == usFunctionSine || usFunction == usFunctionNoise) {
        // No new trace is due in the generators: run both renderers once for the new layout.
        DosPostEventSem(pAppState->hevFft);
        DosPostEventSem(pAppState->hevDisplay);
    } else if (!LoadShared(pWindowData->fEqualizer)) {
        // The band renderer, which the traces no longer wake, runs once more to take back its readings.
        DosPostEventSem(pAppState->hevFft);
    }
}

}  // namespace

MRESULT DisplayContextMenu(HWND hwnd)
{
    POINTL ptlPointer{0, 0};
    WinQueryPointerPos(HWND_DESKTOP, &ptlPointer);
    WinPopupMenu(HWND_DESKTOP, hwnd, pAppState->hwndMenu, ptlPointer.x, ptlPointer.y, 0,
                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_KEYBOARD);
    return nullptr;
}

MRESULT DisplayInitMenu(HWND /*hwnd*/, MPARAM mp2)
{
    const HWND hwndMenu = HWNDFROMMP(mp2);
    BOOL fMicrophone = pAppState->fHasAudio && pWindowData->fMicrophone;
    if (pAppState->fHasAudio) {
        // The marks show the input that records, which need not be the stored choice: start-up leaves an
        // unplugged port alone, and the person may switch ports in the system's mixer. When the device cannot
        // tell, the stored choice keeps its mark.
        const ULONG ulInUse = QueryInputInUse();
        if (ulInUse == MCI_MICROPHONE_CONNECTOR || ulInUse == MCI_LINE_IN_CONNECTOR) {
            fMicrophone = ulInUse == MCI_MICROPHONE_CONNECTOR;
        }
    }
    SetInputItem(hwndMenu, idMicrophone, pAppState->usMicConnectors, fMicrophone);
    SetInputItem(hwndMenu, idLineIn, pAppState->usLineInConnectors, !fMicrophone);
    SetItemAttr(hwndMenu, idEqualizer, MIA_CHECKED, LoadShared(pWindowData->fEqualizer) ? MIA_CHECKED : 0);
    return nullptr;
}

MRESULT DisplayCommand(HWND hwnd, USHORT usCommand)
{
    switch (usCommand) {
    case idAbout:
        WinDlgBox(HWND_DESKTOP, hwnd, AboutDlgProc, NULLHANDLE, idAboutDialog, nullptr);
        return MRFROMLONG(TRUE);
    case idExit:
        SaveWindowData();
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return MRFROMLONG(TRUE);
    case idLineIn: SelectInput(FALSE); break;
    case idMicrophone: SelectInput(TRUE); break;
    case idEqualizer: Equalizer(); break;
    case idOscilloscope: Oscilloscope(); break;
    case idSineGenerator: SineGenerator(); break;
    case idWhiteNoise: WhiteNoise(); break;
    default: break;
    }
    return nullptr;
}
