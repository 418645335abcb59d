// The display window: class "VOLTRIX", the client of frame 1000. Window thread only.
#pragma once

#include "platform/types.h"

MRESULT DisplayWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
