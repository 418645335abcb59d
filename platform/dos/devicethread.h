// Threads that feed a device for the program: the media thread of platform/mci, which keeps the sound server's
// playback filled. They stand where a device driver would: the program's priority for its process tree is for its
// own threads, and a generator run at regular priority must not leave its audio to wait behind every other busy
// process of the machine (the server holds only about 50 ms of playback ahead).
#pragma once

namespace vtx::dos {

// From now on DosSetPriority with PRTYS_PROCESSTREE passes the calling thread by; it keeps the nice value it has,
// and only a PRTYS_THREAD request of its own changes it. For threads that live as long as the process.
void MarkDeviceThread();

}  // namespace vtx::dos
