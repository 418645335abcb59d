// The two renderer threads that draw straight into the display client: the oscilloscope trace with its grid,
// and the octave-band bars. Started by the display window, ended at shutdown.
#pragma once

#include "platform/types.h"

// Waits on "\SEM32\VTXDisplay"; each wake-up erases the previous trace, draws the grid and the new trace.
void ScopeThread(ULONG ulParam);

// Waits on "\SEM32\VTXfft"; each wake-up (with the band display on) analyses the current block and draws the
// nine bars.
void SpectrumThread(ULONG ulParam);
