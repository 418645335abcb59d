// What tests may read of a window's picture without Qt types: the pels of its surface and how often the host
// has copied the surface to the screen. Any thread.
#pragma once

#include "platform/types.h"

namespace vtx::win {

// The colour 0x00RRGGBB of pel (x, y) of the window's surface, counted from its bottom left.
bool ReadSurfacePel(HWND hwnd, LONG x, LONG y, ULONG* pRgb);
// The number of times the host has painted the window from its surface.
ULONG ScreenUpdates(HWND hwnd);

}  // namespace vtx::win
