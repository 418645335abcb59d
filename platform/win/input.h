// The keyboard and pointer as the window group's host widgets hand them on: key events become WM_CHAR (or
// WM_COMMAND through a frame's accelerator table), and the last place the pointer was seen is kept for
// tracking. Private to platform/win; window thread only.
#pragma once

#include "platform/win/win.h"

#include <QPoint>

class QKeyEvent;

namespace vtx::win {

// Posts WM_CHAR for the key event to hwnd. A widget of the group that takes the keyboard calls this from its
// key press and release handlers.
void PostCharMessage(HWND hwnd, const QKeyEvent& event);
// Watches the application's input once: accelerator keys of frames, the pointer's place. Idempotent.
void InstallInputFilter();
// The pointer's last known place, in the host's screen coordinates (top-left origin).
QPoint LastPointerPos();
// Where button 1 last went down, in the same coordinates: a drag's travel counts from there.
QPoint Button1DownPos();
// Where button 1 last came up.
QPoint Button1UpPos();
// The virtual key of a host key (a Qt::Key), and the host key of a virtual key; 0 for none. One table serves both.
USHORT VirtualKeyOf(int key);
int HostKeyOf(USHORT vk);
// WinDefWindowProc's WM_CHAR: on to the owner, else the parent.
MRESULT DefCharProc(HWND hwnd, MPARAM mp1, MPARAM mp2);

}  // namespace vtx::win
