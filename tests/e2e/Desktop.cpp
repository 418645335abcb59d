// End-to-end test support on Xvfb, xdotool and ImageMagick's import: see Desktop.h.
#include "Desktop.h"

#include "tests/support/Reaper.h"
#include "tests/support/Scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#ifndef VOLTRIX_EXE
#error "VOLTRIX_EXE must name the program"
#endif

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- The watchdog -------------------------------------------------------------------------------------------------
// What the test waits for and which programs run are noted as they come and go (any thread); a watchdog thread
// reads them when the test overruns. They are never freed: the watchdog may read them while the process exits.

struct Notes {
    std::mutex lock;
    std::map<long, std::string> waits;  // by when they began, the outermost first; lock
    long cWaits = 0;  // lock
    // Held while the watchdog reports them, so that none is destroyed meanwhile.
    std::mutex programsLock;
    std::set<const Program*> programs;  // programsLock
};
Notes& g_notes = *new Notes;

// A wait of the rig, noted while it lasts.
class Waiting {
public:
    explicit Waiting(std::string what)
    {
        std::lock_guard guard(g_notes.lock);
        id_ = g_notes.cWaits++;
        g_notes.waits[id_] = std::move(what);
    }
    ~Waiting()
    {
        std::lock_guard guard(g_notes.lock);
        g_notes.waits.erase(id_);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    long id_ = 0;
};

// "file:line" of a caller, the file from the tree's tests/ folder on.
std::string Where(const std::source_location& where)
{
    std::string file = where.file_name();
    const size_t i = file.rfind("tests/");
    return (i == std::string::npos ? file : file.substr(i)) + ":" + std::to_string(where.line());
}

// ctest's time limit of this test in seconds (VTX_TEST_TIMEOUT, which the build sets beside it), or 0: none.
int TestLimit()
{
    const char* psz = std::getenv("VTX_TEST_TIMEOUT");
    return psz != nullptr ? std::max(0, std::atoi(psz)) : 0;
}

// The test has run into the watchdog's time: says what it waited for and what its programs do, fails it, keeps its
// files and ends the test program. What it started, the guard ends (tests/support/Reaper.h): the window manager
// before its display.
[[noreturn]] void Overrun(const std::string& test, int sLimit, int sRun)
{
    std::fprintf(stderr, "\n%s has run %d s of ctest's limit of %d s and is failed now, before ctest kills it.\n",
                 test.c_str(), sRun, sLimit);
    std::string last;
    {
        std::lock_guard guard(g_notes.lock);
        std::fprintf(stderr, "It was waiting for%s\n",
                     g_notes.waits.empty() ? " nothing of the rig's (a step of its own)" : ":");
        for (const auto& [id, what] : g_notes.waits) {
            std::fprintf(stderr, "  %s\n", what.c_str());
            last = what;
        }
    }
    {
        std::lock_guard guard(g_notes.programsLock);
        for (const Program* pProgram : g_notes.programs) {
            pProgram->Report("The program (pid " + std::to_string(pProgram->Pid()) + ") still runs.");
        }
    }
    ADD_FAILURE() << test << " did not end within " << sRun << " s, near ctest's limit of " << sLimit
                  << " s; it was waiting for " << (last.empty() ? std::string("nothing of the rig's") : last);
    vtx::test::KeepScratchFolders();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// The watchdog's time: armed as each test starts, for the limit less the time the report takes (gdb on a busy
// machine takes seconds), and disarmed as the test ends. Never freed: its thread may still wait when the program
// ends.
struct Watch {
    std::mutex lock;
    std::condition_variable wake;
    bool fArmed = false;
    bool fStarted = false;
    std::string test;
    Clock::time_point tStart;
    Clock::time_point tFire;
};
Watch& g_watch = *new Watch;

void WatchThread(int sLimit)
{
    std::unique_lock lock(g_watch.lock);
    while (!g_watch.fArmed || Clock::now() < g_watch.tFire) {
        if (g_watch.fArmed) {
            g_watch.wake.wait_until(lock, g_watch.tFire);
        } else {
            g_watch.wake.wait(lock);
        }
    }
    const std::string test = g_watch.test;
    const auto sRun = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - g_watch.tStart).count();
    lock.unlock();
    Overrun(test, sLimit, static_cast<int>(sRun));
}

class Watchdog : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override
    {
        const int sLimit = TestLimit();
        if (sLimit == 0) {
            return;
        }
        std::lock_guard guard(g_watch.lock);
        g_watch.test = std::string(info.test_suite_name()) + "." + info.name();
        g_watch.tStart = Clock::now();
        g_watch.tFire = g_watch.tStart + std::chrono::seconds(sLimit - std::min(15, sLimit / 2));
        g_watch.fArmed = true;
        if (!g_watch.fStarted) {
            g_watch.fStarted = true;
            std::thread(WatchThread, sLimit).detach();
        }
        g_watch.wake.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard guard(g_watch.lock);
        g_watch.fArmed = false;
        g_watch.wake.notify_all();
    }
};

// Listens from before the first test: this file is linked into every test of the program on a display.
const bool g_fWatching = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return true;
}();

std::vector<unsigned long> ParseIds(const std::string& text)
{
    std::vector<unsigned long> ids;
    std::istringstream in(text);
    unsigned long id;
    while (in >> id) {
        ids.push_back(id);
    }
    return ids;
}

// The windows of a search that are not inside another window of the same process. A client presented directly
// is a native child of its frame's window, visible and of the same process, and xdotool lists it in no fixed
// order beside its parent; while a window manager takes the frame in, a look may even see the child alone.
// Whoever takes the first wide window of a process must get the frame, not its client. A manager's own frame
// round a window is of another process (or of none), so a managed frame still counts.
std::vector<unsigned long> TopLevelOnly(const VirtualDisplay& display, const std::vector<unsigned long>& ids)
{
    if (ids.empty()) {
        return ids;
    }
    std::string command = "pid() { xprop -id \"$1\" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p'; }; ";
    for (unsigned long id : ids) {
        const std::string w = std::to_string(id);
        command += "p=$(xwininfo -tree -id " + w +
            " 2>/dev/null | sed -n 's/^ *Parent window id: \\(0x[0-9a-fA-F]*\\).*/\\1/p'); "
            "if [ -n \"$p\" ] && [ \"$(pid " +
            w + ")\" != \"$(pid \"$p\")\" ]; then echo 1; else echo 0; fi; ";
    }
    std::istringstream in(Run(display, command));
    std::vector<unsigned long> top;
    size_t i = 0;
    for (std::string line; std::getline(in, line) && i < ids.size(); ++i) {
        if (line == "1") {
            top.push_back(ids[i]);
        }
    }
    return top;
}

std::vector<unsigned long> PollWindows(const VirtualDisplay& display, const std::string& search, int ms,
                                       const std::source_location& where)
{
    const Waiting waiting("a window (xdotool search " + search + "), up to " + std::to_string(Patience(ms)) +
                          " ms, at " + Where(where));
    std::vector<unsigned long> ids;
    WaitUntil(ms, [&] {
        ids = TopLevelOnly(display, ParseIds(Run(display, "xdotool search --onlyvisible " + search + " 2>/dev/null")));
        return !ids.empty();
    });
    return ids;
}

// The X server for two screens: Xorg with its dummy video driver, whose outputs RandR sets side by side as a
// desktop with two monitors, which is how toolkits learn of a person's two screens (Xvfb's Xinerama heads all
// start at the origin, and Qt asks RandR anyway). It must not take a real machine's keyboard, mouse or console:
// no input devices are added, and it shares the terminal it was started from without switching.
std::vector<std::string> TwoScreenServer(const std::string& fd, const std::string& log)
{
    const std::string folder = log + ".d";
    std::filesystem::create_directories(folder + "/conf.d");
    std::ofstream(folder + "/xorg.conf") << R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 2048
    EndSubSection
EndSection
)";
    return {"Xorg",
            "-displayfd",
            fd,
            "-config",
            folder + "/xorg.conf",
            "-configdir",
            folder + "/conf.d",
            "-logfile",
            folder + "/Xorg.log",
            "-sharevts",
            "-novtswitch",
            "-keeptty",
            "-nolisten",
            "tcp",
            "-noreset"};
}

}  // namespace

VirtualDisplay::VirtualDisplay(int cx, int cy, int cScreens, bool fTcp)
{
    const std::string screen = std::to_string(cx) + "x" + std::to_string(cy) + "x24";
    const std::string mode = std::to_string(cx) + "x" + std::to_string(cy);
    const char* const pszServer = cScreens == 2 ? "Xorg" : "Xvfb";
    // The server picks a free display number and writes it once it listens; the display must then answer. A server
    // that does not (a number raced away by another server starting at the same moment) is replaced once.
    static std::atomic<int> s_count{0};
    const std::string log = vtx::test::ScratchFolder() + "/" + (cScreens == 2 ? "xorg-" : "xvfb-") +
        std::to_string(s_count++) + ".log";
    for (int attempt = 0; attempt < 3 && name_.empty(); ++attempt) {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            vtx::test::EndedByTest(pid_);
            pid_ = -1;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const std::vector<std::string> args = cScreens == 2
            ? TwoScreenServer(fd, log)
            : std::vector<std::string>{"Xvfb", "-displayfd", fd, "-screen", "0", screen, fTcp ? "-listen" : "-nolisten",
                                       "tcp",  "-noreset"};
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        pid_ = vtx::test::ForkEndingWithTest();
        if (pid_ == 0) {
            close(fds[0]);
            int fdLog = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(fdLog, 1);
            dup2(fdLog, 2);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        // The server writes the number and its line end in two writes, and dies when the second finds the pipe
        // closed: read the whole line before closing.
        char buf[16] = {};
        size_t n = 0;
        while (n < sizeof buf - 1 && (n == 0 || buf[n - 1] != '\n')) {
            const ssize_t cb = read(fds[0], buf + n, sizeof buf - 1 - n);
            if (cb < 0 && errno == EINTR) {
                continue;
            }
            if (cb <= 0) {
                break;
            }
            n += static_cast<size_t>(cb);
        }
        close(fds[0]);
        if (n == 0 || buf[0] < '0' || buf[0] > '9') {
            continue;
        }
        const std::string name = (fTcp ? "localhost:" : ":") + std::to_string(std::atoi(buf));
        int cxSeen = 0;
        int cySeen = 0;
        for (int i = 0; i < 50 && !ScreenSize(name, &cxSeen, &cySeen); ++i) {
            SleepMs(100);
        }
        if (cScreens == 2) {
            // The second output gets the mode of the first, and both stand side by side on a desktop twice as wide.
            const std::string env = "DISPLAY=" + name + " ";
            std::system((env + "xrandr --addmode DUMMY1 " + mode + " >>" + log + " 2>&1 && " + env + "xrandr --fb " +
                         std::to_string(2 * cx) + "x" + std::to_string(cy) + " --output DUMMY0 --mode " + mode +
                         " --pos 0x0 --output DUMMY1 --mode " + mode + " --pos " + std::to_string(cx) + "x0 >>" + log +
                         " 2>&1")
                            .c_str());
            ScreenSize(name, &cxSeen, &cySeen);
        }
        // A server of another size answering there is not ours: the number is shared with a server we cannot see
        // (another machine's view of /tmp, the same abstract socket name), so another number is tried.
        if (cxSeen == cScreens * cx && cySeen == cy) {
            name_ = name;
        } else {
            std::fprintf(stderr, "%s said %s but it does not answer as %d %s screen(s) (%dx%d); its log is %s\n",
                         pszServer, name.c_str(), cScreens, screen.c_str(), cxSeen, cySeen, log.c_str());
        }
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        vtx::test::EndedByTest(pid_);
    }
}

WindowManager::WindowManager(const VirtualDisplay& display, const std::string& name)
{
    static const std::map<std::string, std::vector<const char*>> s_commands{
        {"openbox", {"openbox"}},
        {"kwin", {"kwin_x11", "--replace"}},
        {"mutter", {"mutter", "--x11", "--replace", "--sm-disable"}},
        {"xfwm4", {"xfwm4", "--compositor=off"}},
    };
    if (name == "none") {
        ok_ = true;
        return;
    }
    const auto it = s_commands.find(name);
    if (it == s_commands.end()) {
        return;
    }
    // Its log, its runtime folder (KWin is a Qt program, which wants a private one) and its scratch files lie in
    // the test's folder, which goes with the test.
    const std::string log = TestFolder() + "/wm.log";
    const std::string runtime = vtx::test::PrivateFolder(TestFolder() + "/wm-run");
    // KWin makes a runtime folder of its own under TMPDIR all the same. A GTK manager would have its bus start an
    // accessibility bus for it, which listens under /tmp when the runtime folder's path is too long for a socket:
    // the managers' own accessibility is not what the tests look at.
    const std::map<std::string, std::string> env{{"DISPLAY", display.Name()},
                                                 {"QT_QPA_PLATFORM", "xcb"},
                                                 {"XDG_RUNTIME_DIR", runtime},
                                                 {"TMPDIR", runtime},
                                                 {"NO_AT_BRIDGE", "1"}};
    bus_ = std::make_unique<SessionBus>(env);
    if (!bus_->Ok()) {
        std::fprintf(stderr, "no session bus for %s on %s\n", name.c_str(), display.Name().c_str());
        return;
    }
    // Its own process group, which the destructor ends before the bus, and the guard if the test dies.
    pid_ = vtx::test::ForkEndingWithTest(true);
    if (pid_ == 0) {
        for (const auto& [variable, value] : env) {
            setenv(variable.c_str(), value.c_str(), 1);
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1);
        int fdLog = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fdLog, 1);
        dup2(fdLog, 2);
        std::vector<const char*> argv(it->second.begin(), it->second.end());
        argv.push_back(nullptr);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // A manager announces itself with the supporting-window property on the root window.
    ok_ = WaitUntil(20000, [&] {
        return Run(display, "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
    });
    // It announces itself before it has finished starting: openbox then loses a window mapped at once (it stays
    // unmapped for good, and the program it belongs to shows nothing). It is up once it manages a window of ours.
    ok_ = ok_ && ManagesNewWindows(display, 20000);
    if (!ok_) {
        std::fprintf(stderr, "%s did not come up on %s; its log is %s\n", name.c_str(), display.Name().c_str(),
                     log.c_str());
    }
}

namespace {

// The fields of a /proc stat file after the command's name, which may hold blanks and parentheses (the state is
// the first, then ppid, pgrp ...); *pName gets the name. Empty for a process or thread that is gone.
std::vector<std::string> StatFields(const std::filesystem::path& stat, std::string* pName = nullptr)
{
    const std::string text = ReadFile(stat.string());
    const size_t iOpen = text.find('(');
    const size_t iClose = text.rfind(')');
    std::vector<std::string> fields;
    if (iOpen == std::string::npos || iClose == std::string::npos || iClose < iOpen) {
        return fields;
    }
    if (pName != nullptr) {
        *pName = text.substr(iOpen + 1, iClose - iOpen - 1);
    }
    std::istringstream rest(text.substr(iClose + 1));
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// Whether a process of the group still runs. Zombies do not count: an orphan's may wait for a reaper that never
// comes.
bool GroupRuns(pid_t pgid)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::vector<std::string> fields = StatFields(entry.path() / "stat");
        if (fields.size() > 2 && fields[0] != "Z" && std::atol(fields[2].c_str()) == pgid) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The whole group ends before the display goes, and before its bus. A manager that loses its display while it
// ends may die of that and start itself again (KWin does so after a crash, in the same group), and it would then
// come up on the next test's display, which takes the same number, and take its keyboard.
WindowManager::~WindowManager()
{
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        bool fGone = WaitUntil(5000, [&] { return !GroupRuns(pid_); });
        if (!fGone) {
            kill(-pid_, SIGKILL);
            fGone = WaitUntil(5000, [&] { return !GroupRuns(pid_); });
        }
        waitpid(pid_, nullptr, 0);
        if (fGone) {
            vtx::test::EndedByTest(-pid_);
        }
    }
}

Program::Program(const VirtualDisplay& display, const std::string& folder,
                 const std::map<std::string, std::string>& env)
    : Program(display, folder, env, VOLTRIX_EXE)
{}

namespace {

// VTX_TEST_USER names a uid that runs the program in place of root, as people run it: the suite runs as root in
// CI, and root hides faults of privilege. Not root, the program runs as the user the tests run as.
uid_t TestUser()
{
    const char* psz = std::getenv("VTX_TEST_USER");
    return psz != nullptr && geteuid() == 0 ? static_cast<uid_t>(std::atoi(psz)) : 0;
}

}  // namespace

Program::Program(const VirtualDisplay& display, const std::string& folder,
                 const std::map<std::string, std::string>& env, const std::string& executable)
    : pDisplay_(&display), folder_(folder)
{
    {
        std::lock_guard guard(g_notes.programsLock);
        g_notes.programs.insert(this);
    }
    vtx::test::PrivateFolder(folder + "/run");
    const uid_t uid = TestUser();
    if (uid != 0) {
        // The scratch folder is the user's own, with what the test put there.
        if (chown(folder.c_str(), uid, uid) != 0) {
            std::perror("chown");
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (lchown(entry.path().c_str(), uid, uid) != 0) {
                std::perror("lchown");
            }
        }
    }
    pid_ = vtx::test::ForkEndingWithTest();
    if (pid_ == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);  // the semaphores' names are this run's own
        for (const auto& [key, value] : env) {
            setenv(key.c_str(), value.c_str(), 1);
        }
        std::string log = folder + "/stderr.txt";
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (uid != 0) {
            // A home of the user's own, not the sound server's.
            setenv("HOME", folder.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
            const std::string strUid = std::to_string(uid);
            execlp("setpriv", "setpriv", ("--reuid=" + strUid).c_str(), ("--regid=" + strUid).c_str(), "--clear-groups",
                   "--", executable.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(executable.c_str(), "voltrix", static_cast<char*>(nullptr));
        }
        _exit(127);
    }
}

Program::~Program()
{
    {
        std::lock_guard guard(g_notes.programsLock);
        g_notes.programs.erase(this);
    }
    if (pid_ > 0 && rc_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        vtx::test::EndedByTest(pid_);
    }
}

int Program::WaitExit(int ms)
{
    const Waiting waiting("the program (pid " + std::to_string(pid_) + ") to end, up to " +
                          std::to_string(Patience(ms)) + " ms");
    const auto tEnd = Clock::now() + std::chrono::milliseconds(Patience(ms));
    while (rc_ < 0) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            rc_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            vtx::test::EndedByTest(pid_);
            break;
        }
        if (Clock::now() >= tEnd) {
            // Every caller that waits expects the end. (A wait of 0 only asks whether it still runs.)
            if (ms > 0) {
                Report("The program (pid " + std::to_string(pid_) + ") did not end within " +
                       std::to_string(Patience(ms)) + " ms.");
            }
            break;
        }
        SleepMs(20);
    }
    return rc_;
}

// Whether a program that has not ended hangs or never had the key that ends it: the windows it shows and which
// has the keyboard, what it printed last, and where its threads are, the window thread's first, as a long
// report may be cut short.
void Program::Report(const std::string& headline) const
{
    const VirtualDisplay& display = *pDisplay_;
    std::fprintf(stderr, "%s\n", headline.c_str());
    // A program that has ended shows nothing and has no stacks: say how it ended (without reaping it).
    siginfo_t info{};
    if (rc_ < 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
        std::fprintf(stderr, "it has ended: %s %d\n", info.si_code == CLD_EXITED ? "exit code" : "signal",
                     info.si_status);
    }
    const unsigned long focus = FocusSamples(display, 1, 0).at(0);
    std::fprintf(stderr, "keyboard focus: %lu \"%s\"\n", focus, WindowName(display, focus).c_str());
    for (unsigned long id : WindowsOfPid(display, pid_, 0)) {
        std::fprintf(stderr, "shown: %lu \"%s\"\n", id, WindowName(display, id).c_str());
    }
    std::istringstream said(ReadFile(folder_ + "/stderr.txt"));
    std::deque<std::string> last;
    for (std::string line; std::getline(said, line);) {
        last.push_back(line);
        if (last.size() > 15) {
            last.pop_front();
        }
    }
    std::fprintf(stderr, "its output, last lines:\n");
    for (const std::string& line : last) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fprintf(stderr, "its threads:\n");
    std::fflush(stderr);
    const std::string command = "gdb -batch -nx -p " + std::to_string(pid_) +
        " -ex 'thread apply all -ascending bt' </dev/null 2>/dev/null | grep -E '^(Thread|#)' >&2";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "(no stacks: gdb is missing or cannot attach)\n");
    }
}

int Patience(int ms)
{
    static const int s_nFactor = [] {
        const char* psz = std::getenv("VTX_TEST_PATIENCE");
        const int n = psz != nullptr ? std::atoi(psz) : 1;
        return n >= 1 ? n : 1;
    }();
    return ms * s_nFactor;
}

bool WaitUntil(int ms, const std::function<bool()>& done, std::source_location where)
{
    const Waiting waiting("a condition, up to " + std::to_string(Patience(ms)) + " ms, at " + Where(where));
    const auto tEnd = Clock::now() + std::chrono::milliseconds(Patience(ms));
    while (!done()) {
        if (Clock::now() >= tEnd) {
            return false;
        }
        SleepMs(50);
    }
    return true;
}

std::string Run(const VirtualDisplay& display, const std::string& command)
{
    const Waiting waiting("the command: " + command);
    std::string full = "export DISPLAY=" + display.Name() + "; " + command;
    FILE* pPipe = popen(full.c_str(), "r");
    if (pPipe == nullptr) {
        return {};
    }
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pPipe)) {
        out.append(buf, n);
    }
    pclose(pPipe);
    return out;
}

std::vector<unsigned long> WindowsOfPid(const VirtualDisplay& display, pid_t pid, int ms, std::source_location where)
{
    return PollWindows(display, "--pid " + std::to_string(pid), ms, where);
}

std::vector<unsigned long> WindowsNamed(const VirtualDisplay& display, const std::string& name, int ms,
                                        std::source_location where)
{
    return PollWindows(display, "--name '^" + name + "$'", ms, where);
}

Geometry WindowGeometry(const VirtualDisplay& display, unsigned long window)
{
    if (window == 0) {
        return {};
    }
    // xwininfo's absolute place is the window's own, inside whatever frame a window manager put round it;
    // xdotool's is off by the frame's decoration.
    Geometry geo;
    std::istringstream in(Run(display, "xwininfo -id " + std::to_string(window) + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, colon);
        const int value = std::atoi(line.c_str() + colon + 1);
        if (key.find("Absolute upper-left X") != std::string::npos)
            geo.x = value;
        if (key.find("Absolute upper-left Y") != std::string::npos)
            geo.y = value;
        if (key == "  Width")
            geo.cx = value;
        if (key == "  Height")
            geo.cy = value;
    }
    return geo;
}

std::string WindowName(const VirtualDisplay& display, unsigned long window)
{
    std::string name = Run(display, "xdotool getwindowname " + std::to_string(window));
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

namespace {

// Runs an xdotool typing command once the window has the focus. Keys are typed as a keyboard types them (XTEST),
// never sent to a window as synthetic events, which are not what a user produces: a box opened while such a key
// was handled did not take the next synthetic Enter. Waiting for the focus can fail (xdotool trips over a window
// that had it and is gone); the focus is then given without waiting.
void TypeInto(const VirtualDisplay& display, unsigned long window, const std::string& command)
{
    const std::string id = std::to_string(window);
    Run(display,
        "xdotool windowfocus --sync " + id + " 2>/dev/null || { xdotool windowfocus " + id +
            " 2>/dev/null; sleep 0.2; }; " + command);
}

}  // namespace

void PressKeys(const VirtualDisplay& display, unsigned long window, const std::string& keys)
{
    TypeInto(display, window, "xdotool key " + keys);
}

void ClickAt(const VirtualDisplay& display, int x, int y, int button)
{
    // xdotool's --sync waits for the pointer to arrive, which it never does where it already is (a new display's
    // pointer rests at its middle, where a centred window's middle is): then it gives up after 15 seconds.
    const std::string where = Run(display, "xdotool getmouselocation --shell");
    const bool fThere = where.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
        where.find("Y=" + std::to_string(y) + "\n") != std::string::npos;
    const std::string move = "mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " ";
    Run(display, "xdotool " + (fThere ? std::string() : move) + "click " + std::to_string(button));
}

void TypeText(const VirtualDisplay& display, unsigned long window, const std::string& text)
{
    TypeInto(display, window, "xdotool type --delay 60 '" + text + "'");
}

QImage Screenshot(const VirtualDisplay& display, const std::string& savePath)
{
    std::string path = savePath.empty()
        ? (std::filesystem::temp_directory_path() / ("voltrix-shot-" + std::to_string(getpid()) + ".png")).string()
        : savePath;
    Run(display, "import -window root '" + path + "'");
    QImage image(QString::fromStdString(path));
    if (savePath.empty()) {
        std::filesystem::remove(path);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage ShotWhen(const VirtualDisplay& display, int ms, const std::function<bool(const QImage&)>& ready,
                std::source_location where)
{
    const Waiting waiting("a screenshot that shows what it must, up to " + std::to_string(Patience(ms)) + " ms, at " +
                          Where(where));
    QImage shot;
    WaitUntil(ms, [&] {
        shot = Screenshot(display);
        return ready(shot);
    });
    return shot;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<ThreadInfo> ThreadsOf(pid_t pid)
{
    std::vector<ThreadInfo> a;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ThreadInfo info;
        const std::vector<std::string> fields = StatFields(entry.path() / "stat", &info.strName);
        // After the name: state, ppid, pgrp, session, tty, tpgid, flags, 4 fault counts, 4 times, priority, nice.
        if (fields.size() > 16) {
            info.nice = std::atoi(fields[16].c_str());
            a.push_back(info);
        }
    }
    return a;
}

std::string TestFolder()
{
    return vtx::test::ScratchFolder();
}

}  // namespace e2e
