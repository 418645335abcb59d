// The settings record: LoadWindowData at start-up, SaveWindowData for the Exit commands, and the guarded
// access to the manual frequency text. Window thread; the sweep thread writes usFreqPos and szManualFreq.
//
// The profile is a file anyone can edit, so a stored placement is kept to the screen at load.
//
// The sweep thread rewrites the manual frequency while the control panel may read it, so the text is only
// read and written under the record's lock, and always read back terminated within its 8 bytes, whatever a
// stored record held. The save copies the record under the same lock.
#include "core/WindowData.h"

#include "core/AppState.h"
#include "core/Report.h"
#include "platform/dos/dos.h"
#include "platform/prf/prf.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr char szProfileApp[] = "VOLTRIX";
constexpr char szProfileKey[] = "WindowData";

std::mutex g_recordLock;

// A stored placement brought within what a frame on this screen can take: a size from the smallest frame a drag
// leaves up to the screen's, a place that keeps some of the frame on the screen, and flags that size, move and
// show it. Any record the program saves is within these bounds already; a hostile one could otherwise ask for a
// surface of 100000 x 100000 pels, overflow the placement's arithmetic, or keep the only window hidden or unsized.
void KeepPlacementOnScreen(SWP& swp)
{
    constexpr LONG cMinFrame = 10;  // also the least of the frame that stays on the screen
    const LONG cxMax = std::max<LONG>(pAppState->cxScreen, cMinFrame);
    const LONG cyMax = std::max<LONG>(pAppState->cyScreen, cMinFrame);
    swp.cx = std::clamp<LONG>(swp.cx, cMinFrame, cxMax);
    swp.cy = std::clamp<LONG>(swp.cy, cMinFrame, cyMax);
    swp.x = std::clamp<LONG>(swp.x, cMinFrame - swp.cx, cxMax - cMinFrame);
    swp.y = std::clamp<LONG>(swp.y, cMinFrame - swp.cy, cyMax - cMinFrame);
    swp.fl = (swp.fl | SWP_SIZE | SWP_MOVE | SWP_SHOW) & ~SWP_HIDE;
}

}  // namespace

void LoadWindowData()
{
    ulLastRc = DosAllocMem(reinterpret_cast<PPVOID>(&pWindowData), cbWindowData, flAllocMem);
    if (ulLastRc != NO_ERROR) {
        pWindowData = nullptr;
        ReportError(ulLastRc, 22, TRUE, TRUE);
        return;
    }
    pWindowData->usVolume = 50;
    pWindowData->usFreqPos = 5;
    pWindowData->fMicrophone = 0;
    pWindowData->usSweepDelay = 100;
    pWindowData->usSweepStep = 100;
    std::strcpy(pWindowData->szManualFreq, "100");

    // A stored value of any other length is not a record of ours: it counts as missing, like a value that is
    // not hexadecimal, rather than being laid half over the defaults. The control fields are taken as stored:
    // every reader copes with any value (the sliders refuse positions outside their range, the device limits the
    // volume, the manual frequency is read back terminated); only the placement is kept on the screen.
    WindowData stored{};
    ULONG cb = cbWindowData;
    if (PrfQueryProfileData(pAppState->hini, szProfileApp, szProfileKey, &stored, &cb) && cb == cbWindowData) {
        KeepPlacementOnScreen(stored.swp);
        *pWindowData = stored;
        return;
    }
    pWindowData->swp.cx = 512;
    pWindowData->swp.cy = 384;
    pWindowData->swp.x = (pAppState->cxScreen - pWindowData->swp.cx) / 2;
    pWindowData->swp.y = (pAppState->cyScreen - pWindowData->swp.cy) / 2;
    pWindowData->swp.fl = flSwpShow;
}

void SaveWindowData()
{
    WinQueryWindowPos(pAppState->hwndFrame, &pWindowData->swp);
    WindowData record;
    {
        std::lock_guard guard(g_recordLock);
        std::memcpy(&record, pWindowData, cbWindowData);
    }
    PrfWriteProfileData(pAppState->hini, szProfileApp, szProfileKey, &record, cbWindowData);
}

void GetManualFreq(char szFreq[cbManualFreq])
{
    std::lock_guard guard(g_recordLock);
    std::memcpy(szFreq, pWindowData->szManualFreq, cbManualFreq);
    szFreq[cbManualFreq - 1] = '\0';
}

void SetManualFreq(PCSZ pszFreq)
{
    std::lock_guard guard(g_recordLock);
    std::memset(pWindowData->szManualFreq, 0, cbManualFreq);
    std::strncpy(pWindowData->szManualFreq, pszFreq, cbManualFreq - 1);
}

void SetSweptFrequency(USHORT usFreqPos, PCSZ pszFreq)
{
    std::lock_guard guard(g_recordLock);
    StoreShared(pWindowData->usFreqPos, usFreqPos);
    std::memset(pWindowData->szManualFreq, 0, cbManualFreq);
    std::strncpy(pWindowData->szManualFreq, pszFreq, cbManualFreq - 1);
}
