// Shared blocks and the recording ShowMciError of the audio tests. The test thread resets and reads; a second test
// thread may report as the sweep thread does, so reports are taken under a lock.
#include "AudioTestState.h"

#include "core/Report.h"
#include "tests/support/SharedBlocks.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_mutexShown;
std::vector<ULONG> g_aulShown;
std::unique_ptr<vtx::test::SharedBlocks> g_pBlocks;

}  // namespace

void ShowMciError(ULONG ulError)
{
    std::lock_guard<std::mutex> lock(g_mutexShown);
    g_aulShown.push_back(ulError);
}

void ResetAudioTestState()
{
    g_pBlocks.reset();  // the old blocks go first: their end sets the pointers back to null
    g_pBlocks = std::make_unique<vtx::test::SharedBlocks>();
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
