// What tests may read of a window's picture without Qt types: the pels of its surface and how often the host
// has copied the surface to the screen. Any thread.
#pragma once

#include "platform/types.h"

namespace vtx::win {

// The colour 0x00RRGGBB of pel (x, y) of the window's surface, counted from its bottom left.
bool ReadSurfacePel(HWND hwnd, LONG x, LONG y, ULONG* pRgb);
// The number of times the host has painted the window from its surface.
ULONG ScreenUpdates(HWND hwnd);

// Input as a user gives it, through the host's own delivery (focus, mouse grabs, open popups). Any thread: the
// input is given on the window thread, inside whatever loop it runs; TRUE once it was delivered.
// A key pressed and released in the window with the focus: vk a VK_ value or 0, ch a character or 0, fs any of
// KC_SHIFT, KC_CTRL, KC_ALT held meanwhile.
bool ProbeKey(USHORT vk, USHORT ch, USHORT fs);
enum class ProbeMouseAction { Move, Button1Down, Button1Up, Button2Down, Button2Up };
// The pointer's action at (x, y) of the screen, in pels from its bottom left.
bool ProbeMouse(ProbeMouseAction action, LONG x, LONG y);

}  // namespace vtx::win
