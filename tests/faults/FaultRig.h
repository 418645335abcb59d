// What the fault tests need beyond the end-to-end rig and their own sound server (OwnServer): taking the keyboard
// away from every window, the CPU time and threads of a process, the oscilloscope trace read off a screenshot,
// and small filesystems mounted for the test (root only).
// Used on the test thread only.
#pragma once

#include "tests/e2e/Desktop.h"
#include "tests/support/pulse/OwnServer.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace faults {

using vtx::test::OwnServer;

// Takes the keyboard focus from every window, as a click on the desktop does; the window that had it is
// deactivated.
void FocusNothing(const e2e::VirtualDisplay& display);
// Gives the window the keyboard and waits until it has it: activates it.
void Activate(const e2e::VirtualDisplay& display, unsigned long window);

// The error boxes ("Fehlermeldung") of a process, waiting up to ms for one to show.
std::vector<unsigned long> BoxesOf(const e2e::VirtualDisplay& display, pid_t pid, int ms);
// Answers a box with Enter; true once it has gone.
bool Answer(const e2e::VirtualDisplay& display, unsigned long box);
// Answers the cExpected boxes a step should bring, waiting up to msEach for each (a box may be slow to come on a
// loaded machine), then any further one that shows within a second; gives how many there were in all.
int AnswerExpected(const e2e::VirtualDisplay& display, pid_t pid, int cExpected, int msEach);

// CPU time (user + system) of a process in clock ticks, and its thread count; -1 when it is gone.
long CpuTicks(pid_t pid);
int Threads(pid_t pid);
// Share of one core a process used over ms milliseconds, in percent.
double CpuPercentOver(pid_t pid, int ms);

// Crests of the yellow trace in the scope area of the display frame (client border 2), from xLeft to xRight.
int TraceCrests(const e2e::VirtualDisplay& display, unsigned long frame, int xRight);
// Polls screenshots for up to ms until the trace shows between cMin and cMax crests; gives the last count.
int WaitForCrests(const e2e::VirtualDisplay& display, unsigned long frame, int xRight, int cMin, int cMax, int ms);

// A filesystem mounted for the test and gone with the object (lazily unmounted).
class Mount {
public:
    Mount() = default;
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    // A tmpfs of cb bytes at path; "" or the reason it could not be mounted.
    std::string Tmpfs(const std::string& path, long cb);
    // The folder src also at path.
    std::string Bind(const std::string& src, const std::string& path);
    // Makes the mounted filesystem read-only.
    std::string ReadOnly();

private:
    std::string path_;
    bool fBind_ = false;
};

// Fills the filesystem that holds folder with a file until no block is left; gives the bytes written.
long FillUp(const std::string& file);

using e2e::ReadFile;

}  // namespace faults
