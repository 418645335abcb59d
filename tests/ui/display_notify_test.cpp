// A capture buffer's message that the stopped capture had queued before a switch to a generator, handled after
// the switch: it changes nothing, so the generator's trace shows the buffer that plays. The display window's own
// command and notification procedures on the real window services (offscreen), with a device that takes every
// request and plays nothing.
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/WindowData.h"
#include "dsp/Generators.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "tests/support/SharedBlocks.h"
#include "tests/support/msgbox.h"
#include "ui/display/DisplayInternal.h"

#include <gtest/gtest.h>

ULONG mciSendCommand(USHORT /*usDeviceID*/, USHORT /*usMessage*/, ULONG /*ulParam1*/, PVOID /*pParam2*/,
                     USHORT /*usUserParm*/)
{
    return MCIERR_SUCCESS;
}

namespace {

constexpr LONG cxClient = 508;
constexpr LONG cyClient = 380;

// Hands the device's playlist messages to the display window's handler, as the display window does.
MRESULT ProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == MM_MCIPLAYLISTMESSAGE) {
        return DisplayPlaylistMessage(LONGFROMMP(mp2));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

ULONG Posts(HEV hev)
{
    ULONG ulCount = 0;
    DosResetEventSem(hev, &ulCount);
    return ulCount;
}

// The trace's height for a sample, with the band display on (W = cx - 176) and 16-bit full scale.
LONG SampleY(SHORT sValue)
{
    const LONG lHeight = cyClient - 16;
    return sValue * lHeight / 65535 + lHeight / 2 + 8;
}

class LateCaptureMessage : public testing::TestWithParam<std::tuple<USHORT, ULONG>> {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "VTXPROBE", ProbeProc, 0, 0);
    }
    void SetUp() override
    {
        pAppState->fDeviceOpen = TRUE;
        pAppState->fCanPlay = TRUE;
        pAppState->usBitsPerSample = 16;
        pAppState->usSamplesPerSec = 44100;
        pAppState->ulScopeDivisor = 65535;
        pAppState->cxClient = cxClient;
        pAppState->cyClient = cyClient;
        pWindowData->usFreqPos = 5;
        pWindowData->usVolume = 50;
        pWindowData->fEqualizer = 1;
        ASSERT_EQ(DosCreateEventSem(nullptr, &pAppState->hevDisplay, 0, FALSE), NO_ERROR);
        ASSERT_EQ(DosCreateEventSem(nullptr, &pAppState->hevFft, 0, FALSE), NO_ERROR);
        GenerateNoise();
        hwnd_ = WinCreateWindow(HWND_OBJECT, "VTXPROBE", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(hwnd_, NULLHANDLE);
        pAppState->hwndClient = hwnd_;
    }
    void TearDown() override
    {
        WinDestroyWindow(hwnd_);
        DosCloseEventSem(pAppState->hevDisplay);
        DosCloseEventSem(pAppState->hevFft);
    }
    vtx::test::SharedBlocks blocks_;
    HWND hwnd_ = NULLHANDLE;
};

TEST_P(LateCaptureMessage, ChangesNothingAndTheTraceShowsWhatPlays)
{
    const auto [usBuffer, ulCommand] = GetParam();
    // The oscilloscope has filled all three capture buffers; the last trace came from another than the late one.
    // (The playback form rewrites the byte counts, so the late message draws nothing itself: what it spoils is
    // the buffer index the generator's trace and the band display read.)
    BuildCapturePlaylist(cbCaptureBuffer);
    for (USHORT k = 0; k < 3; ++k) {
        Playlist[1 + 2 * k].ulOperand3 = cbCaptureBuffer;
        for (int i = 0; i < cSamplesPerBuffer; ++i) {
            pSampleStore->asCapture[k][i] = static_cast<SHORT>(1000 * (k + 1));
        }
    }
    pAppState->usCurBuffer = static_cast<USHORT>((usBuffer + 1) % 3);

    // The capture's message is queued, then the user switches, then the message comes in.
    ASSERT_TRUE(WinPostMsg(hwnd_, MM_MCIPLAYLISTMESSAGE, nullptr, MPFROMLONG(ulMsgCaptureBuffer0 + usBuffer)));
    DisplayCommand(hwnd_, static_cast<USHORT>(ulCommand));
    const USHORT usPlaying = pAppState->usCurBuffer;
    Posts(pAppState->hevDisplay);
    Posts(pAppState->hevFft);
    vtx::test::PumpMessages(hab, 20);
    EXPECT_EQ(pAppState->usCurBuffer, usPlaying) << "the buffer that plays";
    EXPECT_EQ(pAppState->cTracePoints, 0u) << "no capture trace";
    EXPECT_EQ(Posts(pAppState->hevDisplay), 0u) << "the scope renderer was woken";
    EXPECT_EQ(Posts(pAppState->hevFft), 0u) << "the band display was woken";

    // The generator's own trace: the first 200 samples of the played buffer.
    ASSERT_TRUE(WinPostMsg(hwnd_, MM_MCIPLAYLISTMESSAGE, nullptr, MPFROMLONG(ulMsgTrace)));
    vtx::test::PumpMessages(hab, 20);
    ASSERT_EQ(pAppState->cTracePoints, 200u);
    const SHORT* asPlayed = ulCommand == idWhiteNoise ? pSampleStore->asNoise : pSampleStore->asSine[0];
    int cWrong = 0;
    for (int i = 0; i < 200; ++i) {
        cWrong += pSampleStore->aptlTrace[i].y != SampleY(asPlayed[i]) ? 1 : 0;
    }
    EXPECT_EQ(cWrong, 0) << "trace points that are not the played samples";
    // And the tone is there: 500 Hz spans the height and crests twice in 200 samples.
    if (ulCommand == idSineGenerator) {
        LONG yMin = cyClient, yMax = 0;
        for (int i = 0; i < 200; ++i) {
            yMin = std::min(yMin, pSampleStore->aptlTrace[i].y);
            yMax = std::max(yMax, pSampleStore->aptlTrace[i].y);
        }
        EXPECT_GT(yMax - yMin, (cyClient - 16) * 9 / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(BuffersAndGenerators, LateCaptureMessage,
                         testing::Combine(testing::Values(USHORT(0), USHORT(1), USHORT(2)),
                                          testing::Values(ULONG(idSineGenerator), ULONG(idWhiteNoise))),
                         [](const auto& info) {
                             return "Buffer" + std::to_string(std::get<0>(info.param)) +
                                 (std::get<1>(info.param) == idSineGenerator ? "ThenSine" : "ThenNoise");
                         });

}  // namespace
