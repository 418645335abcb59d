// The control panel's notifications and commands, the sweep's steps, and RestartTone. Window thread only: the
// device is driven from here alone, so a sweep step and a function switch never interleave.
//
// While a sweep owns the tone, the frequency slider and the entry field only follow the sweep's values: the
// step restarts the tone itself, so the tone never restarts twice for one step. The sweep owns the tone while it
// runs (fSweeping) and, after Stop, until its thread has said it is done (tidSweep still set): a Stop pressed in
// an error box of a step's tone restart comes before the rest of that step.
//
// Stop never waits for the sweep thread: that thread may itself be waiting for this one (a step under way). The
// thread's last act is a posted WM_SWEEPENDED; only then is it collected.
#include "ui/panel/ControlPanel.h"

#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/WindowData.h"
#include "core/Worker.h"
#include "dsp/Generators.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "ui/panel/PanelInternal.h"

#include <cstdio>
#include <cstdlib>

namespace {

USHORT ArmPosition(HWND hwnd, ULONG id)
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, SLM_QUERYSLIDERINFO,
                                          MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), nullptr));
}

BOOL PanelShowing()
{
    return WinIsWindowShowing(pAppState->hwndCtlClient);
}

BOOL SweepOwnsTone()
{
    return LoadShared(pAppState->fSweeping) || pAppState->tidSweep != 0;
}

void VolumeChanged(HWND hwnd)
{
    pWindowData->usVolume = ArmPosition(hwnd, idVolumeSlider);
    UpdateReadout(hwnd, idVolumeReadout, "%d %%", pWindowData->usVolume);
    const ULONG ulVolume = pWindowData->usVolume;
    SetVolume(LoadShared(pAppState->usFunction) == usFunctionSine ? GeneratorVolume(ulVolume) : ulVolume);
}

void FrequencyChanged(HWND hwnd)
{
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, TRUE));
    // A running sweep stores the position too: it is read back only through the value stored here.
    const USHORT usFreqPos = ArmPosition(hwnd, idFrequencySlider);
    StoreShared(pWindowData->usFreqPos, usFreqPos);
    const USHORT usFrequency = static_cast<USHORT>(usFreqPos * 100);
    UpdateReadout(hwnd, idFrequencyReadout, "%d Hz", usFrequency);
    if (PanelShowing() && !SweepOwnsTone()) {
        RestartTone(usFrequency);
    }
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, TRUE));
}

void ManualFrequencyChanged(HWND hwnd)
{
    if (SweepOwnsTone()) {
        return;
    }
    char szText[6];
    WinQueryWindowText(WinWindowFromID(hwnd, idManualFreq), sizeof szText, szText);
    SetManualFreq(szText);
    const int v = std::atoi(szText);
    if (v < iMinManualFreq || v > iMaxManualFreq) {
        return;
    }
    const USHORT usFreqPos = static_cast<USHORT>(v / 100);
    StoreShared(pWindowData->usFreqPos, usFreqPos);
    WinSendDlgItemMsg(hwnd, idFrequencySlider, SLM_SETSLIDERINFO,
                      MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMSHORT(usFreqPos));
    UpdateReadout(hwnd, idFrequencyReadout, "%d Hz", static_cast<USHORT>(v));
    if (PanelShowing()) {
        RestartTone(static_cast<USHORT>(v));
    }
}

void StartSweep(HWND hwnd)
{
    // One sweep at a time: Start during a sweep leaves the running one alone (and shows it running again, after
    // a function switch stilled the button); Start while a stopped sweep still ends its step does nothing.
    if (pAppState->tidSweep != 0 && !LoadShared(pAppState->fSweeping)) {
        return;
    }
    WinSendDlgItemMsg(hwnd, idStartButton, GBM_ANIMATE, MPFROMLONG(TRUE), MPFROMLONG(TRUE));
    if (LoadShared(pAppState->fSweeping)) {
        return;
    }
    StoreShared(pAppState->fSweeping, BOOL(1));
    if (DosCreateThread(&pAppState->tidSweep, SweepThread, 0, 0, 16384) != NO_ERROR) {
        pAppState->tidSweep = 0;
        StoreShared(pAppState->fSweeping, BOOL(0));
    }
}

// Stop: no step begins afterwards, and the tone last started keeps playing. The thread is told, not waited for.
void EndSweep(HWND hwnd)
{
    if (pAppState->tidSweep != 0) {
        DosKillThread(pAppState->tidSweep);
    }
    StoreShared(pAppState->fSweeping, BOOL(0));
    StillStartButton(hwnd);
}

// One step of the sweep, unless Stop came first (the step may have been sent before the thread saw the Stop): the
// frequency stored, the slider (which stores the position and shows it, but restarts
// nothing while the sweep owns the tone) and the entry field moved, and the tone restarted while the sine
// generator plays and the panel shows. A hidden panel's sweep moves the controls and changes no sound.
BOOL SweepStep(HWND hwnd, USHORT usFrequency)
{
    if (!LoadShared(pAppState->fSweeping)) {
        return FALSE;
    }
    char szFreq[16];
    std::snprintf(szFreq, sizeof szFreq, "%d", usFrequency);
    const USHORT usFreqPos = static_cast<USHORT>(usFrequency / 100);
    SetSweptFrequency(usFreqPos, szFreq);
    WinSendDlgItemMsg(hwnd, idFrequencySlider, SLM_SETSLIDERINFO,
                      MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMSHORT(usFreqPos));
    WinSetWindowText(WinWindowFromID(hwnd, idManualFreq), szFreq);
    if (PanelShowing() && LoadShared(pAppState->usFunction) == usFunctionSine) {
        RestartTone(usFrequency);
    }
    return TRUE;
}

// The sweep thread has left its loop and touches no window and no device any more; what is left of it needs
// nothing from this thread, so collecting it waits only for its last few calls.
void SweepEnded()
{
    TID tid = pAppState->tidSweep;
    if (tid == 0) {
        return;  // collected at shutdown already
    }
    DosWaitThread(&tid, DCWW_WAIT);
    pAppState->tidSweep = 0;
    StoreShared(pAppState->fSweeping, BOOL(0));
}

MRESULT Forward(USHORT usDisplayCommand)
{
    WinPostMsg(pAppState->hwndClient, WM_COMMAND, MPFROMSHORT(usDisplayCommand), MPFROMSHORT(CMDSRC_MENU));
    return MRFROMLONG(TRUE);
}

}  // namespace

void StillStartButton(HWND hwndPanel)
{
    WinSendDlgItemMsg(hwndPanel, idStartButton, GBM_ANIMATE, MPFROMLONG(FALSE), MPFROMLONG(TRUE));
}

ULONG GeneratorVolume(ULONG ulVolume)
{
    return ulVolume > 10 ? ulVolume - 10 : 0;
}

void NameDisplayWindow(HWND hwndDisplay, USHORT usFunction, USHORT usFrequency)
{
    char szName[64];
    switch (usFunction) {
    case usFunctionSine: std::snprintf(szName, sizeof szName, "Voltrix: Sine Generator %u Hz", usFrequency); break;
    case usFunctionNoise: std::snprintf(szName, sizeof szName, "Voltrix: White Noise"); break;
    default: std::snprintf(szName, sizeof szName, "Voltrix: Oscilloscope"); break;
    }
    WinSetWindowText(hwndDisplay, szName);
}

void RestartTone(USHORT usFrequency)
{
    StopAudio();
    StoreShared(pAppState->usCurBuffer, USHORT(LoadShared(pAppState->usCurBuffer) == 0 ? 1 : 0));
    GenerateSine(usFrequency);
    RewindAudio();
    ArmTraceMessage();
    StartPlayback();
    // Once the tone is on its way.
    NameDisplayWindow(pAppState->hwndClient, usFunctionSine, usFrequency);
}

void StopSweep()
{
    EndWorker(pAppState->tidSweep);
    StoreShared(pAppState->fSweeping, BOOL(0));
}

MRESULT PanelControl(HWND hwnd, USHORT usId, USHORT usCode)
{
    if (usCode == SLN_CHANGE) {
        switch (usId) {
        case idVolumeSlider: VolumeChanged(hwnd); break;
        case idFrequencySlider: FrequencyChanged(hwnd); break;
        case idDelaySlider:
            StoreShared(pWindowData->usSweepDelay, ArmPosition(hwnd, idDelaySlider));
            UpdateReadout(hwnd, idDelayReadout, "%d ms", pWindowData->usSweepDelay * 10);
            break;
        case idStepSlider:
            StoreShared(pWindowData->usSweepStep, ArmPosition(hwnd, idStepSlider));
            UpdateReadout(hwnd, idStepReadout, "%d Hz", pWindowData->usSweepStep);
            break;
        default: break;
        }
    } else if (usCode == EN_CHANGE && usId == idManualFreq) {
        ManualFrequencyChanged(hwnd);
    } else if (usCode == GBN_BUTTONUP && usId == idStartButton) {
        StartSweep(hwnd);
    } else if (usCode == GBN_BUTTONUP && usId == idStopButton) {
        EndSweep(hwnd);
    }
    return nullptr;
}

MRESULT PanelSweepStep(HWND hwnd, USHORT usFrequency)
{
    return MRFROMLONG(SweepStep(hwnd, usFrequency));
}

MRESULT PanelSweepEnded(HWND /*hwnd*/)
{
    SweepEnded();
    return nullptr;
}

MRESULT PanelCommand(HWND hwnd, USHORT usCommand)
{
    switch (usCommand) {
    case idPanelExit:
        SaveWindowData();
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return MRFROMLONG(TRUE);
    case idPanelOscilloscope: return Forward(idOscilloscope);
    case idPanelSineGenerator: return Forward(idSineGenerator);
    case idPanelEqualizer: return Forward(idEqualizer);
    case idPanelWhiteNoise: return Forward(idWhiteNoise);
    case idPanelAbout: return Forward(idAbout);
    case idPanelLineIn: return Forward(idLineIn);
    case idPanelMicrophone: return Forward(idMicrophone);
    default: return nullptr;
    }
}
