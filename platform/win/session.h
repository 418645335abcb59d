// The host's side of starting the window services: the command line the toolkit takes its own options from, and
// whether a display can be reached at all. Called by the main routine before WinInitialize, on its own thread.
#pragma once

#include "platform/types.h"

// Hands the process's command line to the window services: WinInitialize passes it on to the toolkit, which takes
// its own options from it (-platform, -display, -style, ...). The strings must live as long as the process.
void VtxSetCommandLine(int argc, char** argv);

// Whether pszArg is one of the toolkit's own options, written with one dash or two: -1 when it is not, 0 when it
// stands alone, 1 when it takes the next argument as its value.
LONG VtxQueryToolkitOption(PCSZ pszArg);

// TRUE when windows can be shown: the toolkit's platform (the -platform option, else QT_QPA_PLATFORM, else X11)
// needs no display, or the display it needs (the -display option, else DISPLAY; WAYLAND_DISPLAY for Wayland)
// opens. Otherwise FALSE, with one line in pszReason that says what is missing and what to do.
BOOL VtxQueryDisplay(PSZ pszReason, ULONG cbReason);
