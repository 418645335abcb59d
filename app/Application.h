// Start-up and shutdown of the program's shared state. Window thread only.
#pragma once

#include "platform/types.h"

// Allocates the shared blocks and the settings record, opens the profile, creates the two event semaphores,
// sets the defaults and loads the settings. Gives FALSE when a block could not be allocated (the failure has
// been reported): nothing can run without the blocks, so the caller then ends the program.
BOOL InitApplication();

// Frees the settings record, then SampleStore, then AppState: the last step before the process ends.
void FreeSharedBlocks();
