// EndWorker: see Worker.h. Window thread.
#include "core/Worker.h"

#include "platform/dos/dos.h"

void EndWorker(TID& tid)
{
    if (tid != 0) {
        TID tidWait = tid;
        DosKillThread(tidWait);
        DosWaitThread(&tidWait, DCWW_WAIT);
        tid = 0;
    }
}
