// The whole program under a storm of random commands, as a restless user gives them, while the world around it
// changes: the four functions and the band display (F5 to F8, to either window), the input keys, slider moves,
// typed frequencies, sweeps with delay 0, Start and Stop, the About box opened, refused with Esc and closed, the
// display window moved and activated. Meanwhile the sound server is killed and started again at chosen moments
// (during capture, during playback, during a sweep, right after a function switch), its default input and output
// change, and an input and an output are plugged in and pulled out; error boxes stay up for a while and are
// answered at random (button, Enter or Esc) while the commands go on. It runs in this process on the real window
// services and a sound server of the test's own (PulseAudio, or PipeWire when VTX_SOUND_SERVER says so), so that
// the sanitizers see every thread of the program.
//
// Afterwards the server is killed once more and comes back: the program, activated, must draw a capture trace
// within two seconds of that, F6 must play the set frequency at the set level, and F3 must end the window loop
// within a second, with no box from any of it.
//
// Threads: the test's thread is the program's window thread; the driver thread gives the commands, posting or
// sending them as the controls and keys would; the world thread works the server; the box watcher answers the
// message boxes; the watchdog posts a heartbeat to an object window of the window thread and, when the window
// thread has handled no message for five seconds (or a step of the driver has not returned for a minute), prints
// every thread's stack and aborts. They share only atomics, and the server object belongs to the world thread
// until the storm is over.
//
// VTX_STORM_SECONDS sets the length (default 15 s), VTX_STORM_SEED the random sequence (default: from the clock,
// printed first so that a failure can be replayed). VTX_TEST_PATIENCE stretches the time limits for the slow
// sanitizer builds.
#include "app/Application.h"
#include "app/Startup.h"
#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/win/menus.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "tests/support/Scratch.h"
#include "tests/support/pulse/Monitor.h"
#include "tests/support/pulse/OwnServer.h"
#include "ui/display/DisplayWindow.h"
#include "ui/panel/PanelInternal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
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

Clock::duration Patient(Clock::duration d)
{
    return d * static_cast<long>(std::max(1ul, EnvNumber("VTX_TEST_PATIENCE", 1)));
}

long long NowNs()
{
    return Clock::now().time_since_epoch().count();
}

bool OnPipeWire()
{
    const char* psz = std::getenv("VTX_SOUND_SERVER");
    return psz != nullptr && std::string(psz) == "pipewire";
}

// The newest change any thread made to the oscilloscope and band surface, in steady-clock nanoseconds.
long long LatestDrawingNs()
{
    long long ll = 0;
    for (const auto& d : vtx::win::SurfaceDrawers(pAppState->hwndClient)) {
        ll = std::max(ll, d.llLatestNs);
    }
    return ll;
}

// What the threads report to each other; atomics only.
struct StormRecord {
    std::atomic<unsigned> cSteps{0};
    std::atomic<int> iLastAction{-1};
    std::atomic<unsigned> cBoxes{0};
    std::atomic<unsigned> cBoxesAfterStorm{0};
    std::atomic<unsigned> cAboutOpened{0};
    std::atomic<unsigned> cAboutLeftOver{0};  // of those, closed only at the storm's end
    std::atomic<unsigned> cAboutNotClosed{0};  // still shown 10 s after their OK
    std::atomic<unsigned> cKills{0};
    std::atomic<unsigned> cDefaultChanges{0};
    std::atomic<unsigned> cPlugs{0};
    std::atomic<unsigned> cServerFailures{0};
    std::atomic<bool> fDriverDone{false};
    std::atomic<bool> fWorldDone{false};
    std::atomic<bool> fChecking{false};  // the storm is over: from now on a box is a failure
    std::atomic<bool> fLoopEnded{false};
    std::atomic<long long> llHeartbeatNs{0};  // when the window thread last handled the watchdog's message
    std::atomic<long long> llNoBoxNs{0};  // when the box watcher last found no box waiting
};
StormRecord* g_pRecord = nullptr;

constexpr ULONG WM_HEARTBEAT = WM_USER + 1;
constexpr ULONG WM_SNAPSHOT = WM_USER + 2;  // mp1: the AfterStorm to fill in, on the window thread
HWND g_hwndHeartbeat = NULLHANDLE;
void TakeSnapshot(void* pvAfter);

MRESULT HeartbeatProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_HEARTBEAT) {
        g_pRecord->llHeartbeatNs = NowNs();
        return nullptr;
    }
    if (msg == WM_SNAPSHOT) {
        TakeSnapshot(PVOIDFROMMP(mp1));
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

enum Action { Function, Input, Slider, Typed, Sweep, Start, Stop, About, Move, Activate, cActions };
const char* const apszActions[cActions] = {
    "function key", "input key", "slider move", "typed frequency",     "sweep with delay 0",
    "Start",        "Stop",      "About box",   "display window move", "display window activation"};

void Command(HWND hwnd, USHORT usCommand)
{
    WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(usCommand), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
}

void MoveSlider(ULONG idSlider, int iPosition)
{
    WinSendMsg(WinWindowFromID(pAppState->hwndCtlClient, idSlider), SLM_SETSLIDERINFO,
               MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(iPosition));
}

// As the host tells the display frame that the person clicked it (after it had lost the activation).
void ActivateDisplay()
{
    WinPostMsg(pAppState->hwndFrame, WM_ACTIVATE, MPFROMSHORT(0), MPFROMHWND(pAppState->hwndFrame));
    WinPostMsg(pAppState->hwndFrame, WM_ACTIVATE, MPFROMSHORT(1), MPFROMHWND(pAppState->hwndFrame));
}

class Driver {
public:
    Driver(StormRecord& record, unsigned uSeed, Clock::duration length)
        : record_(record), rng_(uSeed), tEnd_(Clock::now() + length)
    {}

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
        Command(pAppState->hwndClient, idOscilloscope);
        CloseLeftoverAbout();
        WinDestroyMsgQueue(hmqDriver);
        WinTerminate(habDriver);
        record_.fDriverDone = true;
    }

private:
    int Pick(int iLow, int iHigh)
    {
        return std::uniform_int_distribution<int>(iLow, iHigh)(rng_);
    }

    // As the graphic buttons tell their owner of a click.
    void Control(ULONG idButton)
    {
        WinPostMsg(pAppState->hwndCtlClient, WM_CONTROL, MPFROM2SHORT(idButton, GBN_BUTTONUP), nullptr);
    }

    void Type(const std::string& str)
    {
        WinSetWindowText(WinWindowFromID(pAppState->hwndCtlClient, idManualFreq), str.c_str());
    }

    void Do(Action action)
    {
        switch (action) {
        case Function: {
            // F5 to F8 in the display window, or in the control panel, which forwards them.
            constexpr USHORT ausDisplay[] = {idOscilloscope, idSineGenerator, idWhiteNoise, idEqualizer};
            constexpr USHORT ausPanel[] = {idPanelOscilloscope, idPanelSineGenerator, idPanelWhiteNoise,
                                           idPanelEqualizer};
            const int i = Pick(0, 3);
            if (Pick(0, 1) != 0) {
                Command(pAppState->hwndClient, ausDisplay[i]);
            } else {
                Command(pAppState->hwndCtlClient, ausPanel[i]);
            }
            break;
        }
        case Input: Command(pAppState->hwndClient, Pick(0, 1) != 0 ? idMicrophone : idLineIn); break;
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
        case Start: Control(idStartButton); break;
        case Stop: Control(idStopButton); break;
        case About: OpenAndCloseAbout(); break;
        case Move:
            // A call from this thread that the window thread carries out, whatever loop it is in.
            WinSetWindowPos(pAppState->hwndFrame, HWND_TOP, Pick(0, 400), Pick(0, 300), 0, 0, SWP_MOVE);
            break;
        case Activate: ActivateDisplay(); break;
        default: break;
        }
    }

    // The box opens in the window thread's modal loop, perhaps inside another box's, and perhaps under a message
    // box that holds the activation: it is found through the probe, whichever window is active. Once dismissed it
    // is hidden; the window itself goes only when the loops opened over it have ended.
    void CloseAbout(const vtx::win::DialogSeen& dialog)
    {
        ++record_.cAboutOpened;
        std::this_thread::sleep_for(std::chrono::milliseconds(Pick(0, 300)));
        if (Pick(0, 1) != 0) {
            WinPostMsg(dialog.hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        }
        // As a click on its OK button tells it; the box ends on nothing else.
        WinPostMsg(dialog.hwnd, WM_COMMAND, MPFROMSHORT(idAboutOk), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        const auto tGiveUp = Clock::now() + 10s;
        while (WinIsWindowVisible(dialog.hwnd) && Clock::now() < tGiveUp) {
            std::this_thread::sleep_for(5ms);
        }
        if (WinIsWindowVisible(dialog.hwnd)) {
            ++record_.cAboutNotClosed;
        }
    }

    // A box that opens later than the wait here (the window thread busy with a server that went) is closed by the
    // next wait, or at the storm's end. Opening it again at once is part of the storm: the next step may be another.
    void OpenAndCloseAbout()
    {
        Command(pAppState->hwndClient, idAbout);
        vtx::win::DialogSeen dialog;
        if (vtx::win::WaitForDialog(10000, &dialog)) {
            CloseAbout(dialog);
        }
    }

    // No box of the storm's stays open into the checks: one left open holds every step and box opened under it.
    void CloseLeftoverAbout()
    {
        vtx::win::DialogSeen dialog;
        while (vtx::win::WaitForDialog(3000, &dialog)) {
            CloseAbout(dialog);
            ++record_.cAboutLeftOver;
        }
    }

    StormRecord& record_;
    std::mt19937 rng_;
    Clock::time_point tEnd_;
};

// The sound server's side of the storm: it dies and comes back, its defaults change, devices come and go.
class World {
public:
    World(vtx::test::OwnServer& server, StormRecord& record, unsigned uSeed, Clock::duration length)
        : server_(server), record_(record), rng_(uSeed), tEnd_(Clock::now() + length)
    {}

    void Run()
    {
        while (Clock::now() < tEnd_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(Pick(200, 2500)));
            switch (Pick(0, 5)) {
            case 0:
            case 1: KillAndRestart(); break;
            case 2: ChangeDefaultInput(); break;
            case 3: ChangeDefaultOutput(); break;
            case 4: PlugInput(); break;
            default: PlugOutput(); break;
            }
        }
        record_.fWorldDone = true;
    }

private:
    int Pick(int iLow, int iHigh)
    {
        return std::uniform_int_distribution<int>(iLow, iHigh)(rng_);
    }

    // The moment of the kill: any, during capture, during playback, during a sweep, right after a function key.
    void KillAndRestart()
    {
        const int iMoment = Pick(0, 4);
        const auto tGiveUp = Clock::now() + 3s;
        auto reached = [iMoment] {
            const USHORT usFunction = LoadShared(pAppState->usFunction);
            switch (iMoment) {
            case 1: return usFunction == usFunctionScope;
            case 2: return usFunction == usFunctionSine || usFunction == usFunctionNoise;
            case 3: return LoadShared(pAppState->fSweeping) != 0;
            default: return true;
            }
        };
        while (!reached() && Clock::now() < tGiveUp) {
            std::this_thread::sleep_for(5ms);
        }
        if (iMoment == 4) {
            constexpr USHORT ausKeys[] = {idOscilloscope, idSineGenerator, idWhiteNoise};
            Command(pAppState->hwndClient, ausKeys[Pick(0, 2)]);
            std::this_thread::sleep_for(std::chrono::milliseconds(Pick(0, 30)));
        }
        server_.Kill();
        ++record_.cKills;
        std::this_thread::sleep_for(std::chrono::milliseconds(Pick(0, 3000)));
        Restart();
    }

    void Restart()
    {
        fInput_ = false;
        fOutput_ = false;
        if (!server_.Start()) {
            ++record_.cServerFailures;
            std::fprintf(stderr, "storm: the sound server did not come back\n");
        }
    }

    std::string BuiltinInput() const
    {
        return OnPipeWire() ? "vtx_sine.monitor" : "vtx_sine";
    }

    void ChangeDefaultInput()
    {
        std::string strSource = Pick(0, 2) == 0 ? "vtx_null.monitor" : BuiltinInput();
        if (fInput_ && Pick(0, 1) != 0) {
            strSource = strInput_;
        }
        server_.Pactl("set-default-source " + strSource);
        ++record_.cDefaultChanges;
    }

    void ChangeDefaultOutput()
    {
        server_.Pactl(std::string("set-default-sink ") + (fOutput_ && Pick(0, 1) != 0 ? "vtx_out" : "vtx_null"));
        ++record_.cDefaultChanges;
    }

    // An input plugged in (often becoming the default), or pulled out while it may be the one recorded from.
    void PlugInput()
    {
        if (fInput_) {
            server_.RemoveTone("vtx_in");
            fInput_ = false;
        } else {
            strInput_ = server_.AddTone("vtx_in", 2000);
            fInput_ = !strInput_.empty();
            if (fInput_ && Pick(0, 2) != 0) {
                server_.Pactl("set-default-source " + strInput_);
            }
        }
        ++record_.cPlugs;
    }

    // The same with an output: a second sink, the one played to when it is the default.
    void PlugOutput()
    {
        if (fOutput_) {
            server_.Pactl("unload-module " + strOutputModule_);
            fOutput_ = false;
        } else {
            strOutputModule_.clear();
            if (FILE* pf = popen("pactl load-module module-null-sink sink_name=vtx_out 2>/dev/null", "r")) {
                char ach[32] = {};
                if (fgets(ach, sizeof ach, pf) != nullptr) {
                    strOutputModule_ = std::to_string(std::atoi(ach));
                }
                fOutput_ = pclose(pf) == 0 && !strOutputModule_.empty();
            }
            if (fOutput_ && Pick(0, 1) != 0) {
                server_.Pactl("set-default-sink vtx_out");
            }
        }
        ++record_.cPlugs;
    }

    vtx::test::OwnServer& server_;
    StormRecord& record_;
    std::mt19937 rng_;
    Clock::time_point tEnd_;
    bool fInput_ = false;
    bool fOutput_ = false;
    std::string strInput_;
    std::string strOutputModule_;
};

// Every thread's stack, from a debugger attached to this process; then the process ends.
[[noreturn]] void DumpStacksAndAbort()
{
    std::fflush(stdout);
    const std::string strCommand = "gdb -p " + std::to_string(getpid()) +
        " -batch -nx -ex 'set confirm off' -ex 'thread apply all bt' 1>&2 2>/dev/null";
    if (std::system(strCommand.c_str()) != 0) {
        std::fprintf(stderr, "storm: no debugger to show the threads' stacks\n");
    }
    std::abort();
}

// The window thread must handle a message at least every five seconds, whatever loop it is in (a message box,
// the About box, a menu); a step of the driver that has not returned in a minute is a deadlock too.
void Watch(const StormRecord& record, HWND hwndHeartbeat)
{
    const auto dHeartbeat = Patient(5s);
    unsigned cSeen = record.cSteps;
    auto tProgress = Clock::now();
    while (!record.fLoopEnded) {
        WinPostMsg(hwndHeartbeat, WM_HEARTBEAT, nullptr, nullptr);
        std::this_thread::sleep_for(100ms);
        const auto dSilent = std::chrono::nanoseconds(NowNs() - record.llHeartbeatNs);
        if (dSilent > dHeartbeat) {
            std::fprintf(stderr, "storm: the window thread has handled no message for %lld ms (step %u, %s)\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(dSilent).count()),
                         record.cSteps.load(), record.iLastAction >= 0 ? apszActions[record.iLastAction] : "none");
            DumpStacksAndAbort();
        }
        if (record.cSteps != cSeen || record.fDriverDone) {
            cSeen = record.cSteps;
            tProgress = Clock::now();
        } else if (Clock::now() - tProgress > 60s) {
            const int i = record.iLastAction;
            std::fprintf(stderr, "storm: step %u (%s) has not returned for 60 s: a deadlock\n", cSeen + 1,
                         i >= 0 ? apszActions[i] : "none");
            DumpStacksAndAbort();
        }
    }
}

// Leaves each box up for a while and answers it as a person might: its button, Enter or Esc.
void AnswerBoxes(StormRecord& record, unsigned uSeed)
{
    std::mt19937 rng(uSeed);
    auto pick = [&rng](int iLow, int iHigh) { return std::uniform_int_distribution<int>(iLow, iHigh)(rng); };
    std::set<std::string> seen;
    while (!record.fLoopEnded) {
        vtx::win::MessageBoxSeen box;
        if (!vtx::win::WaitForMessageBox(200, &box)) {
            record.llNoBoxNs = NowNs();
            continue;
        }
        ++record.cBoxes;
        if (record.fChecking) {
            ++record.cBoxesAfterStorm;
            std::fprintf(stderr, "storm: a message box after the storm \"%s\": %s\n", box.caption.c_str(),
                         box.text.c_str());
        } else if (seen.insert(box.text).second) {
            std::printf("storm: box \"%s\"\n", box.text.c_str());
        }
        // A person's pause and key while the storm goes on; once its commands end, the boxes they left are
        // answered at once by their button, so that the checks begin within seconds however many are open.
        if (!record.fDriverDone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 2000)));
            switch (pick(0, 2)) {
            case 1: vtx::win::ProbeKey(VK_NEWLINE, 0, 0); break;
            case 2: vtx::win::ProbeKey(VK_ESC, 0, 0); break;
            default: break;
            }
            // A key that went to another window leaves the box up: then its button.
            const auto tGiveUp = Clock::now() + 500ms;
            while (WinIsWindow(NULLHANDLE, box.hwnd) && Clock::now() < tGiveUp) {
                std::this_thread::sleep_for(10ms);
            }
        }
        vtx::win::PressMessageBoxButton(box.hwnd, MBID_OK);
    }
}

// The last half second the monitor heard, after letting the sound settle.
std::vector<int16_t> Listen(std::chrono::milliseconds settle)
{
    MonitorRecording rec;
    if (!StartMonitor(rec)) {
        return {};
    }
    std::this_thread::sleep_for(settle);
    std::vector<int16_t> as = MonitorSamples(rec);
    StopMonitor(rec);
    const size_t c = std::min<size_t>(as.size(), 22050);
    return std::vector<int16_t>(as.end() - static_cast<std::ptrdiff_t>(c), as.end());
}

// What is checked once the storm is over; filled in by the checking thread.
struct AfterStorm {
    bool fServerBack = false;
    long long llBackNs = 0;
    long long llTraceNs = 0;  // the first drawing after the server came back; 0: none
    long long llLossSeenNs = -1;  // from the kill to the program's notice of the loss; -1: never
    double dFrequency = 0.0;
    double dAmplitude = 0.0;
    size_t cHeard = 0;
    std::atomic<long long> llExitNs{0};
    // The program's state as the checks began, for the report of a failure.
    USHORT usFunction = 0;
    BOOL fDeviceLost = FALSE;
    BOOL fSweeping = FALSE;
    USHORT usFreqPosAtF6 = 0;
    USHORT usFreqPosAt6 = 0;
    // Just before F6: a sweep thread not yet collected, whether the panel shows, the active window's title.
    TID tidSweepAtF6 = 0;
    BOOL fPanelShowingAtF6 = FALSE;
    std::string strActiveAtF6;
};

// The window thread's own state, read where it is written.
void TakeSnapshot(void* pvAfter)
{
    AfterStorm& after = *static_cast<AfterStorm*>(pvAfter);
    after.tidSweepAtF6 = pAppState->tidSweep;
    after.fPanelShowingAtF6 = WinIsWindowShowing(pAppState->hwndCtlClient);
    char szTitle[64] = {};
    WinQueryWindowText(WinQueryActiveWindow(HWND_DESKTOP), sizeof szTitle, szTitle);
    after.strActiveAtF6 = szTitle;
}

void CheckAfterStorm(vtx::test::OwnServer& server, StormRecord& record, AfterStorm& after)
{
    while (!record.fDriverDone || !record.fWorldDone) {
        std::this_thread::sleep_for(10ms);
    }
    // The server's side may have pressed a function key after the driver's last F5 (a kill right after one): the
    // checks begin in the oscilloscope all the same.
    Command(pAppState->hwndClient, idOscilloscope);
    const auto tScopeGiveUp = Clock::now() + Patient(5s);
    while (LoadShared(pAppState->usFunction) != usFunctionScope && Clock::now() < tScopeGiveUp) {
        std::this_thread::sleep_for(10ms);
    }
    // The driver's last commands (Stop, the oscilloscope) are carried out, and the boxes of the storm answered,
    // before the server goes once more.
    std::this_thread::sleep_for(500ms);
    const long long llCalm = NowNs();
    while (record.llNoBoxNs < llCalm) {
        std::this_thread::sleep_for(50ms);
    }
    record.fChecking = true;
    const long long llKillNs = NowNs();
    server.Kill();
    // The person sees the trace stop before the server is back and clicks: the program must have noticed the
    // loss by then. Under load the notice can take longer than the pause a person makes.
    const auto tLossGiveUp = Clock::now() + Patient(5s);
    while (Clock::now() < tLossGiveUp && !LoadShared(pAppState->fDeviceLost)) {
        std::this_thread::sleep_for(10ms);
    }
    if (LoadShared(pAppState->fDeviceLost)) {
        after.llLossSeenNs = NowNs() - llKillNs;
    }
    std::this_thread::sleep_for(1s);
    after.fServerBack = server.Start();
    after.llBackNs = NowNs();
    after.usFunction = LoadShared(pAppState->usFunction);
    after.fDeviceLost = LoadShared(pAppState->fDeviceLost);
    after.fSweeping = LoadShared(pAppState->fSweeping);
    // The person clicks the display window: it takes the device back and the trace runs again.
    ActivateDisplay();
    const auto tGiveUp = Clock::now() + Patient(2s);
    while (Clock::now() < tGiveUp && after.llTraceNs == 0) {
        if (const long long ll = LatestDrawingNs(); ll > after.llBackNs) {
            after.llTraceNs = ll;
        }
        std::this_thread::sleep_for(10ms);
    }

    // F6 with the volume at 60 and the frequency at 500 Hz: the tone at 0.50 of full scale.
    MoveSlider(idVolumeSlider, 60);
    MoveSlider(idFrequencySlider, 6);
    after.usFreqPosAt6 = LoadShared(pWindowData->usFreqPos);
    MoveSlider(idFrequencySlider, 5);
    after.usFreqPosAtF6 = LoadShared(pWindowData->usFreqPos);
    WinSendMsg(g_hwndHeartbeat, WM_SNAPSHOT, MPFROMP(&after), nullptr);
    Command(pAppState->hwndClient, idSineGenerator);
    const std::vector<int16_t> as = Listen(1200ms);
    after.cHeard = as.size();
    if (!as.empty()) {
        after.dFrequency = BlockFrequency(as.data(), as.size(), 44100.0);
        after.dAmplitude = BlockAmplitude(as.data(), as.size()) / 32767.0;
    }

    after.llExitNs = NowNs();
    Command(pAppState->hwndClient, idExit);
}

TEST(CommandStorm, ProgramSurvivesRandomCommandsAndAChangingServerAndStillWorks)
{
    const unsigned uSeed = static_cast<unsigned>(EnvNumber("VTX_STORM_SEED", static_cast<unsigned long>(NowNs())));
    const auto length = std::chrono::seconds(EnvNumber("VTX_STORM_SECONDS", 15));
    std::printf("storm: %lld s on %s with seed %u (VTX_STORM_SEED replays it)\n",
                static_cast<long long>(length.count()), OnPipeWire() ? "PipeWire" : "PulseAudio", uSeed);
    std::fflush(stdout);  // a sanitizer's report ends the process at once: the seed must be out before

    // The settings file F3 writes lands in the test's own folder; the message file is found beside the test.
    ASSERT_EQ(chdir(vtx::test::ScratchFolder().c_str()), 0);
    vtx::test::OwnServer server;
    ASSERT_TRUE(server.Start());

    StormRecord record;
    g_pRecord = &record;
    record.llHeartbeatNs = NowNs();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    ASSERT_TRUE(WinRegisterClass(hab, "VTXSTORMHEARTBEAT", HeartbeatProc, 0, 0));
    const HWND hwndHeartbeat = WinCreateWindow(HWND_OBJECT, "VTXSTORMHEARTBEAT", "", 0, 0, 0, 0, 0, NULLHANDLE,
                                               HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(hwndHeartbeat, NULLHANDLE);
    g_hwndHeartbeat = hwndHeartbeat;
    ASSERT_TRUE(InitApplication());
    ASSERT_TRUE(StartApplication(DisplayWindowProc));
    ASSERT_TRUE(pAppState->fHasAudio) << "the private sound server answers";

    Driver driver(record, uSeed, length);
    World world(server, record, uSeed + 1, length);
    AfterStorm after;
    std::thread watchdog(Watch, std::cref(record), hwndHeartbeat);
    std::thread boxes(AnswerBoxes, std::ref(record), uSeed + 2);
    std::thread storm([&driver] { driver.Run(); });
    std::thread worldThread([&world] { world.Run(); });
    std::thread checker(CheckAfterStorm, std::ref(server), std::ref(record), std::ref(after));

    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
    }
    const auto dQuit = std::chrono::nanoseconds(NowNs() - after.llExitNs);
    record.fLoopEnded = true;
    storm.join();
    worldThread.join();
    checker.join();
    watchdog.join();
    boxes.join();
    WinDestroyWindow(hwndHeartbeat);

    EndApplication();
    const auto dEnded = std::chrono::nanoseconds(NowNs() - after.llExitNs);

    std::printf("storm: %u steps, %u About boxes, %u message boxes, %u server kills, %u default changes, "
                "%u devices plugged or pulled\n",
                record.cSteps.load(), record.cAboutOpened.load(), record.cBoxes.load(), record.cKills.load(),
                record.cDefaultChanges.load(), record.cPlugs.load());
    std::printf("storm: afterwards a trace %lld ms after the server was back, F6 heard at %.1f Hz and %.3f of full "
                "scale, F3 ended the loop in %lld ms and the program in %lld ms\n",
                after.llTraceNs != 0 ? (after.llTraceNs - after.llBackNs) / 1000000 : -1LL, after.dFrequency,
                after.dAmplitude, static_cast<long long>(dQuit.count() / 1000000),
                static_cast<long long>(dEnded.count() / 1000000));
    std::printf("storm: the loss noticed %lld ms after the kill; when the server came back: function %u, device "
                "lost %d, sweeping %d; frequency position at F6 %u (%u)\n",
                after.llLossSeenNs >= 0 ? after.llLossSeenNs / 1000000 : -1LL, after.usFunction, after.fDeviceLost,
                after.fSweeping, after.usFreqPosAtF6, after.usFreqPosAt6);
    std::printf("storm: before F6 the sweep thread %lu, the panel %s, the active window \"%s\"; About boxes left "
                "open by the storm and closed at its end: %u\n",
                static_cast<unsigned long>(after.tidSweepAtF6), after.fPanelShowingAtF6 ? "showing" : "not showing",
                after.strActiveAtF6.c_str(), record.cAboutLeftOver.load());
    EXPECT_GT(record.cSteps.load(), 0u) << "the storm gave commands";
    EXPECT_EQ(record.cServerFailures.load(), 0u) << "the test's server came back each time";
    ASSERT_TRUE(after.fServerBack) << "the test's server came back after the storm";
    EXPECT_GE(after.llLossSeenNs, 0) << "the program noticed that its server had gone";
    EXPECT_NE(after.llTraceNs, 0) << "a capture trace within two seconds of the server being back";
    EXPECT_EQ(record.cAboutNotClosed.load(), 0u) << "each About box closed on its OK";
    EXPECT_EQ(after.tidSweepAtF6, 0u) << "Stop ended the storm's sweep and its thread was collected";
    ASSERT_GE(after.cHeard, 11025u) << "the sink played something after F6";
    EXPECT_NEAR(after.dFrequency, 500.0, 5.0) << "F6 plays the set frequency";
    EXPECT_NEAR(after.dAmplitude, 0.50, 0.02) << "F6 plays at the set volume less 10";
    EXPECT_LT(dQuit, Patient(1s)) << "F3 ends the window loop within a second";
    EXPECT_LT(dEnded, Patient(1s)) << "and the program has ended its work within that second";
    EXPECT_EQ(record.cBoxesAfterStorm.load(), 0u) << "no box once the server is back";
}

}  // namespace
