// InitApplication and the final frees of the shared blocks. Window thread, before any worker starts and after
// every worker has ended.
#include "app/Application.h"

#include "core/AppState.h"
#include "core/Flags.h"
#include "core/Report.h"
#include "core/WindowData.h"
#include "dsp/Fft.h"
#include "dsp/Generators.h"
#include "platform/dos/dos.h"
#include "platform/prf/prf.h"
#include "platform/win/win.h"

namespace {

// Gives one shared block of cb bytes, its pages as flAllocMem asks. After a failure the caller's
// pointer is null, which is what FreeSharedBlocks tests, so the main routine can call it after a
// start-up that got only some of the blocks.
template <typename T>
BOOL AllocateBlock(T** ppBlock, ULONG cb)
{
    ulLastRc = DosAllocMem(reinterpret_cast<PPVOID>(ppBlock), cb, flAllocMem);
    if (ulLastRc != NO_ERROR) {
        *ppBlock = nullptr;
        ReportError(ulLastRc, 22, TRUE, TRUE);
        return FALSE;
    }
    return TRUE;
}

// A failure is reported but not returned: start-up goes on, with the null handle marking the
// semaphore as not created. FALSE creates it reset, so a wait blocks until the first post.
void CreateSemaphore(PCSZ pszName, HEV* phev)
{
    ulLastRc = DosCreateEventSem(pszName, phev, 0, FALSE);
    if (ulLastRc != NO_ERROR) {
        *phev = NULLHANDLE;
        ReportError(ulLastRc, 31, TRUE, TRUE);
    }
}

}  // namespace

BOOL InitApplication()
{
    // AppState comes first because everything below writes into it; if it fails, the second
    // allocation is not tried.
    if (!AllocateBlock(&pAppState, cbAppState) || !AllocateBlock(&pSampleStore, cbSampleStore)) {
        return FALSE;
    }

    pAppState->hini = PrfOpenProfile(hab, "Voltrix.INI");
    if (pAppState->hini == NULLHANDLE) {
        ReportError(0, 30, TRUE, TRUE);
    }

    CreateSemaphore("\\SEM32\\VTXDisplay", &pAppState->hevDisplay);
    CreateSemaphore("\\SEM32\\VTXfft", &pAppState->hevFft);

    pAppState->cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    pAppState->cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    pAppState->cxSizeBorder = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    pAppState->cySizeBorder = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);

    pAppState->usChannels = 2;
    pAppState->usBitsPerSample = 16;
    pAppState->usSamplesPerSec = 44100;
    pAppState->fRunning = 1;
    pAppState->usFftOrder = 12;
    pAppState->usFunction = usFunctionScope;

    // LoadWindowData gives no result of its own; a null pWindowData is the sign that the settings
    // record could not be had.
    LoadWindowData();
    if (pWindowData == nullptr) {
        return FALSE;
    }

    BuildSinTable();
    BuildCosTable();
    GenerateNoise();

    DosSetPriority(PRTYS_PROCESSTREE, PRTYC_TIMECRITICAL, +10, 0);
    return TRUE;
}

// Each pointer is cleared once its block is freed, so a second call does nothing.
void FreeSharedBlocks()
{
    if (pWindowData != nullptr) {
        DosFreeMem(pWindowData);
        pWindowData = nullptr;
    }
    if (pSampleStore != nullptr) {
        DosFreeMem(pSampleStore);
        pSampleStore = nullptr;
    }
    if (pAppState != nullptr) {
        DosFreeMem(pAppState);
        pAppState = nullptr;
    }
}
