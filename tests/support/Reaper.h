// What a test program starts ends with it, however it ends. ctest ends a test that overruns its time limit with
// SIGKILL to it and to its descendants, which no handler and no destructor sees: what the test started that is no
// longer its descendant (a sound server started through a shell, which then ended) would run on, orphaned; and
// when the test program dies any other way (a crash, a kill of ctest itself) its X server, window manager and
// program would too, and a window manager could come up on a later test's display.
//
// So a guard process watches each test program: a shell in a session of its own, out of reach of signals sent to
// the test's group or terminal and no descendant of the test, that reads what to end from a socket only the test
// program holds. When the test program ends, in whatever way, the socket closes and the guard kills whatever is
// still listed, newest first and each gone before the next (a window manager before its display), and says so on
// the test's stderr. What the test ends itself it takes off the list, so an orderly end leaves the guard nothing to
// do.
//
// Any thread may list and unlist; ForkEndingWithTest's child side is safe between fork and exec.
#pragma once

#include <sys/types.h>

namespace vtx::test {

// Forks a child listed with the guard before it can exec anything, so that no moment exists in which the test
// could die and leave it: the guard sees its socket close only once the child, which holds a copy until it execs,
// has listed itself. With fGroup the child leads a session and process group of its own (setsid), and the whole
// group is listed. Gives what fork gives.
pid_t ForkEndingWithTest(bool fGroup = false);

// Lists a process (target > 0) or a process group (target = -pgid) that the test started some other way.
void EndWithTest(pid_t target);
// Takes a target off the list once the test has ended it (and reaped it, for a child): its number may be reused.
void EndedByTest(pid_t target);

}  // namespace vtx::test
