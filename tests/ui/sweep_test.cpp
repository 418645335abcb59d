// The frequency sweep against the device: its steps, Stop, and a function switch that comes while a step drives
// the device. The control panel and the display window's commands on the real window services (offscreen), with
// a device that records every request it completes and can hold one back, as a busy server would.
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/Flags.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/prf/prf.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "tests/support/Scratch.h"
#include "tests/support/SharedBlocks.h"
#include "tests/support/msgbox.h"
#include "tests/ui/PanelControls.h"
#include "ui/display/DisplayInternal.h"
#include "ui/panel/ControlPanel.h"
#include "ui/panel/PanelInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Request {
    USHORT usMessage;
    std::thread::id thread;
    std::chrono::steady_clock::time_point t;  // when the device completed it
};

std::mutex g_lock;
std::condition_variable g_cv;
std::vector<Request> g_aDone;  // g_lock
bool g_fHoldPlay = false;  // g_lock: the next MCI_PLAY waits until released
bool g_fHeld = false;  // g_lock
bool g_fRelease = false;  // g_lock

std::vector<Request> Done()
{
    std::lock_guard guard(g_lock);
    return g_aDone;
}

}  // namespace

ULONG mciSendCommand(USHORT /*usDeviceID*/, USHORT usMessage, ULONG /*ulFlags*/, PVOID /*pParam*/,
                     USHORT /*usUserParm*/)
{
    std::unique_lock guard(g_lock);
    if (usMessage == MCI_PLAY && g_fHoldPlay) {
        g_fHoldPlay = false;
        g_fHeld = true;
        g_cv.notify_all();
        g_cv.wait_for(guard, std::chrono::seconds(5), [] { return g_fRelease; });
    }
    g_aDone.push_back(Request{usMessage, std::this_thread::get_id(), std::chrono::steady_clock::now()});
    return MCIERR_SUCCESS;
}

namespace {

// Hands the commands to the display window's handler, as the display window does.
MRESULT DisplayProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        return DisplayCommand(hwnd, SHORT1FROMMP(mp1));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

using vtx::test::ArmPosition;
using vtx::test::ControlText;

class SweepTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "VTXSECOND", ControlWindowProc, CS_SIZEREDRAW, 0);
        WinRegisterClass(hab, "VTXPROBE", DisplayProc, 0, 0);
    }
    void SetUp() override
    {
        pAppState->fDeviceOpen = TRUE;
        pAppState->fCanPlay = TRUE;
        pAppState->usBitsPerSample = 16;
        pAppState->usSamplesPerSec = 44100;
        pAppState->usFunction = usFunctionSine;
        pWindowData->usVolume = 50;
        pWindowData->usFreqPos = 1;
        pWindowData->usSweepDelay = 5;  // 50 ms: the window thread is idle between steps
        pWindowData->usSweepStep = 100;
        std::strcpy(pWindowData->szManualFreq, "100");

        hwndDisplay_ = WinCreateWindow(HWND_OBJECT, "VTXPROBE", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                                       nullptr);
        pAppState->hwndClient = hwndDisplay_;
        ULONG fl = flControlFrame;
        pAppState->hwndCtlFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "VTXSECOND", "", 0, NULLHANDLE, 1001,
                                                     &pAppState->hwndCtlClient);
        hwndPanel_ = pAppState->hwndCtlClient;
        WinSetWindowPos(pAppState->hwndCtlFrame, HWND_TOP, 0, 0, 230, 370, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        vtx::test::PumpMessages(hab);
        ASSERT_TRUE(WinIsWindowShowing(hwndPanel_));
        std::lock_guard guard(g_lock);
        g_aDone.clear();  // the panel's creation set the volume
        g_fHoldPlay = g_fHeld = g_fRelease = false;
    }
    void TearDown() override
    {
        Press(idStopButton);
        PumpUntil([] { return pAppState->tidSweep == 0; });
        WinDestroyWindow(pAppState->hwndCtlFrame);
        WinDestroyWindow(hwndDisplay_);
    }

    void Press(ULONG idButton)
    {
        WinSendMsg(hwndPanel_, WM_CONTROL, MPFROM2SHORT(idButton, GBN_BUTTONUP), nullptr);
    }
    // Serves this thread's messages, as the program's loop does, for ms: while a sweep runs there may be no quiet
    // moment to wait for, and a run meant to last ms would go on as long as the steps keep coming.
    static void PumpFor(std::chrono::milliseconds ms)
    {
        const auto tEnd = std::chrono::steady_clock::now() + ms;
        QMSG qmsg;
        while (std::chrono::steady_clock::now() < tEnd) {
            if (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
                WinDispatchMsg(hab, &qmsg);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    // Serves this thread's messages, as the program's loop does, until fnDone holds (at most 10 s).
    static bool PumpUntil(const std::function<bool()>& fnDone)
    {
        for (int i = 0; i < 1000; ++i) {
            if (fnDone()) {
                return true;
            }
            vtx::test::PumpMessages(hab, 10);
        }
        return fnDone();
    }
    static std::string StoredFrequency()
    {
        char sz[cbManualFreq] = {};
        GetManualFreq(sz);
        return sz;
    }

    vtx::test::SharedBlocks blocks_;
    HWND hwndDisplay_ = NULLHANDLE;
    HWND hwndPanel_ = NULLHANDLE;
};

// Each step restarts the tone at its frequency, and the controls and the settings show that frequency, on the
// window thread alone; after Stop they still agree with the tone that plays.
TEST_F(SweepTest, StepsMoveTheControlsAndTheToneTogether)
{
    Press(idStartButton);
    ASSERT_TRUE(PumpUntil([] { return StoredFrequency() == "500"; })) << "stored: " << StoredFrequency();
    Press(idStopButton);
    ASSERT_TRUE(PumpUntil([] { return pAppState->tidSweep == 0; })) << "the sweep thread was not collected";
    EXPECT_EQ(pAppState->fSweeping, 0);

    const std::string sFreq = StoredFrequency();
    const int iFreq = std::atoi(sFreq.c_str());
    ASSERT_GE(iFreq, 500);
    EXPECT_EQ(ControlText(hwndPanel_, idManualFreq), sFreq);
    EXPECT_EQ(ArmPosition(hwndPanel_, idFrequencySlider), iFreq / 100);
    EXPECT_EQ(ControlText(hwndPanel_, idFrequencyReadout), std::to_string(iFreq / 100 * 100) + " Hz");
    EXPECT_EQ(pWindowData->usFreqPos, iFreq / 100);
    const double dStep = 2 * 3.1415926536 * iFreq / 44100;
    EXPECT_EQ(pSampleStore->asSine[pAppState->usCurBuffer][1], static_cast<SHORT>(std::sin(dStep) * 32767))
        << "the buffer that plays holds " << iFreq << " Hz";

    const auto aDone = Done();
    const size_t cSteps = static_cast<size_t>((iFreq - 100) / 100);
    std::string sSeen;
    for (const auto& r : aDone) {
        sSeen += std::to_string(r.usMessage) + " ";
    }
    ASSERT_EQ(aDone.size(), 3 * cSteps) << "stop, rewind and play for each step: " << sSeen;
    const USHORT ausStep[] = {MCI_STOP, MCI_SEEK, MCI_PLAY};
    for (size_t i = 0; i < aDone.size(); ++i) {
        EXPECT_EQ(aDone[i].usMessage, ausStep[i % 3]) << "request " << i;
        EXPECT_EQ(aDone[i].thread, std::this_thread::get_id()) << "request " << i << " not on the window thread";
    }
}

// Settings at the edges: a start typed past the highest typed tone sweeps from that tone (one step, then the end),
// a step of 0 plays its tone once and leaves it playing, a start of 0 sweeps from 1 Hz, a step that lands on the
// slider's position 200 goes on to the next, and a delay of 0 still leaves 10 ms between steps.
TEST_F(SweepTest, EdgeSettingsPlayOnlyTonesTheControlsAllow)
{
    struct Case {
        const char* pszStart;
        USHORT usDelay;
        USHORT usStep;
        int msRun;  // then Stop; 0: the sweep ends by itself
        size_t cMinTones;
        size_t cMaxTones;
        const char* pszLast;  // the frequency the sweep leaves stored, or nullptr
    } aCases[] = {
        {"30000", 0, 100, 0, 1, 1, "20100"}, {"300", 1, 0, 300, 1, 1, "300"},      {"0", 1, 0, 300, 1, 1, "1"},
        {"19950", 0, 100, 0, 2, 2, "20150"}, {"100", 0, 100, 200, 1, 22, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszStart);
        SetManualFreq(c.pszStart);
        pWindowData->usFreqPos = 1;
        pWindowData->usSweepDelay = c.usDelay;
        pWindowData->usSweepStep = c.usStep;
        {
            std::lock_guard guard(g_lock);
            g_aDone.clear();
        }
        Press(idStartButton);
        if (c.msRun > 0) {
            PumpFor(std::chrono::milliseconds(c.msRun));
            Press(idStopButton);
        }
        ASSERT_TRUE(PumpUntil([] { return pAppState->tidSweep == 0; })) << "the sweep did not end";
        size_t cTones = 0;
        for (const auto& r : Done()) {
            cTones += r.usMessage == MCI_PLAY ? 1 : 0;
        }
        EXPECT_GE(cTones, c.cMinTones);
        EXPECT_LE(cTones, c.cMaxTones);
        if (c.pszLast != nullptr) {
            EXPECT_EQ(StoredFrequency(), c.pszLast);
            const int iLast = std::atoi(c.pszLast);
            EXPECT_EQ(pWindowData->usFreqPos, iLast / 100);
            const double dStep = 2 * 3.1415926536 * iLast / 44100;
            EXPECT_EQ(pSampleStore->asSine[pAppState->usCurBuffer][1], static_cast<SHORT>(std::sin(dStep) * 32767));
        }
    }
}

// Each tone of a sweep sounds for at least the delay, and for at least 10 ms when the delay is 0: the time from
// one step's start of the tone to the next step's stop of it.
TEST_F(SweepTest, EachToneSoundsForTheDelayAndForTenMillisecondsAtLeast)
{
    struct Case {
        USHORT usDelay;
        int msLeast;
    } aCases[] = {{0, 10}, {1, 10}, {3, 30}};
    for (const Case& c : aCases) {
        SCOPED_TRACE("delay " + std::to_string(c.usDelay));
        SetManualFreq("100");
        pWindowData->usFreqPos = 1;
        pWindowData->usSweepDelay = c.usDelay;
        {
            std::lock_guard guard(g_lock);
            g_aDone.clear();
        }
        Press(idStartButton);
        PumpFor(std::chrono::milliseconds(400));
        Press(idStopButton);
        ASSERT_TRUE(PumpUntil([] { return pAppState->tidSweep == 0; })) << "the sweep did not end";

        const auto aDone = Done();
        int cTones = 0;
        double msShortest = 1e9;
        for (size_t i = 1; i < aDone.size(); ++i) {
            if (aDone[i].usMessage == MCI_STOP && aDone[i - 1].usMessage == MCI_PLAY) {
                const std::chrono::duration<double, std::milli> played = aDone[i].t - aDone[i - 1].t;
                msShortest = std::min(msShortest, played.count());
                ++cTones;
            }
        }
        ASSERT_GE(cTones, 5) << "the sweep took too few steps to tell";
        EXPECT_GE(msShortest, c.msLeast) << "a tone was cut after " << msShortest << " ms";
    }
}

// Stop while a step waits for the window thread (which here serves nothing): the step is dropped whole, so the
// controls, the settings and the tone stay at the start.
TEST_F(SweepTest, StopBeforeTheWindowThreadTookAStepDropsItWhole)
{
    pWindowData->usSweepDelay = 0;
    Press(idStartButton);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Press(idStopButton);
    ASSERT_TRUE(PumpUntil([] { return pAppState->tidSweep == 0; })) << "the sweep thread was not collected";

    EXPECT_EQ(StoredFrequency(), "100");
    EXPECT_EQ(ControlText(hwndPanel_, idManualFreq), "100");
    EXPECT_EQ(ArmPosition(hwndPanel_, idFrequencySlider), 1);
    EXPECT_EQ(pWindowData->usFreqPos, 1);
    EXPECT_TRUE(Done().empty()) << "the device was driven";
}

// F5 while a step's tone restart waits on the device: the switch comes after the step, so the oscilloscope's
// capture is the last start the device sees, and the sweep goes on without sound while the panel is hidden.
TEST_F(SweepTest, AFunctionSwitchDuringAStepsDeviceWorkComesAfterIt)
{
    {
        std::lock_guard guard(g_lock);
        g_fHoldPlay = true;
    }
    std::thread switcher([this] {
        std::unique_lock guard(g_lock);
        if (!g_cv.wait_for(guard, std::chrono::seconds(5), [] { return g_fHeld; })) {
            return;
        }
        guard.unlock();
        WinPostMsg(hwndDisplay_, WM_COMMAND, MPFROMSHORT(idOscilloscope), MPFROMSHORT(CMDSRC_ACCELERATOR));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time for a switch that does not wait
        guard.lock();
        g_fRelease = true;
        g_cv.notify_all();
    });
    Press(idStartButton);
    const bool fSwitched = PumpUntil([] { return pAppState->usFunction == usFunctionScope; });
    switcher.join();
    ASSERT_TRUE(fSwitched) << "F5 was not carried out";
    ASSERT_TRUE(PumpUntil([] { return StoredFrequency() == "400"; })) << "the sweep went on: " << StoredFrequency();

    const auto aDone = Done();
    ASSERT_FALSE(aDone.empty());
    size_t iRecord = aDone.size();
    for (size_t i = 0; i < aDone.size(); ++i) {
        EXPECT_EQ(aDone[i].thread, std::this_thread::get_id()) << "request " << i << " not on the window thread";
        if (aDone[i].usMessage == MCI_RECORD) {
            iRecord = i;
        }
    }
    ASSERT_LT(iRecord, aDone.size()) << "the oscilloscope never started";
    EXPECT_EQ(iRecord, aDone.size() - 1) << "a request followed the oscilloscope's start: " << aDone.back().usMessage;
}

// A sweep from settings read back from Voltrix.INI, as the program reads them at start-up: a stored step, delay
// or frequency position that no control can set is the default, so the first step from "100" plays 200 Hz
// (not 40100 Hz, heard near 4 kHz, nor 99 Hz from a step of 65535, nor no step at all from a position past 200),
// and comes after the default delay of a second rather than minutes.
TEST_F(SweepTest, AStoredSettingPastItsControlSweepsAsTheDefault)
{
    struct Case {
        const char* name;
        USHORT usDelay;
        USHORT usStep;
        USHORT usFreqPos;
    } aCases[] = {
        {"settings the controls can set", 5, 100, 1},
        {"a step of 40000", 5, 40000, 1},
        {"a step of 65535", 5, 65535, 1},
        {"a step of 101", 5, 101, 1},
        {"a frequency position of 65535", 5, 100, 65535},
        {"a delay of 65535", 65535, 100, 1},
    };
    const std::string profile = vtx::test::ScratchFolder() + "/Voltrix.INI";
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.name);
        WindowData stored = *pWindowData;
        stored.usSweepDelay = c.usDelay;
        stored.usSweepStep = c.usStep;
        stored.usFreqPos = c.usFreqPos;
        std::strcpy(stored.szManualFreq, "100");
        std::remove(profile.c_str());
        HINI hini = PrfOpenProfile(hab, profile.c_str());
        ASSERT_TRUE(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", &stored, cbWindowData));
        // The start-up's load, into the fixture's block.
        WindowData* pFixture = pWindowData;
        pAppState->hini = hini;
        LoadWindowData();
        ASSERT_NE(pWindowData, pFixture);
        *pFixture = *pWindowData;
        DosFreeMem(pWindowData);
        pWindowData = pFixture;
        pAppState->hini = NULLHANDLE;
        PrfCloseProfile(hini);
        {
            std::lock_guard guard(g_lock);
            g_aDone.clear();
        }

        // The first step's tone; Stop before the window thread takes another.
        const auto tStart = std::chrono::steady_clock::now();
        Press(idStartButton);
        const auto played = [] {
            const auto aDone = Done();
            return std::any_of(aDone.begin(), aDone.end(), [](const Request& r) { return r.usMessage == MCI_PLAY; });
        };
        const bool fPlayed = PumpUntil([&] { return played() || pAppState->tidSweep == 0; }) && played();
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - tStart;
        Press(idStopButton);
        ASSERT_TRUE(PumpUntil([] { return pAppState->tidSweep == 0; })) << "the sweep did not end";
        if (!fPlayed) {
            ADD_FAILURE() << "no step was taken";
            continue;
        }
        EXPECT_LT(waited.count(), 3.0) << "the first step came late";
        EXPECT_EQ(StoredFrequency(), "200");
        const double dStep = 2 * 3.1415926536 * 200 / 44100;
        EXPECT_EQ(pSampleStore->asSine[pAppState->usCurBuffer][1], static_cast<SHORT>(std::sin(dStep) * 32767))
            << "the tone is not 200 Hz";
    }
}

}  // namespace
