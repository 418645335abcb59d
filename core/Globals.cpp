// Definitions of the process-wide globals; see AppState.h.
#include "core/AppState.h"

HAB hab = NULLHANDLE;
HMQ hmq = NULLHANDLE;
// Stays null until start-up allocates the block; ReportError and ShowMciError test for that before
// using it.
AppState* pAppState = nullptr;
SampleStore* pSampleStore = nullptr;
WindowData* pWindowData = nullptr;
std::atomic<ULONG> ulLastRc{0};
std::mutex mtxTrace;

HDC hdcWindow = NULLHANDLE;
HPS hpsWindow = NULLHANDLE;
HDC hdcMemory = NULLHANDLE;
HPS hpsMemory = NULLHANDLE;
