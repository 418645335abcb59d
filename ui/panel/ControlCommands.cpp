// The control panel's notifications and commands, and RestartTone. Window thread; RestartTone also runs on
// the sweep thread.
//
// While a sweep runs (fSweeping), the frequency slider and the entry field only follow the sweep's values:
// the sweep restarts the tone itself, so the tone never restarts twice for one step.
#include "ui/panel/ControlPanel.h"

#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/WindowData.h"
#include "dsp/Generators.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "ui/panel/PanelInternal.h"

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

void VolumeChanged(HWND hwnd)
{
    pWindowData->usVolume = ArmPosition(hwnd, idVolumeSlider);
    UpdateReadout(hwnd, idVolumeReadout, "%d %%", pWindowData->usVolume);
    ULONG ulLevel = pWindowData->usVolume;
    if (LoadShared(pAppState->usFunction) == 1) {
        ulLevel = ulLevel > 10 ? ulLevel - 10 : 0;
    }
    SetVolume(ulLevel);
}

void FrequencyChanged(HWND hwnd)
{
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, TRUE));
    // A running sweep stores the position too: it is read back only through the value stored here.
    const USHORT usFreqPos = ArmPosition(hwnd, idFrequencySlider);
    StoreShared(pWindowData->usFreqPos, usFreqPos);
    const USHORT usFrequency = static_cast<USHORT>(usFreqPos * 100);
    UpdateReadout(hwnd, idFrequencyReadout, "%d Hz", usFrequency);
    if (PanelShowing() && !LoadShared(pAppState->fSweeping)) {
        RestartTone(usFrequency);
    }
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, TRUE));
}

void ManualFrequencyChanged(HWND hwnd)
{
    if (LoadShared(pAppState->fSweeping)) {
        return;
    }
    char szText[6];
    WinQueryWindowText(WinWindowFromID(hwnd, idManualFreq), sizeof szText, szText);
    SetManualFreq(szText);
    const int v = std::atoi(szText);
    if (v < 2 || v > 20000) {
        return;
    }
    const USHORT usFreqPos = static_cast<USHORT>(v / 100);
    StoreShared(pWindowData->usFreqPos, usFreqPos);
    WinSendDlgItemMsg(hwnd, idFrequencySlider, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
                      MPFROMSHORT(usFreqPos));
    UpdateReadout(hwnd, idFrequencyReadout, "%d Hz", static_cast<USHORT>(v));
    if (PanelShowing()) {
        RestartTone(static_cast<USHORT>(v));
    }
}

void StartSweep(HWND hwnd)
{
    WinSendDlgItemMsg(hwnd, idStartButton, GBM_ANIMATE, MPFROMLONG(TRUE), MPFROMLONG(TRUE));
    // One sweep at a time: Start during a sweep leaves the running one alone.
    if (LoadShared(pAppState->fSweeping)) {
        return;
    }
    StopSweep();  // collects a sweep that ended by itself
    StoreShared(pAppState->fSweeping, BOOL(1));
    if (DosCreateThread(&pAppState->tidSweep, SweepThread, 0, 0, 16384) != NO_ERROR) {
        pAppState->tidSweep = 0;
        StoreShared(pAppState->fSweeping, BOOL(0));
    }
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

void RestartTone(USHORT usFrequency)
{
    StopAudio();
    StoreShared(pAppState->usCurBuffer, USHORT(LoadShared(pAppState->usCurBuffer) == 0 ? 1 : 0));
    GenerateSine(usFrequency);
    RewindAudio();
    ArmTraceMessage();
    StartPlayback();
}

void StopSweep()
{
    TID tid = pAppState->tidSweep;
    if (tid != 0) {
        DosKillThread(tid);
        DosWaitThread(&tid, DCWW_WAIT);
        pAppState->tidSweep = 0;
    }
    StoreShared(pAppState->fSweeping, BOOL(0));
}

MRESULT PanelControl(HWND hwnd, USHORT usId, USHORT usCode)
{
    if (usCode == SLN_CHANGE) {
        switch (usId) {
        case idVolumeSlider:
            VolumeChanged(hwnd);
            break;
        case idFrequencySlider:
            FrequencyChanged(hwnd);
            break;
        case idDelaySlider:
            StoreShared(pWindowData->usSweepDelay, ArmPosition(hwnd, idDelaySlider));
            UpdateReadout(hwnd, idDelayReadout, "%d ms", pWindowData->usSweepDelay * 10);
            break;
        case idStepSlider:
            StoreShared(pWindowData->usSweepStep, ArmPosition(hwnd, idStepSlider));
            UpdateReadout(hwnd, idStepReadout, "%d Hz", pWindowData->usSweepStep);
            break;
        default:
            break;
        }
    } else if (usCode == EN_CHANGE && usId == idManualFreq) {
        ManualFrequencyChanged(hwnd);
    } else if (usCode == GBN_BUTTONUP && usId == idStartButton) {
        StartSweep(hwnd);
    } else if (usCode == GBN_BUTTONUP && usId == idStopButton) {
        StopSweep();
        StillStartButton(hwnd);
    }
    return nullptr;
}

MRESULT PanelCommand(HWND hwnd, USHORT usCommand)
{
    switch (usCommand) {
    case idPanelExit:
        SaveWindowData();
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return MRFROMLONG(TRUE);
    case idPanelOscilloscope:
        return Forward(idOscilloscope);
    case idPanelSineGenerator:
        return Forward(idSineGenerator);
    case idPanelEqualizer:
        return Forward(idEqualizer);
    case idPanelWhiteNoise:
        return Forward(idWhiteNoise);
    default:
        return nullptr;
    }
}
