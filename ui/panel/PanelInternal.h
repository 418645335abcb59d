// What the control panel's files share: the control ids and the read-out update. Window thread.
#pragma once

#include "platform/types.h"
#include "platform/win/win.h"

inline constexpr ULONG idVolumeTitle = 1063;
inline constexpr ULONG idFrequencyTitle = 1064;
inline constexpr ULONG idVolumeSlider = 1009;
inline constexpr ULONG idFrequencySlider = 1020;
inline constexpr ULONG idVolumeReadout = 1022;
inline constexpr ULONG idFrequencyReadout = 1021;
inline constexpr ULONG idManualLabel = 1062;
inline constexpr ULONG idManualFreq = 1029;
inline constexpr ULONG idDelaySlider = 1032;
inline constexpr ULONG idDelayReadout = 1071;
inline constexpr ULONG idStepSlider = 1035;
inline constexpr ULONG idStepReadout = 1070;
inline constexpr ULONG idStartButton = 1033;
inline constexpr ULONG idStopButton = 1034;

// The frequencies a typed tone may have, in Hz; a sweep starts within them too.
inline constexpr int iMinManualFreq = 2;
inline constexpr int iMaxManualFreq = 20000;

// Posted by the sweep thread to the panel as its last act.
inline constexpr ULONG WM_SWEEPENDED = WM_USER + 1;
// Sent by the sweep thread for each step, mp1 the step's frequency in Hz: the panel stores it, moves the
// frequency slider and the entry field to it and restarts the tone. The result is TRUE once the step is done.
inline constexpr ULONG WM_SWEEPSTEP = WM_USER + 2;

// Formats lValue with pszFormat into AppState.szLabel and gives it to the read-out as its text.
void UpdateReadout(HWND hwndPanel, ULONG idReadout, PCSZ pszFormat, LONG lValue);

// Creation, layout and painting of the panel.
MRESULT PanelCreate(HWND hwnd);
MRESULT PanelSize(HWND hwnd);
MRESULT PanelPaint(HWND hwnd);

// Notifications of the controls and the panel's commands.
MRESULT PanelControl(HWND hwnd, USHORT usId, USHORT usCode);
MRESULT PanelCommand(HWND hwnd, USHORT usCommand);
MRESULT PanelSweepStep(HWND hwnd, USHORT usFrequency);
MRESULT PanelSweepEnded(HWND hwnd);
