// The About box: dialog 1100 with its animation thread. Window thread; the animation runs on its own thread.
#pragma once

#include "platform/types.h"

MRESULT AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Ends a running animation thread and waits for it: the dialog's controls and the shared blocks outlive it.
void StopAboutAnimation();
