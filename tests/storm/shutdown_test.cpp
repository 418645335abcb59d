// Ending the program while a sweep with no delay restarts the tone as fast as it can: by F3 and by closing either
// window. The whole program, its own main routine included, runs in a child process on the private sound server;
// the test asks for result code 1 within a second of the key or the close, no message box, and no device request
// once the device has been closed.
//
// The child reports to the test through a pipe, one line per event, written at once (the process ends in DosExit,
// with no chance to say anything afterwards):
//   "quit NS"        the key or the close is given now (steady-clock nanoseconds)
//   "late MSG"       a device request MSG after the device was closed
//   "box TEXT"       a message box opened (it is answered, so that nothing waits on it)
//   "error TEXT"     the driver could not set the scene up
// The device requests are seen by a wrapper around mciSendCommand (the linker's --wrap), which passes each on.
#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/mci/mci.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "tests/support/Scratch.h"
#include "ui/panel/PanelInternal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

int VoltrixMain(int argc, char* argv[]);

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int g_fdReport = -1;

void Report(const std::string& line)
{
    const std::string text = line + "\n";
    (void)!write(g_fdReport, text.data(), text.size());
}

long long NowNs()
{
    return Clock::now().time_since_epoch().count();
}

// A limit stretched by VTX_TEST_PATIENCE, as the sanitizer builds run the program several times slower.
Clock::duration Patient(Clock::duration d)
{
    const char* psz = std::getenv("VTX_TEST_PATIENCE");
    const int n = psz != nullptr ? std::atoi(psz) : 1;
    return d * (n >= 1 ? n : 1);
}

enum class Ending { KeyF3, CloseDisplay, ClosePanel };

struct DeviceWatch {
    std::mutex lock;  // one request at a time, as the device takes them anyway
    bool fClosed = false;
    bool fDriverStarted = false;
    std::atomic<unsigned> cPlays{0};
    Ending ending = Ending::KeyF3;
};
DeviceWatch g_watch;

void Drive(HWND hwndClient);

}  // namespace

// The device requests of the child: each goes on to the device; one after a successful MCI_CLOSE is reported.
// The first capture start means the display window exists: the driver starts then.
extern "C" ULONG __real__Z14mciSendCommandttjPvt(USHORT, USHORT, ULONG, PVOID, USHORT);
extern "C" ULONG __wrap__Z14mciSendCommandttjPvt(USHORT usDeviceID, USHORT usMessage, ULONG ulParam1, PVOID pParam2,
                                                 USHORT usUserParm)
{
    std::lock_guard guard(g_watch.lock);
    if (g_watch.fClosed) {
        Report("late " + std::to_string(usMessage));
    }
    const ULONG ulRc = __real__Z14mciSendCommandttjPvt(usDeviceID, usMessage, ulParam1, pParam2, usUserParm);
    if (usMessage == MCI_CLOSE && ulRc == MCIERR_SUCCESS) {
        g_watch.fClosed = true;
    }
    if (usMessage == MCI_PLAY) {
        ++g_watch.cPlays;
    }
    if (usMessage == MCI_RECORD && !g_watch.fDriverStarted) {
        g_watch.fDriverStarted = true;
        std::thread(Drive, pAppState->hwndClient).detach();
    }
    return ulRc;
}

namespace {

bool WaitFor(Clock::duration limit, const auto& done)
{
    const auto tEnd = Clock::now() + Patient(limit);
    while (!done()) {
        if (Clock::now() > tEnd) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void SetSlider(HWND hwndPanel, ULONG idSlider, LONG lPosition)
{
    WinSendMsg(WinWindowFromID(hwndPanel, idSlider), SLM_SETSLIDERINFO,
               MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(lPosition));
}

// The driver: the sine generator, a sweep with delay 0 and step 1 Hz from 100 Hz (twenty thousand steps, far
// more than the test lasts), and once the sweep restarts the tone, the ending the case asks for.
void Drive(HWND hwndClient)
{
    const HAB habDriver = WinInitialize(0);
    WinCreateMsgQueue(habDriver, 0);
    // A sent message is carried out by the window thread's loop: start-up is over when it returns, and what
    // start-up stored is seen here.
    WinSendMsg(hwndClient, WM_NULL, nullptr, nullptr);
    const HWND hwndPanel = pAppState->hwndCtlClient;
    const HWND hwndFrame = pAppState->hwndFrame;
    const HWND hwndPanelFrame = pAppState->hwndCtlFrame;
    WinPostMsg(hwndClient, WM_COMMAND, MPFROMSHORT(idSineGenerator), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    if (!WaitFor(10s, [&] { return WinIsWindowShowing(hwndPanel) != FALSE; })) {
        Report("error the control panel did not show");
        return;
    }
    SetSlider(hwndPanel, idDelaySlider, 0);
    SetSlider(hwndPanel, idStepSlider, 1);
    const unsigned cPlaysBefore = g_watch.cPlays;
    WinPostMsg(hwndPanel, WM_CONTROL, MPFROM2SHORT(idStartButton, GBN_BUTTONUP), nullptr);
    if (!WaitFor(10s, [&] { return g_watch.cPlays >= cPlaysBefore + 20; })) {
        Report("error the sweep did not restart the tone");
        return;
    }

    Report("quit " + std::to_string(NowNs()));
    switch (g_watch.ending) {
    case Ending::KeyF3:
        if (!vtx::win::ProbeKey(VK_F3, 0, 0)) {
            Report("error F3 was not delivered");
        }
        break;
    case Ending::CloseDisplay:
        // As the host reports a click on the window's close button.
        WinPostMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
        break;
    case Ending::ClosePanel: WinPostMsg(hwndPanelFrame, WM_CLOSE, nullptr, nullptr); break;
    }
}

void AnswerBoxes()
{
    for (;;) {
        vtx::win::MessageBoxSeen box;
        if (vtx::win::WaitForMessageBox(1000, &box)) {
            Report("box " + box.caption + ": " + box.text);
            vtx::win::PressMessageBoxButton(box.hwnd, MBID_OK);
        }
    }
}

[[noreturn]] void RunProgram(int fdReport, Ending ending, const std::string& folder)
{
    g_fdReport = fdReport;
    g_watch.ending = ending;
    // A working folder and a runtime folder of the run's own: no saved settings are read, and the semaphores'
    // names are free whatever else runs.
    const std::string run = vtx::test::PrivateFolder(folder + "/run");
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    if (chdir(folder.c_str()) != 0) {
        Report("error no working folder");
        _exit(99);
    }
    std::thread(AnswerBoxes).detach();
    char szName[] = "voltrix";
    char* apszArgs[] = {szName, nullptr};
    VoltrixMain(1, apszArgs);
    _exit(98);  // the main routine never returns
}

struct Case {
    const char* name;
    Ending ending;
    bool fSaves;  // F3 writes the settings before it quits; a close does not
};

void PrintTo(const Case& c, std::ostream* pos)
{
    *pos << c.name;
}

class ShutdownDuringSweep : public testing::TestWithParam<Case> {};

TEST_P(ShutdownDuringSweep, EndsWithinASecondWithResultOneAndNoDeviceRequestAfterTheClose)
{
    const std::string folder = vtx::test::ScratchFolder();
    int afd[2];
    ASSERT_EQ(pipe(afd), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(afd[0]);
        RunProgram(afd[1], GetParam().ending, folder);
    }
    close(afd[1]);

    // Everything the child says, until it ends (the pipe closes) or the limit: a program that hangs is ended here.
    std::string said;
    long long llEndNs = 0;
    const auto tGiveUp = Clock::now() + Patient(60s);
    for (;;) {
        pollfd pfd{afd[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0) {
            char ach[512];
            const ssize_t cb = read(afd[0], ach, sizeof ach);
            if (cb <= 0) {
                llEndNs = NowNs();
                break;
            }
            said.append(ach, static_cast<size_t>(cb));
        }
        if (Clock::now() > tGiveUp) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(afd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool fSaved = std::filesystem::exists(folder + "/Voltrix.INI");
    ASSERT_NE(llEndNs, 0) << "the program did not end within a minute; it said:\n" << said;

    long long llQuitNs = 0;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("quit ", 0) == 0) {
            llQuitNs = std::atoll(line.c_str() + 5);
        } else {
            ADD_FAILURE() << line;  // a late request, a box or a scene that could not be set up
        }
    }
    ASSERT_NE(llQuitNs, 0) << "the ending was never given";
    EXPECT_EQ(fSaved, GetParam().fSaves) << "the settings are written by F3 alone";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    const auto dEnd = std::chrono::nanoseconds(llEndNs - llQuitNs);
    std::printf("ended %lld ms after the %s\n", static_cast<long long>(dEnd.count() / 1000000), GetParam().name);
    EXPECT_LT(dEnd, Patient(1s)) << "from the " << GetParam().name << " to the process's end";
}

const Case kEndings[] = {
    {"F3 key", Ending::KeyF3, true},
    {"display window's close", Ending::CloseDisplay, false},
    {"control panel's close", Ending::ClosePanel, false},
};

std::string EndingName(const testing::TestParamInfo<Case>& info)
{
    constexpr const char* apsz[] = {"KeyF3", "CloseDisplay", "ClosePanel"};
    return apsz[static_cast<int>(info.param.ending)];
}

INSTANTIATE_TEST_SUITE_P(Endings, ShutdownDuringSweep, testing::ValuesIn(kEndings), EndingName);

}  // namespace
