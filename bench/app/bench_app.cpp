// bench_app: the program's own figures. It starts a private sound server (1 kHz sine source), starts up as the
// program does with the band display on, runs the oscilloscope for a second and then 30 s more, shuts down as
// the program does and stops the server. Printed: CPU time over the 30 s, traces per second, the delay from a
// buffer message reaching the display window to its trace in the window's surface, the time from start-up to the
// first trace, the resident memory, the display window's surface in device pixels, and for the same 30 s each
// thread's CPU and wake-ups (from /proc), the X server's CPU (its process id in VTX_BENCH_XSERVER_PID, as
// tools/bench.sh starts it) and, when xoscope is installed, xoscope's CPU on the same input, fed through ALSA's
// pulse plugin from the same sound server (on the display VTX_BENCH_XOSCOPE_DISPLAY names, else on the program's).
// Usage: bench_app [--frame WIDTHxHEIGHT] [--seconds N] [--no-xoscope]; the frame is 512 x 384 and the run 30 s
// unless told. The display server may be an X server or a Wayland compositor (VTX_BENCH_XSERVER_PID names either);
// the last line, "case:", gives the run's figures in one line for tools/bench.sh to set side by side.
//
// Threads: the window thread runs the program and the wrapper procedure, and alone touches the run's record;
// the clock thread takes the CPU and memory readings and closes the window when the 30 s are over, handing its
// readings over by being joined; the watchdog thread ends the process if the run outlives its bound. The
// server's state is an atomic, so whichever of the window thread and the watchdog stops it first does so alone;
// a guardian process, which shares nothing but a pipe, stops it if this process dies.
#include "app/Application.h"
#include "app/Startup.h"
#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/mci/mci.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "ui/display/DisplayWindow.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kWarmUp = 1s;
// xoscope, when it runs beside the program, starts during the warm-up and needs a few seconds to settle.
constexpr auto kWarmUpWithXoscope = 4s;
std::chrono::seconds g_measured{30};  // set from the command line before any thread starts
// Start-up, the run and shutdown take well under a minute; beyond this something waits for ever (a box no one
// closes, a device that never answers) and the process ends with the server stopped.
constexpr auto kBound = 90s;

long long Ns(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The command line's choices, set before any other thread starts.
LONG g_cxFrame = 512;
LONG g_cyFrame = 384;
bool g_fXoscope = true;

// The private sound server. The folder is set before any other thread or process starts.
std::string g_strDir;
std::atomic<bool> g_fServerUp{false};

std::string StopCommand()
{
    return std::string("sh ") + VTX_PULSE_SUPPORT + "/stop.sh " + g_strDir + " && rm -rf " + g_strDir;
}

// However this process ends (a crash, a signal, the watchdog), the server is stopped: a guardian process waits
// for the end of a pipe that only this process holds open, then stops it. After a normal end it finds nothing.
void StartGuardian()
{
    const std::string strStop = StopCommand();
    int afd[2];
    if (pipe2(afd, O_CLOEXEC) != 0) {
        return;
    }
    if (fork() == 0) {
        // A Ctrl-C reaches the whole group; the guardian outlives it to do its work.
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGTERM, SIG_IGN);
        close(afd[1]);
        // Holding this process's output open would keep a reader waiting for the guardian.
        const int fdNull = open("/dev/null", O_RDWR);
        dup2(fdNull, 0);
        dup2(fdNull, 1);
        dup2(fdNull, 2);
        char ch;
        while (read(afd[0], &ch, 1) < 0 && errno == EINTR) {}
        execl("/bin/sh", "sh", "-c", strStop.c_str(), static_cast<char*>(nullptr));
        _exit(0);
    }
    close(afd[0]);
}

bool StartServer()
{
    g_strDir = "/tmp/vtx-bench-app-" + std::to_string(getpid());
    StartGuardian();
    const std::string strStart = std::string("sh ") + VTX_PULSE_SUPPORT + "/start.sh " + g_strDir;
    if (std::system(strStart.c_str()) != 0) {
        return false;
    }
    g_fServerUp = true;
    // Before anything connects: the server, a home and a 0700 runtime folder of the run's own (the named
    // semaphores are reserved there, so a program running beside the benchmark is no obstacle).
    setenv("PULSE_SERVER", ("unix:" + g_strDir + "/socket").c_str(), 1);
    setenv("HOME", (g_strDir + "/home").c_str(), 1);
    // A compositor's socket named by WAYLAND_DISPLAY lies in the runtime folder of the session: it is named by its
    // whole path before the run moves the runtime folder, or the toolkit would look for it in the new one.
    const std::string strWayland = std::getenv("WAYLAND_DISPLAY") != nullptr ? std::getenv("WAYLAND_DISPLAY") : "";
    const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (!strWayland.empty() && strWayland.front() != '/' && pszRuntime != nullptr) {
        setenv("WAYLAND_DISPLAY", (std::string(pszRuntime) + "/" + strWayland).c_str(), 1);
    }
    setenv("XDG_RUNTIME_DIR", (g_strDir + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_strDir + "/home/.config").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (g_strDir + "/client.conf").c_str(), 1);
    // Without a display server of either kind the run goes offscreen; a compositor's client stays one.
    if (std::getenv("DISPLAY") == nullptr && strWayland.empty()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The profile is looked for in the working folder: no saved settings of anyone's are read.
    return chdir(g_strDir.c_str()) == 0;
}

// xoscope on the same input: ALSA's default device is the pulse plugin, which the server's environment points at
// the private server, so xoscope hears the 1 kHz tone the program hears. Its own window, on the same display.
// Started and stopped by the window thread, stopped by the watchdog too; 0 when it is not installed or did not
// start.
std::atomic<pid_t> g_pidXoscope{0};

void StartXoscope()
{
    const char* pszPath = "/usr/bin/xoscope";
    if (!g_fXoscope || access(pszPath, X_OK) != 0 || std::getenv("DISPLAY") == nullptr) {
        return;
    }
    std::ofstream(g_strDir + "/home/.asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int fdNull = open("/dev/null", O_RDWR);
        dup2(fdNull, 0);
        dup2(fdNull, 1);
        dup2(fdNull, 2);
        // On a display of its own when one is named, so that the program's X server works for the program alone.
        if (const char* pszDisplay = std::getenv("VTX_BENCH_XOSCOPE_DISPLAY"); pszDisplay != nullptr) {
            setenv("DISPLAY", pszDisplay, 1);
        }
        execl(pszPath, "xoscope", static_cast<char*>(nullptr));
        _exit(127);
    }
    g_pidXoscope = pid > 0 ? pid : 0;
}

// Whether xoscope still runs (it ends at once when it finds no input).
bool XoscopeRunning()
{
    const pid_t pid = g_pidXoscope;
    return pid != 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

void StopXoscope()
{
    if (const pid_t pid = g_pidXoscope.exchange(0); pid != 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

void StopServer()
{
    if (g_fServerUp.exchange(false)) {
        std::system(StopCommand().c_str());
    }
}

class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              pthread_setname_np(pthread_self(), "bench-watchdog");
              std::unique_lock lock(mutex_);
              if (!cv_.wait_for(lock, kBound, [this] { return fDone_; })) {
                  std::printf("bench_app: no figures, the run did not end within %lld s\n",
                              static_cast<long long>(std::chrono::seconds(kBound).count()));
                  StopXoscope();
                  StopServer();
                  std::fflush(stdout);
                  _exit(0);
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard guard(mutex_);
            fDone_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool fDone_ = false;  // mutex_
    std::thread thread_;  // last: it runs on the members above
};

// One buffer message and what became of it.
struct Pass {
    long long llArrivalNs = 0;
    ULONG cScopeChanges = 0;  // the scope renderer's changes to the surface before the message
    bool fClosed = false;
    bool fDrawn = false;
    double dDelayMs = 0.0;
};

// The run's record; window thread only.
HAB g_habScope = NULLHANDLE;  // the scope renderer's anchor block, once known
std::vector<Pass> g_aPasses;
long long g_llMeasureFromNs = 0;
long long g_llStartNs = 0;  // start-up begins: WinInitialize
long long g_llFirstTraceNs = 0;  // the first buffer message's drawing complete in the surface

bool ScopeDrawing(vtx::win::SurfaceDrawer* pDrawer)
{
    if (g_habScope == NULLHANDLE) {
        return false;
    }
    for (const auto& d : vtx::win::SurfaceDrawers(pAppState->hwndClient)) {
        if (d.habDrawer == g_habScope) {
            *pDrawer = d;
            return true;
        }
    }
    return false;
}

// The scope renderer's pass ends with the new trace, and it draws only when a message wakes it: so its latest
// change, read when the next message arrives, is the moment the previous message's trace was complete.
void ClosePass()
{
    if (g_aPasses.empty() || g_aPasses.back().fClosed) {
        return;
    }
    Pass& pass = g_aPasses.back();
    pass.fClosed = true;
    vtx::win::SurfaceDrawer d;
    if (ScopeDrawing(&d) && d.cChanges > pass.cScopeChanges && d.llLatestNs > pass.llArrivalNs) {
        pass.fDrawn = true;
        pass.dDelayMs = static_cast<double>(d.llLatestNs - pass.llArrivalNs) / 1e6;
    }
}

ULONG TotalChanges()
{
    ULONG c = 0;
    for (const auto& d : vtx::win::SurfaceDrawers(pAppState->hwndClient)) {
        c += d.cChanges;
    }
    return c;
}

// Until no thread has drawn into the client for 30 ms, or a second has passed.
void WaitForQuiet()
{
    const auto tGiveUp = Clock::now() + 1s;
    ULONG c = TotalChanges();
    auto tSame = Clock::now();
    while (Clock::now() < tGiveUp && Clock::now() - tSame < 30ms) {
        std::this_thread::sleep_for(2ms);
        const ULONG cNow = TotalChanges();
        if (cNow != c) {
            c = cNow;
            tSame = Clock::now();
        }
    }
}

// The scope renderer is the one thread that draws when only its semaphore is posted. Called from the window
// procedure: the renderers are woken only from there, so nothing else wakes them meanwhile.
HAB IdentifyScopeRenderer()
{
    WaitForQuiet();
    const auto aBefore = vtx::win::SurfaceDrawers(pAppState->hwndClient);
    ULONG cBefore = 0;
    for (const auto& d : aBefore) {
        cBefore += d.cChanges;
    }
    DosPostEventSem(pAppState->hevDisplay);
    const auto tGiveUp = Clock::now() + 1s;
    while (TotalChanges() == cBefore && Clock::now() < tGiveUp) {
        std::this_thread::sleep_for(1ms);
    }
    WaitForQuiet();
    HAB habGrew = NULLHANDLE;
    int cGrew = 0;
    for (const auto& d : vtx::win::SurfaceDrawers(pAppState->hwndClient)) {
        auto it = std::find_if(aBefore.begin(), aBefore.end(),
                               [&](const auto& b) { return b.habDrawer == d.habDrawer; });
        if (d.cChanges > (it == aBefore.end() ? 0 : it->cChanges)) {
            habGrew = d.habDrawer;
            ++cGrew;
        }
    }
    return cGrew == 1 ? habGrew : NULLHANDLE;
}

// The display window's procedure with the buffer messages timed on arrival.
MRESULT BenchDisplayProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const ULONG ulValue = LONGFROMMP(mp2);
    if (msg != MM_MCIPLAYLISTMESSAGE || ulValue < 2000 || ulValue > 2002) {
        return DisplayWindowProc(hwnd, msg, mp1, mp2);
    }
    const long long llArrival = Ns(Clock::now());
    ClosePass();
    Pass pass;
    pass.llArrivalNs = llArrival;
    vtx::win::SurfaceDrawer d;
    if (ScopeDrawing(&d)) {
        pass.cScopeChanges = d.cChanges;
    }
    g_aPasses.push_back(pass);
    MRESULT mr = DisplayWindowProc(hwnd, msg, mp1, mp2);
    if (g_llFirstTraceNs == 0) {
        // The renderers draw the first trace (and the band display its bars) on this message; once they are
        // quiet, their latest change is the moment the first trace was there to see.
        WaitForQuiet();
        for (const auto& d : vtx::win::SurfaceDrawers(pAppState->hwndClient)) {
            g_llFirstTraceNs = std::max(g_llFirstTraceNs, d.llLatestNs);
        }
    }
    if (g_habScope == NULLHANDLE && llArrival < g_llMeasureFromNs) {
        g_habScope = IdentifyScopeRenderer();
        // The identification drew too; this pass is warm-up and is not timed.
        g_aPasses.back().fClosed = true;
    }
    return mr;
}

// The program's start-up with the wrapped display procedure; FALSE where the program would end (its failure
// has been reported).
BOOL StartProgram()
{
    g_llStartNs = Ns(Clock::now());
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    if (hmq == NULLHANDLE || !InitApplication()) {
        return FALSE;
    }
    // As a saved fEqualizer of 1 gives it: the band display beside the scope, in a frame of the chosen size
    // centred on the desktop.
    pWindowData->fEqualizer = 1;
    pWindowData->swp.cx = g_cxFrame;
    pWindowData->swp.cy = g_cyFrame;
    pWindowData->swp.x = std::max<LONG>(0, (pAppState->cxScreen - g_cxFrame) / 2);
    pWindowData->swp.y = std::max<LONG>(0, (pAppState->cyScreen - g_cyFrame) / 2);
    return StartApplication(BenchDisplayProc);
}

struct CpuReading {
    double dCpuSeconds = 0.0;
    Clock::time_point t;
};

CpuReading ReadCpu()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    return {seconds(ru.ru_utime) + seconds(ru.ru_stime), Clock::now()};
}

// One thread's counters: CPU time and context switches, voluntary (it slept and was woken) and involuntary.
struct ThreadReading {
    std::string strName;
    long long llCpuNs = 0;
    long long cVoluntary = 0;
    long long cInvoluntary = 0;
};

std::string ReadFileText(const std::string& strPath)
{
    std::ifstream in(strPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

long long StatusField(const std::string& strStatus, const char* pszField)
{
    const size_t at = strStatus.find(std::string(pszField) + ":");
    return at == std::string::npos ? 0 : std::strtoll(strStatus.c_str() + at + std::strlen(pszField) + 1, nullptr, 10);
}

// Every thread of a process by its id: its name and counters. The CPU time is the scheduler's, in nanoseconds.
std::map<long, ThreadReading> ReadThreads(long pid)
{
    std::map<long, ThreadReading> threads;
    const std::string strTasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* pDir = opendir(strTasks.c_str());
    if (pDir == nullptr) {
        return threads;
    }
    while (const dirent* pEntry = readdir(pDir)) {
        const long tid = std::strtol(pEntry->d_name, nullptr, 10);
        if (tid <= 0) {
            continue;
        }
        const std::string strTask = strTasks + "/" + pEntry->d_name;
        ThreadReading r;
        r.strName = ReadFileText(strTask + "/comm");
        while (!r.strName.empty() && r.strName.back() == '\n') {
            r.strName.pop_back();
        }
        r.llCpuNs = std::strtoll(ReadFileText(strTask + "/schedstat").c_str(), nullptr, 10);
        const std::string strStatus = ReadFileText(strTask + "/status");
        r.cVoluntary = StatusField(strStatus, "voluntary_ctxt_switches");
        r.cInvoluntary = StatusField(strStatus, "nonvoluntary_ctxt_switches");
        threads[tid] = r;
    }
    closedir(pDir);
    return threads;
}

long long ProcessCpuNs(long pid)
{
    long long llNs = 0;
    for (const auto& [tid, r] : ReadThreads(pid)) {
        llNs += r.llCpuNs;
    }
    return llNs;
}

// The readings of the measured span's two ends: this process's threads, the X server and xoscope.
struct SpanReading {
    std::map<long, ThreadReading> threads;
    long long llXServerNs = -1;  // -1: not known
    long long llXoscopeNs = -1;
};

long XServerPid()
{
    const char* psz = std::getenv("VTX_BENCH_XSERVER_PID");
    return psz != nullptr ? std::strtol(psz, nullptr, 10) : 0;
}

SpanReading ReadSpan(pid_t pidXoscope)
{
    SpanReading r;
    r.threads = ReadThreads(getpid());
    if (const long pid = XServerPid(); pid > 0 && access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0) {
        r.llXServerNs = ProcessCpuNs(pid);
    }
    if (pidXoscope > 0) {
        r.llXoscopeNs = ProcessCpuNs(pidXoscope);
    }
    return r;
}

// The CPU, wake-up and memory targets hold for the frame of 512 x 384; beside another size's figures they are
// shown as that frame's, for comparison, and the larger frame's own target is its cost against the small one.
const char* Target()
{
    return g_cxFrame == 512 && g_cyFrame == 384 ? "target" : "target at 512 x 384";
}

// The run's figures in one line, printed last (window thread, once the clock thread has been joined).
std::string g_strCaseLine;

// The benchmark's own threads (named so), left out of the program's figures.
bool BenchThread(const std::string& strName)
{
    return strName.rfind("bench-", 0) == 0;
}

void PrintThreads(const SpanReading& from, const SpanReading& to, double dSeconds, bool fXoscopeRan)
{
    std::printf("per thread over the %.1f s (CPU %% of one core; wake-ups a second: voluntary + involuntary "
                "context switches):\n",
                dSeconds);
    double dCpuPercent = 0.0;
    double dWakeUps = 0.0;
    for (const auto& [tid, r] : to.threads) {
        if (BenchThread(r.strName)) {
            continue;
        }
        const auto it = from.threads.find(tid);
        const ThreadReading r0 = it != from.threads.end() ? it->second : ThreadReading{};
        const double dCpu = 100.0 * static_cast<double>(r.llCpuNs - r0.llCpuNs) / 1e9 / dSeconds;
        const double dVoluntary = static_cast<double>(r.cVoluntary - r0.cVoluntary) / dSeconds;
        const double dInvoluntary = static_cast<double>(r.cInvoluntary - r0.cInvoluntary) / dSeconds;
        dCpuPercent += dCpu;
        dWakeUps += dVoluntary + dInvoluntary;
        if (dCpu >= 0.005 || dVoluntary + dInvoluntary >= 0.05) {
            std::printf("  %-16s %6.3f %%  %6.1f + %4.1f wake-ups/s%s\n", r.strName.c_str(), dCpu, dVoluntary,
                        dInvoluntary, tid == getpid() ? "  (the window thread)" : "");
        }
    }
    std::printf("threads together: %.2f %% of one core (%s: at most 1.0 %%), %.1f wake-ups a second (%s: at most "
                "60)\n",
                dCpuPercent, Target(), dWakeUps, Target());
    // Every answer the display client library holds stays until the process ends unless it is taken or given up:
    // each hand-over leaves at most the one the next pass may wait for.
    std::printf("answers left behind: %ld of those the program asked the X server for, at the end (target: at most "
                "1, the display window's last)\n",
                static_cast<long>(vtx::win::ScreenAnswersDue()));
    double dXPercent = -1.0;
    if (from.llXServerNs >= 0 && to.llXServerNs >= 0) {
        dXPercent = 100.0 * static_cast<double>(to.llXServerNs - from.llXServerNs) / 1e9 / dSeconds;
        std::string strName = ReadFileText("/proc/" + std::to_string(XServerPid()) + "/comm");
        while (!strName.empty() && strName.back() == '\n') {
            strName.pop_back();
        }
        std::printf("display server (%s, process %ld): %.2f %% of one core\n", strName.c_str(), XServerPid(),
                    dXPercent);
        std::printf("program and display server together: %.2f %% of one core\n", dCpuPercent + dXPercent);
    } else {
        std::printf("display server: not measured (VTX_BENCH_XSERVER_PID names no running display server)\n");
    }
    // One line of the figures that tools/bench.sh sets side by side; -1 for what was not measured.
    // What was measured: the display window's surface in device pixels, and whose client the program was; a case
    // asked of a compositor but run elsewhere is told apart, not figured as if it had been.
    std::vector<ULONG> argb;
    LONG cxDevice = 0;
    LONG cyDevice = 0;
    const LONG cxClient = LoadShared(pAppState->cxClient);
    const bool fSurface = vtx::win::ReadSurfaceDevicePixels(pAppState->hwndClient, &argb, &cxDevice, &cyDevice);
    const double dRatio = fSurface && cxClient > 0 ? static_cast<double>(cxDevice) / cxClient : 0.0;
    const bool fWayland = VtxQueryPlacesWindows() == FALSE;
    std::printf("display window's surface: %ld x %ld device pixels, %.2f a pel, as a client of %s\n",
                static_cast<long>(cxDevice), static_cast<long>(cyDevice), dRatio,
                fWayland ? "a Wayland compositor" : "an X server or none");
    g_strCaseLine = "case: program " + std::to_string(dCpuPercent) + " display " + std::to_string(dXPercent) +
        " wakeups " + std::to_string(dWakeUps) + " ratio " + std::to_string(dRatio) + " wayland " +
        (fWayland ? "1" : "0");
    if (from.llXoscopeNs >= 0 && to.llXoscopeNs >= 0 && fXoscopeRan) {
        const double dXoscope = 100.0 * static_cast<double>(to.llXoscopeNs - from.llXoscopeNs) / 1e9 / dSeconds;
        std::printf("xoscope on the same input, same run: %.2f %% of one core; this program / xoscope: %.3f\n",
                    dXoscope, dXoscope > 0.0 ? dCpuPercent / dXoscope : 0.0);
    } else if (g_fXoscope) {
        std::printf("xoscope: not measured (%s)\n",
                    access("/usr/bin/xoscope", X_OK) != 0   ? "not installed"
                        : std::getenv("DISPLAY") == nullptr ? "no display"
                                                            : "it did not keep running");
    }
}

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 if it cannot be read.
long StatusKb(const char* pszField)
{
    FILE* pf = std::fopen("/proc/self/status", "r");
    if (pf == nullptr) {
        return 0;
    }
    char szLine[256];
    long lKb = 0;
    const size_t cchField = std::strlen(pszField);
    while (std::fgets(szLine, sizeof szLine, pf) != nullptr) {
        if (std::strncmp(szLine, pszField, cchField) == 0 && szLine[cchField] == ':') {
            lKb = std::strtol(szLine + cchField + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(pf);
    return lKb;
}

double Percentile(std::vector<double> a, double dFraction)
{
    std::sort(a.begin(), a.end());
    return a[std::min(a.size() - 1, static_cast<size_t>(dFraction * static_cast<double>(a.size())))];
}

void PrintFigures(const CpuReading& cpuFrom, const CpuReading& cpuTo, const SpanReading& spanFrom,
                  const SpanReading& spanTo, bool fXoscopeRan, long long llToNs, long lRssKb)
{
    const double dSeconds = std::chrono::duration<double>(cpuTo.t - cpuFrom.t).count();
    std::printf("oscilloscope with the band display, 1 kHz input, frame %ld x %ld (client %ld x %ld), %.1f s after "
                "a warm-up\n",
                static_cast<long>(pWindowData->swp.cx), static_cast<long>(pWindowData->swp.cy),
                static_cast<long>(LoadShared(pAppState->cxClient)), static_cast<long>(LoadShared(pAppState->cyClient)),
                dSeconds);
    std::printf("CPU time: %.2f %% of one core (%s: at most 1.0 %%)\n",
                100.0 * (cpuTo.dCpuSeconds - cpuFrom.dCpuSeconds) / dSeconds, Target());
    PrintThreads(spanFrom, spanTo, dSeconds, fXoscopeRan);

    std::vector<long long> allArrivals;
    std::vector<double> adDelayMs;
    for (const Pass& pass : g_aPasses) {
        if (pass.llArrivalNs >= g_llMeasureFromNs && pass.llArrivalNs < llToNs) {
            allArrivals.push_back(pass.llArrivalNs);
            if (pass.fDrawn) {
                adDelayMs.push_back(pass.dDelayMs);
            }
        }
    }
    if (allArrivals.size() < 2) {
        std::printf("traces per second: %zu buffer messages in %.1f s (target: exactly 10)\n", allArrivals.size(),
                    dSeconds);
    } else {
        double dLongestGapMs = 0.0;
        for (size_t i = 1; i < allArrivals.size(); ++i) {
            dLongestGapMs = std::max(dLongestGapMs, static_cast<double>(allArrivals[i] - allArrivals[i - 1]) / 1e6);
        }
        const double dSpanSeconds = static_cast<double>(allArrivals.back() - allArrivals.front()) / 1e9;
        std::printf("traces per second: %.2f (%zu buffer messages in %.1f s, %zu of their traces seen on the surface, "
                    "longest gap %.0f ms; target: exactly 10)\n",
                    static_cast<double>(allArrivals.size() - 1) / dSpanSeconds, allArrivals.size(), dSeconds,
                    adDelayMs.size(), dLongestGapMs);
    }
    if (g_llFirstTraceNs > g_llStartNs) {
        std::printf("start-up to the first trace: %.0f ms, from WinInitialize to the first capture buffer's trace on "
                    "the surface (target: within 500 ms)\n",
                    static_cast<double>(g_llFirstTraceNs - g_llStartNs) / 1e6);
    } else {
        std::printf("start-up to the first trace: not measured, no trace was seen (target: within 500 ms)\n");
    }
    std::printf("resident memory: %.1f MB at the end of the run, peak %.1f MB (%s: under 45 MB)\n",
                static_cast<double>(lRssKb) / 1024.0, static_cast<double>(StatusKb("VmHWM")) / 1024.0, Target());
    if (adDelayMs.empty()) {
        std::printf("buffer message to its trace on the window surface: not measured, no trace of the scope renderer "
                    "was seen (target: median under 2 ms)\n");
    } else {
        std::printf("buffer message to its trace on the window surface: median %.2f ms, 99th percentile %.2f ms, "
                    "max %.2f ms (target: median under 2 ms, 99th percentile under 5 ms)\n",
                    Percentile(adDelayMs, 0.5), Percentile(adDelayMs, 0.99), Percentile(adDelayMs, 1.0));
    }
    std::printf("%s\n", g_strCaseLine.c_str());
    std::fflush(stdout);
}

void Run()
{
    StartXoscope();
    const pid_t pidXoscope = g_pidXoscope;
    const auto tLoop = Clock::now();
    const auto tFrom = tLoop + (pidXoscope != 0 ? kWarmUpWithXoscope : kWarmUp);
    const auto tTo = tFrom + g_measured;
    g_llMeasureFromNs = Ns(tFrom);
    CpuReading cpuFrom;
    CpuReading cpuTo;
    SpanReading spanFrom;
    SpanReading spanTo;
    long lRssKb = 0;
    const HWND hwndClient = pAppState->hwndClient;
    std::thread clock([&, tFrom, tTo, hwndClient, pidXoscope] {
        pthread_setname_np(pthread_self(), "bench-clock");
        std::this_thread::sleep_until(tFrom);
        cpuFrom = ReadCpu();
        spanFrom = ReadSpan(pidXoscope);
        std::this_thread::sleep_until(tTo);
        cpuTo = ReadCpu();
        spanTo = ReadSpan(pidXoscope);
        lRssKb = StatusKb("VmRSS");
        WinPostMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
    });

    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
    }
    clock.join();
    const bool fXoscopeRan = XoscopeRunning();
    StopXoscope();
    // A trace is on the surface within milliseconds of its message; the last one gets that long.
    std::this_thread::sleep_for(50ms);
    ClosePass();
    PrintFigures(cpuFrom, cpuTo, spanFrom, spanTo, fXoscopeRan, Ns(tTo), lRssKb);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        long cx = 0;
        long cy = 0;
        if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc &&
            std::sscanf(argv[i + 1], "%ldx%ld", &cx, &cy) == 2 && cx >= 200 && cy >= 150) {
            g_cxFrame = cx;
            g_cyFrame = cy;
            ++i;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) >= 2) {
            g_measured = std::chrono::seconds(std::atoi(argv[i + 1]));
            ++i;
        } else if (std::strcmp(argv[i], "--no-xoscope") == 0) {
            g_fXoscope = false;
        } else {
            std::printf("usage: bench_app [--frame WIDTHxHEIGHT] [--seconds N] [--no-xoscope]\n");
            return 2;
        }
    }
    // A reader that goes away early (| head) must not end the program before it stops its server.
    std::signal(SIGPIPE, SIG_IGN);
    if (!StartServer()) {
        std::printf("bench_app: no figures, the private sound server did not start\n");
        StopServer();
        return 0;
    }
    {
        Watchdog watchdog;
        if (StartProgram()) {
            Run();
            EndApplication();
        } else {
            std::printf("bench_app: no figures, the program's start-up failed\n");
        }
    }
    StopXoscope();
    StopServer();
    // As the program does: the process ends here, whatever the device's own threads still do.
    std::fflush(stdout);
    _exit(0);
}
