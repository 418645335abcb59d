// The whole program under a storm of random commands, as a restless user gives them: the four functions and the
// band display (F5 to F8), the input keys, slider moves, typed frequencies, sweeps with delay 0, Start and Stop,
// and the About box opened, refused with Esc and closed. It runs in this process on the real window services and
// the private sound server, so that ThreadSanitizer sees every thread of the program; afterwards the oscilloscope
// must still draw and the program must shut down in its order.
//
// Threads: the test's thread is the program's window thread; the driver thread gives the commands, posting or
// sending them as the controls and keys would; the box watcher answers any message box (and records it unless it
// is the answer to a missing input connector); the watchdog aborts the process, with the step that hung, if no
// step completes for a long while. They share only atomics.
//
// VTX_STORM_SECONDS sets the length (default 15 s; the sanitizer runs take two minutes), VTX_STORM_SEED the
// random sequence (default: from the clock, printed so that a failure can be replayed).
#include "core/AppState.h"
#include "core/Application.h"
#include "core/Startup.h"
#include "core/WindowData.h"
#include "platform/win/msgbox.h"
#include "platform/win/probe.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "ui/display/DisplayWindow.h"
#include "ui/panel/PanelInternal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

unsigned long EnvNumber(const char* pszName, unsigned long ulDefault)
{
    const char* psz = std::getenv(pszName);
    return psz != nullptr && *psz != '\0' ? std::strtoul(psz, nullptr, 10) : ulDefault;
}

ULONG ScopeAndBandChanges()
{
    ULONG c = 0;
    for (const auto& d : vtx::win::SurfaceDrawers(pAppState->hwndClient)) {
        c += d.cChanges;
    }
    return c;
}

// What the driver and the watchers report back; atomics only.
struct StormRecord {
    std::atomic<unsigned> cSteps{0};
    std::atomic<int> iLastAction{-1};
    std::atomic<unsigned> cBoxes{0};
    std::atomic<unsigned> cAboutOpened{0};
    std::atomic<bool> fDone{false};
};

enum Action { Function, Input, Slider, Typed, Sweep, Start, Stop, About, cActions };
const char* const apszActions[cActions] = {"function key", "input key", "slider move", "typed frequency",
                                           "sweep with delay 0", "Start", "Stop", "About box"};

class Driver {
public:
    Driver(StormRecord& record, unsigned uSeed, Clock::duration length)
        : record_(record), rng_(uSeed), tEnd_(Clock::now() + length)
    {
    }

    void Run()
    {
        const HAB habDriver = WinInitialize(0);
        const HMQ hmqDriver = WinCreateMsgQueue(habDriver, 0);
        while (Clock::now() < tEnd_) {
            const int iAction = Pick(0, cActions - 1);
            record_.iLastAction = iAction;
            Do(static_cast<Action>(iAction));
            ++record_.cSteps;
            std::this_thread::sleep_for(std::chrono::milliseconds(Pick(0, 40)));
        }
        // Whatever the storm left running ends; the oscilloscope is the function checked afterwards.
        Control(idStopButton);
        Command(idOscilloscope);
        WinDestroyMsgQueue(hmqDriver);
        WinTerminate(habDriver);
        record_.fDone = true;
    }

private:
    int Pick(int iLow, int iHigh) { return std::uniform_int_distribution<int>(iLow, iHigh)(rng_); }

    void Command(USHORT usCommand)
    {
        WinPostMsg(pAppState->hwndClient, WM_COMMAND, MPFROMSHORT(usCommand), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    }

    // As the graphic buttons tell their owner of a click.
    void Control(ULONG idButton)
    {
        WinPostMsg(pAppState->hwndCtlClient, WM_CONTROL, MPFROM2SHORT(idButton, GBN_BUTTONUP), nullptr);
    }

    void MoveSlider(ULONG idSlider, int iPosition)
    {
        WinSendMsg(WinWindowFromID(pAppState->hwndCtlClient, idSlider), SLM_SETSLIDERINFO,
                   MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(iPosition));
    }

    void Type(const std::string& str)
    {
        WinSetWindowText(WinWindowFromID(pAppState->hwndCtlClient, idManualFreq), str.c_str());
    }

    void Do(Action action)
    {
        switch (action) {
        case Function: {
            constexpr USHORT ausKeys[] = {idOscilloscope, idSineGenerator, idWhiteNoise, idEqualizer};
            Command(ausKeys[Pick(0, 3)]);
            break;
        }
        case Input:
            Command(Pick(0, 1) != 0 ? idMicrophone : idLineIn);
            break;
        case Slider: {
            constexpr ULONG aidSliders[] = {idVolumeSlider, idFrequencySlider, idDelaySlider, idStepSlider};
            // Past the ends too: the sliders refuse those.
            MoveSlider(aidSliders[Pick(0, 3)], Pick(-5, 210));
            break;
        }
        case Typed: {
            constexpr const char* apszOdd[] = {"", "0", "1", "abc", "20001", "99999", "-5"};
            Type(Pick(0, 3) == 0 ? std::string(apszOdd[Pick(0, 6)]) : std::to_string(Pick(2, 20000)));
            break;
        }
        case Sweep:
            MoveSlider(idDelaySlider, 0);
            MoveSlider(idStepSlider, Pick(1, 100));
            Type(std::to_string(Pick(15000, 20000)));
            Control(idStartButton);
            break;
        case Start:
            Control(idStartButton);
            break;
        case Stop:
            Control(idStopButton);
            break;
        case About:
            OpenAndCloseAbout();
            break;
        default:
            break;
        }
    }

    // The box opens in the window thread's modal loop; it is found as the active window by its title.
    HWND WaitForAbout()
    {
        const auto tGiveUp = Clock::now() + 10s;
        while (Clock::now() < tGiveUp) {
            const HWND hwnd = WinQueryActiveWindow(HWND_DESKTOP);
            char szTitle[32] = {};
            if (hwnd != NULLHANDLE && WinQueryWindowText(hwnd, sizeof szTitle, szTitle) > 0 &&
                std::string(szTitle) == "About Voltrix") {
                return hwnd;
            }
            std::this_thread::sleep_for(5ms);
        }
        return NULLHANDLE;
    }

    void OpenAndCloseAbout()
    {
        Command(idAbout);
        const HWND hwndAbout = WaitForAbout();
        if (hwndAbout == NULLHANDLE) {
            return;
        }
        ++record_.cAboutOpened;
        std::this_thread::sleep_for(std::chrono::milliseconds(Pick(0, 300)));
        if (Pick(0, 1) != 0) {
            WinPostMsg(hwndAbout, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        }
        WinPostMsg(hwndAbout, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        // Opening it again at once is part of the storm: the next step may be another About.
        const auto tGiveUp = Clock::now() + 10s;
        while (WinIsWindow(NULLHANDLE, hwndAbout) && Clock::now() < tGiveUp) {
            std::this_thread::sleep_for(5ms);
        }
    }

    StormRecord& record_;
    std::mt19937 rng_;
    Clock::time_point tEnd_;
};

// No step should take long even under the sanitizers; one that never returns is a deadlock, and the abort shows
// every thread's stack in the core or the debugger.
void Watch(const StormRecord& record)
{
    unsigned cSeen = record.cSteps;
    auto tProgress = Clock::now();
    while (!record.fDone) {
        std::this_thread::sleep_for(100ms);
        if (record.cSteps != cSeen) {
            cSeen = record.cSteps;
            tProgress = Clock::now();
        } else if (Clock::now() - tProgress > 60s) {
            const int i = record.iLastAction;
            std::fprintf(stderr, "storm: step %u (%s) has not returned for 60 s: a deadlock\n", cSeen + 1,
                         i >= 0 ? apszActions[i] : "none");
            std::abort();
        }
    }
}

void AnswerBoxes(StormRecord& record)
{
    while (!record.fDone) {
        vtx::win::MessageBoxSeen box;
        if (vtx::win::WaitForMessageBox(200, &box)) {
            // The input keys reach the device whatever it has; the test server's source has no microphone
            // connector, and Ctrl+M is told so. Any other box is a failure the device reported.
            if (box.text.find("no connector of that type") == std::string::npos) {
                std::fprintf(stderr, "storm: a message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
                ++record.cBoxes;
            }
            vtx::win::PressMessageBoxButton(box.hwnd, MBID_OK);
        }
    }
}

TEST(CommandStorm, ProgramSurvivesRandomCommandsAndStillDraws)
{
    const unsigned uSeed = static_cast<unsigned>(EnvNumber("VTX_STORM_SEED", static_cast<unsigned long>(
                                                               Clock::now().time_since_epoch().count())));
    const auto length = std::chrono::seconds(EnvNumber("VTX_STORM_SECONDS", 15));
    std::printf("storm: %lld s with seed %u (VTX_STORM_SEED replays it)\n",
                static_cast<long long>(length.count()), uSeed);
    std::fflush(stdout);  // a sanitizer's report ends the process at once: the seed must be out before

    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    ASSERT_TRUE(InitApplication());
    ASSERT_TRUE(StartApplication(DisplayWindowProc));
    ASSERT_TRUE(pAppState->fHasAudio) << "the private sound server answers";

    StormRecord record;
    Driver driver(record, uSeed, length);
    std::thread watchdog(Watch, std::cref(record));
    std::thread boxes(AnswerBoxes, std::ref(record));
    std::thread storm([&driver] { driver.Run(); });

    // After the storm the oscilloscope gets two seconds to draw; then the window is closed as a user closes it.
    std::atomic<ULONG> cChangesAfterStorm{0};
    std::atomic<ULONG> cChangesAtClose{0};
    std::atomic<long long> llCloseNs{0};
    std::thread closer([&] {
        while (!record.fDone) {
            std::this_thread::sleep_for(10ms);
        }
        cChangesAfterStorm = ScopeAndBandChanges();
        std::this_thread::sleep_for(2s);
        cChangesAtClose = ScopeAndBandChanges();
        llCloseNs = Clock::now().time_since_epoch().count();
        WinPostMsg(pAppState->hwndClient, WM_CLOSE, nullptr, nullptr);
    });

    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
    }
    const auto dQuit = Clock::now().time_since_epoch() - Clock::duration(llCloseNs.load());
    storm.join();
    closer.join();
    watchdog.join();
    boxes.join();

    EndApplication();

    std::printf("storm: %u steps, %u About boxes, %u message boxes\n", record.cSteps.load(),
                record.cAboutOpened.load(), record.cBoxes.load());
    EXPECT_GT(record.cSteps.load(), 0u) << "the storm gave commands";
    EXPECT_EQ(record.cBoxes.load(), 0u) << "the device reported an error during the storm";
    EXPECT_GT(cChangesAtClose.load(), cChangesAfterStorm.load()) << "the oscilloscope draws after the storm";
    EXPECT_LT(dQuit, 5s) << "WM_CLOSE ends the loop at once";
}

}  // namespace
