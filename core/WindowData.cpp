// The settings record: LoadWindowData at start-up, SaveWindowData for the Exit commands, and the guarded
// access to the manual frequency text. Window thread; the sweep thread reads usFreqPos and the sweep settings.
//
// The profile is a file anyone can edit, and the screens may have changed since the save: a stored placement is
// fitted to the desktop at load (Placement.h), and a stored control value that no control can set is taken as
// that field's default.
//
// Where the display server places the windows and the program cannot learn where they are, the save keeps the
// place that was stored: the same profile serves a desktop where the program places them.
//
// The manual frequency is only read and written under the record's lock, and always read back terminated within
// its 8 bytes, whatever a stored record held. The save copies the record under the same lock.
#include "core/WindowData.h"

#include "core/AppState.h"
#include "core/Flags.h"
#include "core/Placement.h"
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
constexpr USHORT usMsgNotSaved = 32;  // "The settings could not be saved to Voltrix.INI."

std::mutex g_recordLock;

constexpr LONG cMaxScreens = 16;

// The desktop's screens, primary first; at least one (the desktop itself when the host names none).
LONG QueryScreens(RECTL arcl[cMaxScreens])
{
    const LONG c = std::min(WinQueryDesktopScreens(HWND_DESKTOP, cMaxScreens, arcl), cMaxScreens);
    if (c <= 0) {
        arcl[0] = RECTL{0, 0, pAppState->cxScreen, pAppState->cyScreen};
        return 1;
    }
    return c;
}

// The volume, sweep delay and sweep step are slider positions, 0 to 100. The frequency position is the slider's
// too, but a typed frequency (up to 20000 Hz) sets it up to 200 and a sweep that ran to its end leaves 201: the
// program saves such a record itself, and reads it back as it was.
constexpr USHORT usMaxSlider = 100;
constexpr USHORT usMaxFreqPos = 201;

// A stored control value past what the controls can set would drive the sweep and the tone far outside the
// controls' range (a step of 40000 Hz, a delay of ten minutes, a tone of 65 kHz): it counts as the default.
void KeepControlValue(USHORT& usStored, USHORT usMax, USHORT usDefault)
{
    if (usStored > usMax) {
        usStored = usDefault;
    }
}

// The place of the stored record, when there is one, into the record to be saved.
void KeepStoredPlace(WindowData& record)
{
    WindowData stored{};
    ULONG cb = cbWindowData;
    if (PrfQueryProfileData(pAppState->hini, szProfileApp, szProfileKey, &stored, &cb) && cb == cbWindowData) {
        record.swp.x = stored.swp.x;
        record.swp.y = stored.swp.y;
    }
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
    // not hexadecimal, rather than being laid half over the defaults. The placement is fitted to the desktop, and
    // a control value that no control of the program can set counts as that field's default.
    WindowData stored{};
    ULONG cb = cbWindowData;
    RECTL arclScreens[cMaxScreens];
    const LONG cScreens = QueryScreens(arclScreens);
    if (PrfQueryProfileData(pAppState->hini, szProfileApp, szProfileKey, &stored, &cb) && cb == cbWindowData) {
        FitPlacement(stored.swp, arclScreens, static_cast<size_t>(cScreens), pAppState->cxScreen, pAppState->cyScreen);
        KeepControlValue(stored.usVolume, usMaxSlider, pWindowData->usVolume);
        KeepControlValue(stored.usFreqPos, usMaxFreqPos, pWindowData->usFreqPos);
        KeepControlValue(stored.usSweepDelay, usMaxSlider, pWindowData->usSweepDelay);
        KeepControlValue(stored.usSweepStep, usMaxSlider, pWindowData->usSweepStep);
        *pWindowData = stored;
        return;
    }
    // Centred on the primary screen: the desktop's middle may be the seam between two screens.
    const RECTL& rclPrimary = arclScreens[0];
    pWindowData->swp.cx = 512;
    pWindowData->swp.cy = 384;
    pWindowData->swp.x = rclPrimary.xLeft + (rclPrimary.xRight - rclPrimary.xLeft - pWindowData->swp.cx) / 2;
    pWindowData->swp.y = rclPrimary.yBottom + (rclPrimary.yTop - rclPrimary.yBottom - pWindowData->swp.cy) / 2;
    pWindowData->swp.fl = flSwpShow;
}

BOOL SaveWindowData()
{
    WinQueryWindowPos(pAppState->hwndFrame, &pWindowData->swp);
    WindowData record;
    {
        std::lock_guard guard(g_recordLock);
        std::memcpy(&record, pWindowData, cbWindowData);
    }
    if (!VtxQueryPlacesWindows()) {
        KeepStoredPlace(record);
    }
    if (PrfWriteProfileData(pAppState->hini, szProfileApp, szProfileKey, &record, cbWindowData)) {
        return TRUE;
    }
    // Settings that were not saved come back as the old ones at the next start: the person is told why before
    // the program ends (the box gives the system's reason), and the log keeps a line of it. A profile that could
    // not be opened was reported at start-up already.
    if (pAppState->hini != NULLHANDLE) {
        ReportError(0, usMsgNotSaved, TRUE, TRUE);
        ReportError(0, usMsgNotSaved, FALSE, TRUE);
    }
    return FALSE;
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
