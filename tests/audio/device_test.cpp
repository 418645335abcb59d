// The audio operations on a private sound server (null sink, 1 kHz sine source): start-up, five seconds of
// capture, the sine and noise playback heard at the sink's monitor, stopping and rewinding, and failures shown.
// Notifications arrive at a collecting window that does what the display window does with them.
#include "AudioTestState.h"
#include "audio/Audio.h"
#include "tests/support/pulse/Inbox.h"
#include "tests/support/pulse/Monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The tone's frequency from the median distance between rising zero crossings. A test source's player that falls
// behind under load leaves a stretch of silence in the source, which would pull a mean over the buffer down; a
// wrong rate or a scrambled buffer moves the median as it moves the mean.
double MedianPeriodFrequency(const int16_t* ps, size_t c, double dRate)
{
    std::vector<double> adAt;
    for (size_t i = 1; i < c; ++i) {
        if (ps[i - 1] < 0 && ps[i] >= 0) {
            adAt.push_back(static_cast<double>(i - 1) + static_cast<double>(-ps[i - 1]) / (ps[i] - ps[i - 1]));
        }
    }
    if (adAt.size() < 3) {
        return 0.0;
    }
    std::vector<double> adPeriod;
    for (size_t i = 1; i < adAt.size(); ++i) {
        adPeriod.push_back(adAt[i] - adAt[i - 1]);
    }
    std::nth_element(adPeriod.begin(), adPeriod.begin() + static_cast<std::ptrdiff_t>(adPeriod.size() / 2),
                     adPeriod.end());
    return dRate / adPeriod[adPeriod.size() / 2];
}

std::string Shell(const char* pszCommand)
{
    std::string strOut;
    if (FILE* pf = popen(pszCommand, "r")) {
        char ach[256];
        while (fgets(ach, sizeof ach, pf) != nullptr) {
            strOut += ach;
        }
        pclose(pf);
    }
    return strOut;
}

// Start-up as the main routine does it, with the collecting window as the display client.
void StartUp()
{
    ResetAudioTestState();
    pAppState->hwndClient = CreateInbox();
    ASSERT_TRUE(QueryDefaultWaveDevice());
    OpenWaveDevice(pAppState->hwndClient);
    ASSERT_TRUE(pAppState->fDeviceOpen);
    QueryDeviceCaps();
    EnableConnectors();
    SetWaveFormat();
}

void ShutDown()
{
    StopAudio();
    CloseWaveDevice();
}

// The display window's part: each trace message disarms the entry that sent it.
void DisarmOnTrace()
{
    SetNoticeHook([](const Notice& n) {
        if (n.msg == MM_MCIPLAYLISTMESSAGE && n.mp2 == ulMsgTrace) {
            DisarmTraceMessage();
        }
    });
}

std::vector<ULONG_PTR> PlaylistValues()
{
    std::vector<ULONG_PTR> a;
    for (const Notice& n : NoticesOf(MM_MCIPLAYLISTMESSAGE)) {
        a.push_back(n.mp2);
    }
    return a;
}

}  // namespace

TEST(AudioDevice, StartUpFindsOpensAndSettlesTheDevice)
{
    StartUp();
    EXPECT_EQ(pAppState->usDeviceOrd, 1);
    EXPECT_NE(pAppState->mciOpenParms.usDeviceID, 0);
    EXPECT_EQ(pAppState->fHasAudio, TRUE);
    EXPECT_EQ(pAppState->fCanRecord, TRUE);
    EXPECT_EQ(pAppState->fCanPlay, TRUE);
    EXPECT_EQ(pAppState->usLineInConnectors, 1);
    EXPECT_EQ(pAppState->usMicConnectors, 0);
    EXPECT_EQ(pAppState->usSpeakerConnectors, 1);
    EXPECT_EQ(pAppState->usLineOutConnectors, 0);
    EXPECT_EQ(pAppState->ulScopeDivisor, 65535u);
    EXPECT_EQ(pAppState->usChannels, 1);
    EXPECT_EQ(pAppState->usSamplesPerSec, 44100);
    EXPECT_EQ(ShownErrors(), std::vector<ULONG>{});
    ShutDown();
    EXPECT_EQ(pAppState->mciOpenParms.usDeviceID, 0);
    EXPECT_EQ(ShownErrors(), std::vector<ULONG>{});
}

// Five seconds of the oscilloscope's capture: 2000 once with at most 1470 bytes, then 2001 and 2002 in turn with
// 8820 bytes each, ten a second, none lost, each holding the source's 1 kHz tone when its message arrives.
TEST(AudioDevice, CapturesTenBuffersASecondOfTheSourceTone)
{
    StartUp();
    std::vector<ULONG> aulCounts;
    std::vector<double> adFreq;
    std::chrono::steady_clock::time_point tFirst{};
    SetNoticeHook([&](const Notice& n) {
        if (n.msg == MM_MCIPLAYLISTMESSAGE) {
            if (aulCounts.empty()) {
                tFirst = std::chrono::steady_clock::now();
            }
            const USHORT k = static_cast<USHORT>(n.mp2 - ulMsgCaptureBuffer0);
            aulCounts.push_back(CaptureBytes(k));
            adFreq.push_back(MedianPeriodFrequency(pSampleStore->asCapture[k], aulCounts.back() / 2, 44100.0));
        }
    });
    StartCapture();
    PumpMessages(5000ms);
    const auto tEnd = std::chrono::steady_clock::now();
    StopAudio();
    const std::vector<ULONG_PTR> aValues = PlaylistValues();
    ASSERT_GE(aValues.size(), 2u);
    EXPECT_EQ(aValues[0], 2000u);
    EXPECT_LE(aulCounts[0], cbFirstCapture);
    for (size_t i = 1; i < aValues.size(); ++i) {
        EXPECT_EQ(aValues[i], i % 2 == 1 ? 2001u : 2002u) << i;
        EXPECT_EQ(aulCounts[i], cbCaptureBuffer) << i;
    }
    // A new PipeWire record stream brings silence until its link to the source runs (about 120 ms), which the
    // first, short buffer falls in; PulseAudio's sine source has the tone from the first sample.
    const char* pszServer = std::getenv("VTX_SOUND_SERVER");
    const size_t iFirstTone = pszServer != nullptr && std::string(pszServer) == "pipewire" ? 1 : 0;
    for (size_t i = iFirstTone; i < adFreq.size(); ++i) {
        EXPECT_NEAR(adFreq[i], 1000.0, 10.0) << i;
    }
    // Every buffer due since the first is there: none lost, none early. Counted from the first buffer's arrival,
    // not from the start: a new stream's first sound may come late (PipeWire links it to the source first).
    ASSERT_NE(tFirst, std::chrono::steady_clock::time_point{});
    const double dDue = 1 + std::floor(std::chrono::duration<double>(tEnd - tFirst).count() / 0.1);
    EXPECT_NEAR(static_cast<double>(aValues.size()), dDue, 1.0);
    EXPECT_EQ(ShownErrors(), std::vector<ULONG>{});
    ShutDown();
}

// The sine generator's playback: 2010 once, one 2011 per arming, and the tone at the sink at its frequency and
// at the set volume; StopAudio returns with the device stopped.
TEST(AudioDevice, PlaysTheSineAtItsVolumeWithOneTracePerArming)
{
    StartUp();
    DisarmOnTrace();
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    StopAudio();
    pAppState->usCurBuffer = 1;
    pAppState->usFunction = usFunctionSine;
    ArmTraceMessage();
    for (int i = 0; i < cSamplesPerBuffer; ++i) {
        pSampleStore->asSine[1][i] = static_cast<SHORT>(24000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    }
    SetVolume(40);
    StartPlayback();
    PumpMessages(600ms);
    ArmTraceMessage();
    PumpMessages(600ms);
    ArmTraceMessage();
    PumpMessages(600ms);
    StopAudio();
    EXPECT_EQ(Shell("pactl list sink-inputs | grep 'media.name = \"Voltrix'"), "") << "still playing after StopAudio";
    StopMonitor(rec);

    EXPECT_EQ(PlaylistValues(), (std::vector<ULONG_PTR>{2010, 2011, 2011, 2011}));
    const std::vector<int16_t> aRec = MonitorSamples(rec);
    const size_t iFirst = FirstLoud(aRec.data(), aRec.size(), 1000);
    ASSERT_GT(aRec.size(), iFirst + 66150);
    const int16_t* ps = aRec.data() + iFirst + 22050;
    EXPECT_NEAR(BlockFrequency(ps, 44100, 44100.0), 440.0, 4.4);
    EXPECT_NEAR(BlockAmplitude(ps, 44100), 24000.0 * 0.4, 24000.0 * 0.4 * 0.02);
    EXPECT_EQ(ShownErrors(), std::vector<ULONG>{});
    ShutDown();
}

// White noise: the 22050 samples of the noise buffer, whole and in a loop; RewindAudio starts the list over.
TEST(AudioDevice, PlaysTheNoiseBufferInALoopAndRewinds)
{
    StartUp();
    DisarmOnTrace();
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> dist(-20000, 20000);
    for (SHORT& s : pSampleStore->asNoise) {
        s = static_cast<SHORT>(dist(gen));
    }
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    StopAudio();
    pAppState->usFunction = usFunctionNoise;
    ArmTraceMessage();
    SetVolume(100);
    RewindAudio();
    StartPlayback();
    PumpMessages(1500ms);
    StopMonitor(rec);
    EXPECT_EQ(PlaylistValues(), (std::vector<ULONG_PTR>{2010, 2011}));
    RewindAudio();
    PumpMessages(300ms);
    EXPECT_EQ(PlaylistValues(), (std::vector<ULONG_PTR>{2010, 2011, 2010})) << "the list starts over";
    StopAudio();

    // The recording follows the buffer sample for sample, wrapping from its last sample to its first.
    const std::vector<int16_t> aRec = MonitorSamples(rec);
    const size_t iFirst = FirstLoud(aRec.data(), aRec.size(), 1000);
    ASSERT_GT(aRec.size(), iFirst + 44100);
    const LoopMatch match = MatchLoop(aRec.data() + iFirst, 44100, pSampleStore->asNoise, cNoiseSamples);
    EXPECT_GE(match.cMatched, 44100u * 95 / 100);
    EXPECT_GE(match.cWraps, 1u);
    EXPECT_EQ(ShownErrors(), std::vector<ULONG>{});
    ShutDown();
}

// The sweep thread restarts the tone while the window thread switches functions; neither takes a lock. The
// device serves them one command at a time and the list's words are written whole, so nothing breaks and the
// last StopAudio leaves the device stopped.
TEST(AudioDevice, RestartsFromTwoThreadsAtOnce)
{
    StartUp();
    pAppState->usFunction = usFunctionSine;
    auto restart = [] {
        for (int i = 0; i < 30; ++i) {
            StopAudio();
            RewindAudio();
            ArmTraceMessage();
            StartPlayback();
        }
    };
    std::thread sweep(restart);
    restart();
    sweep.join();
    StopAudio();
    EXPECT_EQ(Shell("pactl list sink-inputs | grep 'media.name = \"Voltrix'"), "");
    EXPECT_EQ(ShownErrors(), std::vector<ULONG>{});
    ShutDown();
}

// Failures are shown with the device's code: a play without an open device, a microphone that is not there.
TEST(AudioDevice, FailuresAreShownWithTheirCodes)
{
    StartUp();
    SelectInput(TRUE);
    EXPECT_EQ(pWindowData->fMicrophone, 1u);
    SelectInput(FALSE);
    EXPECT_EQ(pWindowData->fMicrophone, 0u);
    EXPECT_EQ(ShownErrors(), std::vector<ULONG>{MCIERR_INVALID_CONNECTOR_TYPE});
    ShutDown();
    ShownErrors().clear();
    StartPlayback();
    StartCapture();
    EXPECT_EQ(ShownErrors(), (std::vector<ULONG>{MCIERR_INVALID_DEVICE_ID, MCIERR_INVALID_DEVICE_ID}));
    for (ULONG ulError : ShownErrors()) {
        char szText[128] = {};
        EXPECT_EQ(mciGetErrorString(ulError, szText, sizeof szText), MCIERR_SUCCESS);
    }
}
