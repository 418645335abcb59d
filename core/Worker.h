// The end of a worker thread, the same for every worker: the sweep, the About box's animation and the renderers.
// Window thread.
#pragma once

#include "platform/types.h"

// Ends a worker thread and waits until it has gone, then clears its id; an id of 0 means none runs. The kill
// only tells the thread to leave its loop; the wait makes sure nothing of it runs on the shared blocks afterwards.
void EndWorker(TID& tid);
