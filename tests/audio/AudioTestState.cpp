// Shared blocks and the recording ShowMciError of the audio tests. The test thread resets and reads; a second test
// thread may report as the sweep thread does, so reports are taken under a lock.
#include "AudioTestState.h"

#include "core/Report.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_mutexShown;
std::vector<ULONG> g_aulShown;
std::unique_ptr<AppState> g_pAppState;
std::unique_ptr<SampleStore> g_pSampleStore;
std::unique_ptr<WindowData> g_pWindowData;

}  // namespace

void ShowMciError(ULONG ulError)
{
    std::lock_guard<std::mutex> lock(g_mutexShown);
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
