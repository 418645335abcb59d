// What the display window's three files share: creation, layout and painting (DisplayWindow.cpp), the popup
// menu and commands (DisplayCommands.cpp), and the device's notifications (DisplayNotify.cpp). Window thread.
#pragma once

#include "platform/types.h"

// Puts the control panel 5 pels right of the display frame, bottoms level, and gives the focus back to the
// display window.
void PlaceControlPanel();

MRESULT DisplayContextMenu(HWND hwnd);
MRESULT DisplayInitMenu(HWND hwnd, MPARAM mp2);
MRESULT DisplayCommand(HWND hwnd, USHORT usCommand);

MRESULT DisplayPlaylistMessage(ULONG ulValue);
MRESULT DisplayMciNotify(MPARAM mp1, MPARAM mp2);
MRESULT DisplayPassDevice(MPARAM mp2);
MRESULT DisplayActivate(HWND hwnd, MPARAM mp1);
