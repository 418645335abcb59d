// Shared blocks and the recording ShowMciError of the audio tests; test thread only.
#include "AudioTestState.h"

#include "core/Report.h"

#include <memory>

namespace {

std::vector<ULONG> g_aulShown;
std::unique_ptr<AppState> g_pAppState;
std::unique_ptr<SampleStore> g_pSampleStore;
std::unique_ptr<WindowData> g_pWindowData;

}  // namespace

void ShowMciError(ULONG ulError)
{
    g_aulShown.push_back(ulError);
}

void ResetAudioTestState()
{
    g_pAppState = std::make_unique<AppState>();
    g_pSampleStore = std::make_unique<SampleStore>();
    g_pWindowData = std::make_unique<WindowData>();
    pAppState = g_pAppState.get();
    pSampleStore = g_pSampleStore.get();
    pWindowData = g_pWindowData.get();
    pAppState->usChannels = 2;
    pAppState->usBitsPerSample = 16;
    pAppState->usSamplesPerSec = 44100;
    pAppState->fRunning = TRUE;
    g_aulShown.clear();
}

std::vector<ULONG>& ShownErrors()
{
    return g_aulShown;
}
