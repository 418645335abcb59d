// Scratch folders for tests. Each lies under the build's test-tmp folder while its test runs; when the test ends
// it is removed, or, when the test failed, moved to the build's test-artifacts folder and that place printed with
// the test's result. Test threads; the folders are settled by a test-event listener on the main thread.
#pragma once

#include <string>

namespace vtx::test {

// The running test's own folder, made empty on the first call in a test; later calls in the same test give the
// same folder. Outside a test (a suite's set-up) a folder of the test program, settled when the program ends.
std::string ScratchFolder();

// Keeps every folder as a failed test's, for a test program that ends before its test has (a watchdog's).
void KeepScratchFolders();

// A name directly under /tmp, for what needs a short path (Unix sockets): /tmp/vtx-TOKEN-what-PID-N, TOKEN naming
// this build folder so that the check after a test run can tell its leftovers from another build's. The caller
// makes and removes it.
std::string ShortTmpName(const std::string& what);

// Makes the folder (and its parents) if missing and lets only its owner in, as a runtime folder must be: Qt makes
// one of its own under TMPDIR otherwise, and named semaphores would go to the user's shared folder. Gives the path.
std::string PrivateFolder(const std::string& path);

}  // namespace vtx::test
