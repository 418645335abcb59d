// The audio device layer: the waveaudio device (open, capabilities, connectors, wave format, volume, sharing)
// and the playlist it records into and plays from.
//
// Threads: the window thread calls every operation (a sweep's steps too are carried out there). The device
// reads `Playlist` and writes its byte counts on the media thread while it runs.
#pragma once

#include "platform/mci/mci.h"
#include "platform/types.h"

// One playlist instruction: opcode and three operands, each pointer-sized because operand 1 holds an address.
struct PlaylistInstruction {
    ULONG_PTR ulOpcode;
    ULONG_PTR ulOperand1;
    ULONG_PTR ulOperand2;
    ULONG_PTR ulOperand3;
};
static_assert(sizeof(PlaylistInstruction) == 4 * sizeof(void*));

inline constexpr int cPlaylistEntries = 10;

// The device's element for the whole run. Entries are rewritten only while the device is stopped; while it runs
// the program writes nothing but entry 1's opcode (ArmTraceMessage, DisarmTraceMessage) and reads operand 3 of
// the DATA entries, each as one atomic word (LoadShared, StoreShared).
extern PlaylistInstruction Playlist[cPlaylistEntries];

// Message values the playlists send with MM_MCIPLAYLISTMESSAGE.
inline constexpr ULONG ulMsgCaptureBuffer0 = 2000;  // 2000 + k: capture buffer k is full
inline constexpr ULONG ulMsgPlaybackStart = 2010;
inline constexpr ULONG ulMsgTrace = 2011;
inline constexpr ULONG ulMsgListEnd = 2020;

// Capture buffer sizes in bytes: the first buffer after a start is short, so the first trace comes soon.
inline constexpr ULONG cbFirstCapture = 1470;
inline constexpr ULONG cbCaptureBuffer = 8820;
inline constexpr ULONG cbNoiseBuffer = 44100;

// Device set-up and the small device operations.
BOOL QueryDefaultWaveDevice();
void OpenWaveDevice(HWND hwndClient);
void QueryDeviceCaps();
void EnableConnectors();
ULONG SetWaveFormat();
void SelectInput(BOOL fMicrophone);
// The input the device records from now: MCI_MICROPHONE_CONNECTOR or MCI_LINE_IN_CONNECTOR, or 0 when the device
// cannot tell or cannot be asked. Shows nothing: the popup menu asks each time it opens.
ULONG QueryInputInUse();
void SetVolume(ULONG ulLevel);
void AcquireDevice(HWND hwnd);
void CloseWaveDevice();

// Capture and playback.
void StartCapture();
void StartPlayback();
void StopAudio();
// Starts the capture or playback that the device refused while it was lost, unless a stop came since; called
// once the device has been taken back.
void ResumeRefusedStart();
void RewindAudio();
void ArmTraceMessage();
void DisarmTraceMessage();

// The byte count of capture buffer k (0 to 2) as the device last wrote it.
ULONG CaptureBytes(USHORT usBuffer);

// Writes the capture form of `Playlist` with a first buffer of cbFirst bytes; the device must be stopped.
void BuildCapturePlaylist(ULONG cbFirst);
