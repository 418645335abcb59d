// The playlist processor: runs a program's playlist in place, moving recorded bytes into its DATA buffers or
// handing its DATA buffers out for playback, and reporting each MESSAGE instruction it reaches.
//
// Pure logic over the list's words; the media thread runs it for the device, unit tests run it on their own.
// Opcodes are read, and operand 3 written, as single atomic words, because the program changes entry opcodes
// and reads byte counts from other threads while a run goes on.
#pragma once

#include "platform/mci/mci.h"

#include <cstddef>

namespace vtx::mci {

// Results of a step besides MCIERR_SUCCESS (the run goes on) and the MCI error codes.
inline constexpr ULONG kRunEnded = 1;  // the run reached EXIT_OPERATION

// Where a run stands in its list.
struct PlaylistRun {
    ULONG_PTR* pList = nullptr;  // instructions of four words: opcode, operands 1 to 3
    ULONG_PTR iEntry = 0;  // the instruction the run stands at
    bool fInData = false;  // iEntry is a DATA entry under way; the next three fields describe it
    BYTE* pbData = nullptr;
    size_t cbData = 0;
    size_t cbDone = 0;
};

// Told on the running thread for every MESSAGE instruction reached, with its operand 2.
using PlaylistPost = void (*)(void* pvContext, ULONG_PTR ulValue);

// Puts the run at the list's first instruction.
void RewindRun(PlaylistRun& run, ULONG_PTR* pList);

// Capture: moves up to cb recorded bytes into the DATA buffers in list order. Each MESSAGE behind a completed
// DATA entry is posted before the call returns, even when no bytes are left for the next entry.
// *pcbTaken: the bytes consumed. Gives MCIERR_SUCCESS, kRunEnded or an MCI error code.
ULONG CaptureStep(PlaylistRun& run, const BYTE* pb, size_t cb, size_t* pcbTaken, PlaylistPost pfnPost, void* pv);

// Playback: fills pb with up to cb bytes from the DATA buffers in list order. *pcbGiven: the bytes written.
ULONG PlaybackStep(PlaylistRun& run, BYTE* pb, size_t cb, size_t* pcbGiven, PlaylistPost pfnPost, void* pv);

// Bytes still to move in the DATA entry under way; 0 when the run stands at no DATA entry.
size_t BytesLeftInEntry(const PlaylistRun& run);

// A run stopped inside a DATA entry: writes the bytes moved so far into its operand 3.
void CloseRun(PlaylistRun& run);

}  // namespace vtx::mci
