// Start-up and shutdown of the program's shared state. Window thread only.
#pragma once

#include "platform/types.h"

// Allocates the shared blocks and the settings record, opens the profile, creates the two event semaphores,
// sets the defaults and loads the settings. Gives FALSE when a block could not be allocated (the failure has
// been reported): nothing can run without the blocks, so the caller then ends the program.
BOOL InitApplication();

// Ends a worker thread and waits until it has gone, then clears its id; an id of 0 means none runs. The kill
// only tells the thread to leave its loop; the wait makes sure nothing of it runs on the shared blocks afterwards.
// Window thread.
void EndWorker(TID& tid);

// Frees the settings record, then SampleStore, then AppState: the last step before the process ends.
void FreeSharedBlocks();
