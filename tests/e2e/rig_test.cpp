// How the rig ends a test that goes wrong: a test program killed as ctest kills one at its time limit (SIGKILL to
// it and its descendants), or killed alone, leaves nothing running of what it started; one that overruns its time
// limit fails before it, saying what it waited for, and leaves nothing either. The test program is rig_victim.cpp,
// run as a process of its own. And the session bus of a window manager leaves nothing behind.
#include "Desktop.h"
#include "tests/support/Reaper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#ifndef VOLTRIX_RIG_VICTIM
#error "VOLTRIX_RIG_VICTIM must name the victim test program"
#endif

namespace {

using namespace e2e;

// State, parent and group of every process but zombies (an orphan's may wait long for its reaper).
struct Proc {
    pid_t ppid = 0;
    pid_t pgid = 0;
};
std::map<pid_t, Proc> Processes()
{
    std::map<pid_t, Proc> procs;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        const size_t iClose = stat.rfind(')');
        if (iClose == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(iClose + 1));
        std::string state;
        Proc proc;
        rest >> state >> proc.ppid >> proc.pgid;
        if (state != "Z") {
            procs[std::atoi(name.c_str())] = proc;
        }
    }
    return procs;
}

// The processes below root, and every process of a group one of them leads.
std::set<pid_t> Descendants(pid_t root)
{
    const std::map<pid_t, Proc> procs = Processes();
    std::set<pid_t> found{root};
    for (bool fMore = true; fMore;) {
        fMore = false;
        for (const auto& [pid, proc] : procs) {
            if (!found.count(pid) && (found.count(proc.ppid) || found.count(proc.pgid))) {
                found.insert(pid);
                fMore = true;
            }
        }
    }
    found.erase(root);
    return found;
}

std::string StillRunning(const std::set<pid_t>& pids)
{
    const std::map<pid_t, Proc> procs = Processes();
    std::string left;
    for (pid_t pid : pids) {
        if (procs.count(pid)) {
            std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
            name.erase(name.find_last_not_of('\n') + 1);
            left += " " + std::to_string(pid) + " (" + name + ")";
        }
    }
    return left;
}

// How the victim ends: by its watchdog, or killed when it has started everything, alone (a crash, a kill of ctest
// itself) or as ctest kills a test that overran: SIGKILL to the test and to every descendant of it.
enum class Kill { None, Alone, Tree };

struct Ending {
    const char* name;
    const char* pszLimit;  // VTX_TEST_TIMEOUT for the victim, or nullptr: no watchdog
    Kill kill;
};

// As ctest kills: the process stopped first, so that it starts nothing more, then its children the same way, then
// it.
void KillTree(pid_t pid)
{
    kill(pid, SIGSTOP);
    for (const auto& [child, proc] : Processes()) {
        if (proc.ppid == pid) {
            KillTree(child);
        }
    }
    kill(pid, SIGKILL);
}

void PrintTo(const Ending& ending, std::ostream* pOut)
{
    *pOut << ending.name;
}

class Ends : public testing::TestWithParam<Ending> {};

INSTANTIATE_TEST_SUITE_P(Rig, Ends,
                         testing::Values(Ending{"KilledAsCtestKillsATest", nullptr, Kill::Tree},
                                         Ending{"KilledAlone", nullptr, Kill::Alone},
                                         Ending{"OverrunningItsTimeLimit", "30", Kill::None}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST_P(Ends, AndLeavesNothingRunning)
{
    const Ending& ending = GetParam();
    const std::string folder = TestFolder();
    const std::string note = folder + "/note";
    const std::string log = folder + "/victim.log";
    const pid_t victim = vtx::test::ForkEndingWithTest();
    if (victim == 0) {
        setenv("VTX_VICTIM_NOTE", note.c_str(), 1);
        if (ending.pszLimit != nullptr) {
            setenv("VTX_TEST_TIMEOUT", ending.pszLimit, 1);
        } else {
            unsetenv("VTX_TEST_TIMEOUT");
        }
        freopen(log.c_str(), "w", stdout);
        dup2(1, 2);
        execl(VOLTRIX_RIG_VICTIM, VOLTRIX_RIG_VICTIM, "--gtest_filter=Victim.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    bool fEnded = false;
    const auto ended = [&] {
        fEnded = fEnded || waitpid(victim, &status, WNOHANG) == victim;
        return fEnded;
    };
    EXPECT_TRUE(WaitUntil(60000, [&] { return std::filesystem::exists(note) || ended(); }))
        << "the victim started what a test starts";
    std::set<pid_t> started = Descendants(victim);
    std::map<std::string, std::string> notes;
    std::ifstream in(note);
    for (std::string kind, value; in >> kind >> value;) {
        notes[kind] += value + " ";
        if (kind == "process") {
            started.insert(std::atoi(value.c_str()));
        }
    }
    EXPECT_FALSE(fEnded) << ReadFile(log);
    EXPECT_GE(started.size(), 6u) << "guard, display, manager's group, program, recorder and server:"
                                  << StillRunning(started);

    if (ending.kill == Kill::Tree) {
        KillTree(victim);
    } else if (ending.kill == Kill::Alone) {
        kill(victim, SIGKILL);
    }
    const auto tStart = std::chrono::steady_clock::now();
    WaitUntil(60000, ended);
    const auto sTaken =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - tStart).count();
    const std::string said = ReadFile(log);
    ASSERT_TRUE(fEnded);
    if (ending.kill != Kill::None) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
        EXPECT_LT(sTaken, std::atoi(ending.pszLimit)) << "it failed before its time limit";
        // The wait's bound stretches with VTX_TEST_PATIENCE (the sanitizer passes): only its place is fixed.
        const size_t iWait = said.find("It was waiting for:\n  a condition, up to ");
        EXPECT_NE(iWait, std::string::npos) << said;
        EXPECT_NE(said.find(" ms, at tests/e2e/rig_victim.cpp:", iWait), std::string::npos) << said;
        EXPECT_NE(said.find(") still runs.\nkeyboard focus:"), std::string::npos) << "the program's report\n" << said;
    }
    EXPECT_TRUE(WaitUntil(10000, [&] { return StillRunning(started).empty(); }))
        << "left running:" << StillRunning(started) << "\n"
        << said;

    // What the victim leaves in the file system is ours to remove: its folders, and a failed test's kept files;
    // when this test failed, the victim's files go with its own.
    std::error_code ec;
    const auto settle = [&](const std::filesystem::path& path) {
        if (HasFailure()) {
            std::filesystem::rename(path, folder + "/victim-" + path.filename().string(), ec);
        }
        std::filesystem::remove_all(path, ec);
    };
    std::istringstream folders(notes["folder"]);
    for (std::string path; folders >> path;) {
        settle(path);
    }
    const std::string kKept = " are kept in ";
    for (size_t i = said.find(kKept); i != std::string::npos; i = said.find(kKept, i + 1)) {
        const std::filesystem::path kept = said.substr(i + kKept.size(), said.find('\n', i) - i - kKept.size());
        settle(kept);
        std::filesystem::remove(kept.parent_path(), ec);  // the folder of kept files, unless another test's are there
    }
}

// The dbus-daemon processes whose environment names the display (a window manager's session bus, and any bus it
// had started), each with the Unix sockets it listens on: a path, or "@" and the name of an abstract socket.
std::map<pid_t, std::vector<std::string>> BusesOn(const std::string& display)
{
    std::map<unsigned long, std::string> listening;  // by inode
    std::istringstream table(ReadFile("/proc/net/unix"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, path;
        unsigned long inode = 0;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path;
        if (flags == "00010000" && !path.empty()) {
            listening[inode] = path;
        }
    }
    std::map<pid_t, std::vector<std::string>> buses;
    for (const auto& [pid, proc] : Processes()) {
        (void)proc;
        const std::string dir = "/proc/" + std::to_string(pid);
        if (ReadFile(dir + "/comm") != "dbus-daemon\n") {
            continue;
        }
        const std::string environ = ReadFile(dir + "/environ");
        if (environ.find(std::string("DISPLAY=") + display + '\0') == std::string::npos) {
            continue;
        }
        std::vector<std::string>& sockets = buses[pid];
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator(dir + "/fd", ec)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
            if (target.rfind("socket:[", 0) == 0) {
                const auto it = listening.find(std::stoul(target.substr(8)));
                if (it != listening.end()) {
                    sockets.push_back(it->second);
                }
            }
        }
    }
    return buses;
}

// A window manager's session bus is the rig's own: it listens on no file (a bus ended with the manager's process
// group would leave it in /tmp for good), and it ends with the manager.
class ManagerBus : public testing::TestWithParam<const char*> {};

TEST_P(ManagerBus, ListensOnNoFileAndEndsWithTheManager)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    std::map<pid_t, std::vector<std::string>> buses;
    {
        WindowManager wm(display, GetParam());
        ASSERT_TRUE(wm.Ok());
        buses = BusesOn(display.Name());
        ASSERT_FALSE(buses.empty()) << "no session bus for the manager";
        for (const auto& [pid, sockets] : buses) {
            EXPECT_FALSE(sockets.empty()) << "bus " << pid << " listens on nothing";
            for (const std::string& socket : sockets) {
                EXPECT_EQ(socket.front(), '@') << "bus " << pid << " listens on the file " << socket;
            }
        }
    }
    const std::map<pid_t, std::vector<std::string>> left = BusesOn(display.Name());
    EXPECT_TRUE(left.empty()) << left.size() << " of the manager's buses still run";
    for (const auto& [pid, sockets] : buses) {
        for (const std::string& socket : sockets) {
            EXPECT_TRUE(socket.front() == '@' || !std::filesystem::exists(socket)) << socket << " left behind";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, ManagerBus, testing::Values("openbox", "kwin", "mutter", "xfwm4"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
