// The program's start-up after InitApplication and its shutdown before the windows go. Window thread only.
#pragma once

#include "platform/win/win.h"

// Registers both window classes (the display window with pfnDisplayProc, which a measuring harness may wrap),
// creates both frames, opens the audio device, places the display frame from the settings and hides the
// control panel. FALSE after a reported failure; the display frame is destroyed again if the panel failed.
BOOL StartApplication(PFNWP pfnDisplayProc);

// Ends the sweep, stops and closes the device, releases the drawing objects, ends the workers and closes
// profile and semaphores, in this order; afterwards no worker uses the shared blocks.
void ShutdownApplication();

// Everything after the message loop, in its order: ShutdownApplication, both frames destroyed, the message queue
// and the anchor block ended, the shared blocks freed. The program, and a harness running it in its own
// process, end this way.
void EndApplication();
