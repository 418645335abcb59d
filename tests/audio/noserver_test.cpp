// Start-up without a sound server: the default device is not found, its MCI error is shown with a code that has a
// text, and nothing waits.
#include "AudioTestState.h"
#include "audio/Audio.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(AudioNoServer, NoDefaultDeviceAndTheErrorIsShown)
{
    ResetAudioTestState();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(QueryDefaultWaveDevice());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_GE(ShownErrors()[0], MCIERR_BASE);
    char szText[128] = {};
    EXPECT_EQ(mciGetErrorString(ShownErrors()[0], szText, sizeof szText), MCIERR_SUCCESS);
    EXPECT_EQ(pAppState->usDeviceOrd, 0);
}
