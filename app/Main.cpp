// The main routine: the program from its command line through WinInitialize to DosExit. Window thread.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Startup.h"
#include "core/AppState.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "ui/display/DisplayWindow.h"

namespace {

// The process ends at once; renderers a failed start-up may have started still use the blocks, so they stay.
[[noreturn]] void EndAfterFailure()
{
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    DosExit(EXIT_PROCESS, 1);
}

}  // namespace

int main(int argc, char* argv[])
{
    // --help, --version and a wrong option end here, and so does a missing display, before any window.
    const LONG lExit = ReadCommandLine(argc, argv);
    if (lExit >= 0) {
        return lExit;
    }

    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    if (hmq == NULLHANDLE) {
        WinTerminate(hab);
        DosExit(EXIT_PROCESS, 1);
    }
    if (!InitApplication()) {
        FreeSharedBlocks();
        EndAfterFailure();
    }
    if (!StartApplication(DisplayWindowProc)) {
        EndAfterFailure();
    }

    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
    }

    EndApplication();
    DosExit(EXIT_PROCESS, 1);
}
