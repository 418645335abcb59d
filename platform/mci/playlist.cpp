// The playlist processor; see playlist.h. Runs on whichever thread calls it (the media thread for the device).
#include "platform/mci/playlist.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace vtx::mci {

namespace {

// A list that loops without moving data would spin the media thread; no sound list needs this many
// instructions between two DATA entries.
constexpr int kMaxIdleInstructions = 64;

ULONG_PTR LoadWord(ULONG_PTR* pList, ULONG_PTR iEntry, int iWord)
{
    return std::atomic_ref<ULONG_PTR>(pList[iEntry * 4 + iWord]).load(std::memory_order_acquire);
}

void StoreCount(ULONG_PTR* pList, ULONG_PTR iEntry, ULONG_PTR cb)
{
    std::atomic_ref<ULONG_PTR>(pList[iEntry * 4 + 3]).store(cb, std::memory_order_release);
}

// Recorded bytes go into the program's buffers with relaxed atomic stores, as 16-bit words where aligned: the
// program draws and analyses a buffer on other threads and may still be reading it when the device refills it.
void StoreRecorded(BYTE* pbTo, const BYTE* pbFrom, size_t cb)
{
    size_t i = 0;
    for (; i < cb && (reinterpret_cast<uintptr_t>(pbTo + i) & 1u) != 0; ++i) {
        std::atomic_ref<BYTE>(pbTo[i]).store(pbFrom[i], std::memory_order_relaxed);
    }
    for (; i + 1 < cb; i += 2) {
        uint16_t usWord;
        std::memcpy(&usWord, pbFrom + i, sizeof usWord);
        std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(pbTo + i)).store(usWord, std::memory_order_relaxed);
    }
    for (; i < cb; ++i) {
        std::atomic_ref<BYTE>(pbTo[i]).store(pbFrom[i], std::memory_order_relaxed);
    }
}

// Walks from the current instruction to the next DATA entry with bytes to move, posting messages on the way.
ULONG EnterData(PlaylistRun& run, PlaylistPost pfnPost, void* pv)
{
    for (int cIdle = 0; !run.fInData; ++cIdle) {
        if (cIdle == kMaxIdleInstructions) {
            return MCIERR_INVALID_PLAYLIST;
        }
        const ULONG_PTR ulOpcode = LoadWord(run.pList, run.iEntry, 0);
        switch (ulOpcode) {
        case DATA_OPERATION: {
            auto* pbData = reinterpret_cast<BYTE*>(LoadWord(run.pList, run.iEntry, 1));
            const size_t cbData = LoadWord(run.pList, run.iEntry, 2);
            if (cbData == 0) {
                StoreCount(run.pList, run.iEntry, 0);
                ++run.iEntry;
                break;
            }
            if (pbData == nullptr) {
                return MCIERR_INVALID_BUFFER;
            }
            run.fInData = true;
            run.pbData = pbData;
            run.cbData = cbData;
            run.cbDone = 0;
            break;
        }
        case BRANCH_OPERATION: run.iEntry = LoadWord(run.pList, run.iEntry, 2); break;
        case EXIT_OPERATION: return kRunEnded;
        case NOP_OPERATION: ++run.iEntry; break;
        case MESSAGE_OPERATION:
            pfnPost(pv, LoadWord(run.pList, run.iEntry, 2));
            ++run.iEntry;
            break;
        default: return MCIERR_INVALID_PLAYLIST;
        }
    }
    return MCIERR_SUCCESS;
}

// The loop both directions share: copy decides which way the bytes go.
template <typename Copy>
ULONG Step(PlaylistRun& run, size_t cb, size_t* pcbMoved, PlaylistPost pfnPost, void* pv, Copy copy)
{
    size_t cbMoved = 0;
    ULONG ulRc = MCIERR_SUCCESS;
    while ((ulRc = EnterData(run, pfnPost, pv)) == MCIERR_SUCCESS && cbMoved < cb) {
        const size_t cbPart = std::min(cb - cbMoved, run.cbData - run.cbDone);
        copy(run.pbData + run.cbDone, cbMoved, cbPart);
        run.cbDone += cbPart;
        cbMoved += cbPart;
        if (run.cbDone == run.cbData) {
            StoreCount(run.pList, run.iEntry, run.cbDone);
            run.fInData = false;
            ++run.iEntry;
        }
    }
    *pcbMoved = cbMoved;
    return ulRc;
}

}  // namespace

void RewindRun(PlaylistRun& run, ULONG_PTR* pList)
{
    run = PlaylistRun{};
    run.pList = pList;
}

ULONG CaptureStep(PlaylistRun& run, const BYTE* pb, size_t cb, size_t* pcbTaken, PlaylistPost pfnPost, void* pv)
{
    return Step(run, cb, pcbTaken, pfnPost, pv,
                [pb](BYTE* pbEntry, size_t ib, size_t cbPart) { StoreRecorded(pbEntry, pb + ib, cbPart); });
}

ULONG PlaybackStep(PlaylistRun& run, BYTE* pb, size_t cb, size_t* pcbGiven, PlaylistPost pfnPost, void* pv)
{
    return Step(run, cb, pcbGiven, pfnPost, pv,
                [pb](const BYTE* pbEntry, size_t ib, size_t cbPart) { std::memcpy(pb + ib, pbEntry, cbPart); });
}

size_t BytesLeftInEntry(const PlaylistRun& run)
{
    return run.fInData ? run.cbData - run.cbDone : 0;
}

void CloseRun(PlaylistRun& run)
{
    if (run.fInData) {
        StoreCount(run.pList, run.iEntry, run.cbDone);
    }
}

}  // namespace vtx::mci
