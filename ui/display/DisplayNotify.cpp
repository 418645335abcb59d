// The device's notifications to the display window: the playlist's buffer and loop messages become trace
// points for the scope renderer, playback errors are shown, and the shared device is taken back on
// activation. Window thread only.
//
// The points are written under mtxTrace, the lock the scope renderer copies them under, so a trace that
// arrives while the renderer draws never tears the one it draws.
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/Report.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/mci/mci.h"
#include "platform/win/win.h"
#include "ui/display/DisplayInternal.h"

#include <mutex>

namespace {

struct TraceGeometry {
    LONG lWidth;
    LONG lHeight;
    LONG lDivisor;
};

TraceGeometry Geometry()
{
    const LONG cx = LoadShared(pAppState->cxClient);
    const LONG cy = LoadShared(pAppState->cyClient);
    // Without a device the divisor is 0; full scale then counts as 16 bits rather than dividing by zero.
    const LONG lDivisor = pAppState->ulScopeDivisor != 0 ? static_cast<LONG>(pAppState->ulScopeDivisor) : 65535;
    return {LoadShared(pWindowData->fEqualizer) ? cx - 176 : cx - 16, cy - 16, lDivisor};
}

LONG SampleY(const TraceGeometry& geo, SHORT sValue)
{
    return sValue * geo.lHeight / geo.lDivisor + geo.lHeight / 2 + 8;
}

void WakeRenderers()
{
    if (LoadShared(pWindowData->fEqualizer)) {
        DosPostEventSem(pAppState->hevFft);
    }
    DosPostEventSem(pAppState->hevDisplay);
}

void CaptureTrace(USHORT k)
{
    // A buffer message the stopped capture queued before a switch to a generator comes after the switch: the
    // buffer index now names the sine buffer that plays, which the trace and the band display read, so the late
    // message changes nothing.
    if (LoadShared(pAppState->usFunction) != usFunctionScope) {
        return;
    }
    StoreShared(pAppState->usCurBuffer, k);
    const LONG n = static_cast<LONG>(CaptureBytes(k) / 2);
    if (n <= 250) {
        return;
    }
    const TraceGeometry geo = Geometry();
    const SHORT* as = pSampleStore->asCapture[k];
    {
        std::lock_guard guard(mtxTrace);
        for (LONG s = 0; s <= n && s < cSamplesPerBuffer; s += 40) {
            POINTL& ptl = pSampleStore->aptlTrace[s / 40];
            ptl.x = geo.lWidth * s / n + 9;
            ptl.y = SampleY(geo, LoadSample(as[s]));
        }
        pAppState->cTracePoints = static_cast<ULONG>(n / 40);
    }
    WakeRenderers();
}

void GeneratorTrace()
{
    DisarmTraceMessage();
    const TraceGeometry geo = Geometry();
    const SHORT* as = LoadShared(pAppState->usFunction) == usFunctionNoise
        ? pSampleStore->asNoise
        : pSampleStore->asSine[LoadShared(pAppState->usCurBuffer) % 3];
    {
        std::lock_guard guard(mtxTrace);
        pAppState->cTracePoints = 200;
        for (LONG i = 0; i < 200; ++i) {
            pSampleStore->aptlTrace[i].x = geo.lWidth * i / 200 + 8;
            pSampleStore->aptlTrace[i].y = SampleY(geo, LoadSample(as[i]));
        }
    }
    WakeRenderers();
}

}  // namespace

MRESULT DisplayPlaylistMessage(ULONG ulValue)
{
    if (ulValue >= ulMsgCaptureBuffer0 && ulValue <= ulMsgCaptureBuffer0 + 2) {
        CaptureTrace(static_cast<USHORT>(ulValue - ulMsgCaptureBuffer0));
    } else if (ulValue == ulMsgTrace) {
        GeneratorTrace();
    }
    return nullptr;
}

MRESULT DisplayMciNotify(MPARAM mp1, MPARAM mp2)
{
    const USHORT usCode = SHORT1FROMMP(mp1);
    if (SHORT2FROMMP(mp2) == MCI_PLAY && usCode > MCI_NOTIFY_ABORTED) {
        ShowMciError(usCode);
    }
    return nullptr;
}

MRESULT DisplayPassDevice(MPARAM mp2)
{
    StoreShared(pAppState->fDeviceLost, BOOL(SHORT1FROMMP(mp2) == MCI_GAINING_USE ? 0 : 1));
    return nullptr;
}

MRESULT DisplayActivate(HWND hwnd, MPARAM mp1)
{
    if (LONGFROMMP(mp1) != 0 && LoadShared(pAppState->fDeviceLost)) {
        AcquireDevice(hwnd);
    }
    return nullptr;
}
