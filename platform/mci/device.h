// The waveaudio device's state and the runs of its playlist, shared by the command set (device.cpp) and the
// run machinery (run.cpp). Internal to the media group.
//
// Threads: one Device for the process, guarded by the media loop's lock: commands change it on the calling
// thread with the lock held, the media thread's callbacks (which hold the lock too) run the playlist and mark
// the device lost.
#pragma once

#include "platform/mci/connectors.h"
#include "platform/mci/mci.h"
#include "platform/mci/playlist.h"
#include "platform/mci/pulse.h"

#include <cstdint>
#include <vector>

namespace vtx::mci {

// Recorded bytes that have not yet come due. Some sources (generators) hand over seconds of audio ahead of
// time; the device gives the playlist recorded audio at the pace of the sample clock, as a capture card would.
struct CaptureFeed {
    std::vector<BYTE> ab;  // held bytes from iHead on
    size_t iHead = 0;
    bool fAnchored = false;
    int64_t usOpened = 0;  // when the stream was asked for: nothing can have been recorded before
    int64_t usAnchor = 0;  // when the run's first byte was recorded, on pa_rtclock_now's clock
    uint64_t cbReleased = 0;  // bytes handed to the playlist so far
    int64_t usWindowStart = 0;  // drift check: the smallest backlog seen since then
    size_t cbLeastHeld = SIZE_MAX;
    TimerRecord timer;
};

struct Device {
    USHORT usDeviceID = 0;  // 0 while closed
    USHORT usLastID = 0;
    HWND hwndCallback = NULLHANDLE;
    ULONG_PTR* pList = nullptr;
    ULONG ulSamplesPerSec = 44100;
    USHORT usBitsPerSample = 16;
    USHORT usChannels = 1;
    ULONG ulVolume = 100;  // linear percent of full scale
    ServerLink link;
    bool fLost = false;  // the server broke the connection or killed our stream; MCI_ACQUIREDEVICE takes it back
    InputRestore inputRestore;  // the person's input port, put back at the close when start-up switched it

    // The run: MCI_PLAY or MCI_RECORD while the device plays or records its list, else 0.
    USHORT usRunCommand = 0;
    bool fRunNotify = false;
    HWND hwndRun = NULLHANDLE;
    USHORT usRunUserParm = 0;
    bool fRunSuspended = false;  // the device was lost during the run; taking it back resumes it
    bool fRunEnding = false;  // playback reached EXIT and drains
    bool fRunOver = false;  // the run's notification has been posted; only its stream remains
    PlaylistRun list;
    StreamRecord stream;
    CaptureFeed feed;
};

// The device; the caller holds the media loop's lock.
Device& TheDevice();

// Posts a notification to a window; windows of 0 are skipped.
void PostNotify(HWND hwnd, USHORT usCode, USHORT usUserParm, USHORT usDeviceID, USHORT usCommand);

// Starts a run of the list from its top (usCommand MCI_PLAY or MCI_RECORD) on a new stream.
ULONG StartRun(Device& dev);
// Ends the run, if any: the stream is closed and the run's notification carries usCode, unless already posted.
void EndRun(Device& dev, USHORT usCode);
// The list starts over from its first instruction while the run goes on.
void RestartRun(Device& dev);
// The link or stream broke: tells the callback window once and keeps the run to be resumed.
void MarkLost(void* pvDevice);

}  // namespace vtx::mci
