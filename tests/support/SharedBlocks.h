// The program's three shared blocks (pAppState, pSampleStore, pWindowData) for a unit test: zeroed, as the
// start-up's DosAllocMem gives them, and freed with the pointers set back to null when the object goes. A fixture
// holds one as a member, so that its TearDown may still read the blocks (to close their semaphores, say) before
// they go; what a test needs in them beyond zeros, the fixture sets in SetUp.
#pragma once

#include "core/AppState.h"
#include "core/WindowData.h"

#include <cstdlib>

namespace vtx::test {

class SharedBlocks {
public:
    SharedBlocks()
    {
        pAppState = static_cast<AppState*>(std::calloc(1, sizeof(AppState)));
        pSampleStore = static_cast<SampleStore*>(std::calloc(1, sizeof(SampleStore)));
        pWindowData = static_cast<WindowData*>(std::calloc(1, sizeof(WindowData)));
        if (pAppState == nullptr || pSampleStore == nullptr || pWindowData == nullptr) {
            std::abort();
        }
    }
    ~SharedBlocks()
    {
        std::free(pWindowData);
        std::free(pSampleStore);
        std::free(pAppState);
        pWindowData = nullptr;
        pSampleStore = nullptr;
        pAppState = nullptr;
    }
    SharedBlocks(const SharedBlocks&) = delete;
    SharedBlocks& operator=(const SharedBlocks&) = delete;
};

}  // namespace vtx::test
