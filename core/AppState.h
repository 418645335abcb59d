// The shared blocks of the program: AppState and SampleStore, the process-wide globals and the flag words.
//
// Both blocks are allocated once at start-up, zero-filled, shared by every thread and freed at the very end.
// They have no lock: each field has one writing thread at a time. Flags and counts that one thread writes
// while another reads them are accessed through LoadShared and StoreShared, whole and atomically.
#pragma once

#include "platform/types.h"

#include <atomic>
#include <cstddef>
#include <mutex>

inline constexpr ULONG cbAppStateBase = 131620;  // the block's size with 32-bit name fields in mciOpenParms
inline constexpr ULONG cbSampleStore = 100540;
inline constexpr int cCapturePoints = 220;
inline constexpr int cSamplesPerBuffer = 4410;
inline constexpr int cNoiseSamples = 22050;
inline constexpr int cFftMax = 4096;

struct AppState {
    BYTE abReserved0[12];
    HINI hini;
    TID tidAbout;
    TID tidScope;
    TID tidSpectrum;
    BYTE abReserved28[4];
    TID tidSweep;
    HEV hevDisplay;
    HEV hevFft;
    HBITMAP hbmBandLabels;
    HBITMAP hbmBarHigh;
    HBITMAP hbmBar;
    BYTE abReserved56[4];
    TRACKINFO tiMove;
    MCI_OPEN_PARMS mciOpenParms;
    HWND hwndFrame;
    HWND hwndClient;
    HWND hwndCtlFrame;
    HWND hwndCtlClient;
    HWND hwndAbout;
    BYTE abReserved176[4];
    HWND hwndMenu;
    BOOL fDeviceOpen;
    BOOL fCanRecord;
    BOOL fCanPlay;
    BOOL fHasAudio;
    BYTE abReserved200[4];
    BOOL fAboutRunning;
    BOOL fDeviceLost;
    BOOL fRepaintFrame;
    BYTE abReserved216[8];
    BOOL fRunning;
    BYTE abReserved228[8];
    BOOL fSweeping;
    USHORT usDeviceOrd;
    USHORT usChannels;
    USHORT usBitsPerSample;
    USHORT usSamplesPerSec;
    USHORT usLineInConnectors;
    USHORT usLineOutConnectors;
    USHORT usMicConnectors;
    USHORT usSpeakerConnectors;
    BYTE abReserved256[4];
    USHORT usFunction;
    USHORT usCurBuffer;
    USHORT usFftOrder;
    BYTE abReserved266[2];
    LONG cxScreen;
    LONG cyScreen;
    LONG cxClient;
    LONG cyClient;
    LONG cxSizeBorder;
    LONG cySizeBorder;
    ULONG cTracePoints;
    ULONG cPrevTracePoints;
    USHORT ausSineLoop[3];  // samples of each sine buffer the playback loops; 0: the whole buffer
    BYTE abReserved306[2];
    ULONG aulBandLevel[9];
    BYTE abReserved344[8];
    ULONG ulScopeDivisor;
    BYTE abReserved356[12];
    char szLabel[128];
    char szTime[9];
    char szDate[9];
    BYTE abReserved514[2];
    double adSinTable[4098];
    double adCosTable[4096];
    double adRe[4097];
    double adIm[4097];
};

// The open parameters' three name fields are pointer-sized; every field behind them moves by what they grew.
inline constexpr size_t cbOpenParmsGrowth = 3 * (sizeof(void*) - 4);
inline constexpr size_t cbAppState = cbAppStateBase + cbOpenParmsGrowth;

// The offsets that hold on every build, then those behind the open parameters, each moved by the growth.
static_assert(offsetof(AppState, hini) == 12 && offsetof(AppState, tidAbout) == 16 &&
              offsetof(AppState, tidScope) == 20);
static_assert(offsetof(AppState, tidSpectrum) == 24 && offsetof(AppState, tidSweep) == 32);
static_assert(offsetof(AppState, hevDisplay) == 36 && offsetof(AppState, hevFft) == 40);
static_assert(offsetof(AppState, hbmBandLabels) == 44 && offsetof(AppState, hbmBarHigh) == 48 &&
              offsetof(AppState, hbmBar) == 52);
static_assert(offsetof(AppState, tiMove) == 60 && offsetof(AppState, mciOpenParms) == 136);
static_assert(offsetof(AppState, mciOpenParms) + offsetof(MCI_OPEN_PARMS, usDeviceID) == 140);
static_assert(sizeof(MCI_OPEN_PARMS) == 20 + cbOpenParmsGrowth);
#define VTX_MOVED(field, offset) static_assert(offsetof(AppState, field) == (offset) + cbOpenParmsGrowth, #field)
VTX_MOVED(hwndFrame, 156);
VTX_MOVED(hwndClient, 160);
VTX_MOVED(hwndCtlFrame, 164);
VTX_MOVED(hwndCtlClient, 168);
VTX_MOVED(hwndAbout, 172);
VTX_MOVED(hwndMenu, 180);
VTX_MOVED(fDeviceOpen, 184);
VTX_MOVED(fCanRecord, 188);
VTX_MOVED(fCanPlay, 192);
VTX_MOVED(fHasAudio, 196);
VTX_MOVED(fAboutRunning, 204);
VTX_MOVED(fDeviceLost, 208);
VTX_MOVED(fRepaintFrame, 212);
VTX_MOVED(fRunning, 224);
VTX_MOVED(fSweeping, 236);
VTX_MOVED(usDeviceOrd, 240);
VTX_MOVED(usChannels, 242);
VTX_MOVED(usBitsPerSample, 244);
VTX_MOVED(usSamplesPerSec, 246);
VTX_MOVED(usLineInConnectors, 248);
VTX_MOVED(usLineOutConnectors, 250);
VTX_MOVED(usMicConnectors, 252);
VTX_MOVED(usSpeakerConnectors, 254);
VTX_MOVED(usFunction, 260);
VTX_MOVED(usCurBuffer, 262);
VTX_MOVED(usFftOrder, 264);
VTX_MOVED(cxScreen, 268);
VTX_MOVED(cyScreen, 272);
VTX_MOVED(cxClient, 276);
VTX_MOVED(cyClient, 280);
VTX_MOVED(cxSizeBorder, 284);
VTX_MOVED(cySizeBorder, 288);
VTX_MOVED(cTracePoints, 292);
VTX_MOVED(cPrevTracePoints, 296);
VTX_MOVED(ausSineLoop, 300);
VTX_MOVED(aulBandLevel, 308);
VTX_MOVED(ulScopeDivisor, 352);
VTX_MOVED(szLabel, 368);
VTX_MOVED(szTime, 496);
VTX_MOVED(szDate, 505);
VTX_MOVED(adSinTable, 516);
VTX_MOVED(adCosTable, 33300);
VTX_MOVED(adRe, 66068);
VTX_MOVED(adIm, 98844);
#undef VTX_MOVED
static_assert(offsetof(AppState, adIm) + sizeof(AppState::adIm) == cbAppState && sizeof(AppState) == cbAppState,
              "adIm ends the block");

struct SampleStore {
    POINTL aptlTrace[cCapturePoints];
    POINTL aptlPrevTrace[cCapturePoints];
    SHORT asCapture[3][cSamplesPerBuffer];
    SHORT asSine[3][cSamplesPerBuffer];
    SHORT asNoise[cNoiseSamples];
};

static_assert(offsetof(SampleStore, aptlPrevTrace) == 1760 && offsetof(SampleStore, asCapture) == 3520);
static_assert(offsetof(SampleStore, asSine) == 29980 && offsetof(SampleStore, asNoise) == 56440);
static_assert(offsetof(SampleStore, asNoise) + sizeof(SampleStore::asNoise) == cbSampleStore &&
                  sizeof(SampleStore) == cbSampleStore,
              "asNoise ends the block");

// AppState.usFunction: what the program does, chosen in the Function menu.
inline constexpr USHORT usFunctionScope = 0;
inline constexpr USHORT usFunctionSine = 1;
inline constexpr USHORT usFunctionNoise = 2;

struct WindowData;

// Process-wide globals, written by the main thread during start-up and read everywhere afterwards.
extern HAB hab;
extern HMQ hmq;
extern AppState* pAppState;
extern SampleStore* pSampleStore;
extern WindowData* pWindowData;
// The result of the most recent tested system or MCI call; the window thread and the workers write it.
extern std::atomic<ULONG> ulLastRc;

// Guards the hand-over of a new trace (SampleStore.aptlTrace and AppState.cTracePoints) from the window thread
// to the scope renderer; each side holds it only for a copy of the points.
extern std::mutex mtxTrace;

// The display window's device contexts and presentation spaces.
extern HDC hdcWindow;
extern HPS hpsWindow;
extern HDC hdcMemory;
extern HPS hpsMemory;

// Whole, atomic access to a flag or count that another thread reads or writes at the same time.
template <typename T>
inline T LoadShared(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load();
}

template <typename T>
inline void StoreShared(T& field, T value)
{
    std::atomic_ref<T>(field).store(value);
}

// Samples that one thread writes while another may still read them: a capture buffer the device refills while
// the window or spectrum thread is late with it, a sine buffer a sweep step regenerates while the band display
// copies it. Element by element and relaxed: a late reader may see parts of two blocks, as a live display does,
// but never a torn sample.
inline SHORT LoadSample(const SHORT& s)
{
    return std::atomic_ref<SHORT>(const_cast<SHORT&>(s)).load(std::memory_order_relaxed);
}

inline void StoreSample(SHORT& s, SHORT value)
{
    std::atomic_ref<SHORT>(s).store(value, std::memory_order_relaxed);
}
