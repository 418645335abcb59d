// The control panel: class "VTXSECOND", the client of frame 1001, with the sine generator's controls, and the
// frequency sweep. The window procedure runs on the window thread; the sweep on a thread of its own.
#pragma once

#include "platform/types.h"

MRESULT ControlWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Gives the keyboard to the panel's first control, the volume slider, or with fLast to its last, the Stop button;
// FALSE, the keys staying where they are, while the panel is not showing.
BOOL PanelTakeKeys(BOOL fLast);

// Plays a new tone of usFrequency Hz: stop, switch sine buffer, generate, rewind, re-arm the trace, play.
// Called by the frequency slider, the entry field and the sweep.
void RestartTone(USHORT usFrequency);

// Names the display window by what the program does, for a screen reader ("Voltrix: Oscilloscope", "Voltrix: Sine
// Generator 1000 Hz", "Voltrix: White Noise"): its text, which nothing draws, as its frame has no title bar.
void NameDisplayWindow(HWND hwndDisplay, USHORT usFunction, USHORT usFrequency);

// The level the generators play at: 10 points below the volume setting, never below 0.
ULONG GeneratorVolume(ULONG ulVolume);

// Shutdown's end of a sweep: ends a running sweep and waits for its thread, so that it neither drives the device
// once it is closed nor runs on the blocks once they are freed. Only after the window thread's loop has ended:
// no box of the sweep can be open then, and the thread's sends are dropped, so the wait is short.
void StopSweep();

void SweepThread(ULONG ulParam);

// Stops the Start button's animation, leaving it on its first frame: a sweep ended, or the panel hidden.
void StillStartButton(HWND hwndPanel);
