// The shared blocks for the signal tests: each test gets zero-filled AppState, SampleStore and WindowData in the
// globals, with the start-up values the signal functions read and the transform tables built.
#pragma once

#include "core/AppState.h"
#include "core/WindowData.h"
#include "dsp/Fft.h"
#include "tests/support/SharedBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

class DspBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        pAppState->usChannels = 2;
        pAppState->usBitsPerSample = 16;
        pAppState->usSamplesPerSec = 44100;
        pAppState->usFftOrder = 12;
        pAppState->fDeviceOpen = TRUE;
        pAppState->fCanPlay = TRUE;
        BuildSinTable();
        BuildCosTable();
    }

    vtx::test::SharedBlocks blocks_;

    // Byte copies of the blocks, to show that a call wrote nothing, or nothing outside what it owns.
    static std::unique_ptr<AppState> CopyOfState()
    {
        auto p = std::make_unique<AppState>();
        std::memcpy(p.get(), pAppState, sizeof(AppState));
        return p;
    }

    static std::unique_ptr<SampleStore> CopyOfStore()
    {
        auto p = std::make_unique<SampleStore>();
        std::memcpy(p.get(), pSampleStore, sizeof(SampleStore));
        return p;
    }
};
