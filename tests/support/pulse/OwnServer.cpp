// A test's own sound server; see OwnServer.h.
#include "tests/support/pulse/OwnServer.h"

#include "tests/support/Reaper.h"
#include "tests/support/Scratch.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace vtx::test {

namespace {

// Runs a private sound server through shell scripts that are all given one scratch folder, and
// finds the started processes again through the pid files there. The constructor points this
// process's environment at the folder's socket before anything starts, so child processes inherit
// it. Start and AddTone list new processes with the guard; Kill and the destructor take them off
// again.
const std::string kSupport = VTX_PULSE_SUPPORT_DIR;

// A file that cannot be opened reads as an empty string, which the callers take as no process.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Alive(pid_t pid)
{
    // A zombie counts as dead: a killed process keeps its /proc entry until its parent reaps it.
    const std::string status = Read("/proc/" + std::to_string(pid) + "/status");
    return !status.empty() && status.find("State:\tZ") == std::string::npos;
}

// PipeWire's daemons and the tone's players are each a process group led by the recorded process; PulseAudio is
// the process alone.
pid_t Target(pid_t pid)
{
    // A negative number makes kill address the whole group: leader 4321 gives -4321.
    return getpgid(pid) == pid ? -pid : pid;
}

}  // namespace

OwnServer::OwnServer()
{
    // Unix socket paths are short: a folder under /tmp named after the build, the process and a counter.
    dir_ = ShortTmpName("fault");
    for (const auto& [key, value] : Env()) {
        setenv(key.c_str(), value.c_str(), 1);
    }
}

OwnServer::~OwnServer()
{
    std::system(("sh " + kSupport + "/stop.sh " + dir_ + " >/dev/null 2>&1").c_str());
    for (const pid_t target : aGuarded_) {
        EndedByTest(target);
    }
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

bool OwnServer::Start(int iHz)
{
    const bool fOk = std::system(
                         ("VTX_TONE_HZ=" + std::to_string(iHz) + " sh " + kSupport + "/start.sh " + dir_).c_str()) == 0;
    // Done even when the script failed, as it may have left processes running.
    ListWithGuard();
    return fOk;
}

void OwnServer::ListWithGuard() const
{
    // The newline keeps the two files' numbers apart: 812 and 907 would otherwise read as 812907.
    std::istringstream pids(Read(dir_ + "/pid") + "\n" + Read(dir_ + "/tone.pid"));
    for (pid_t pid; pids >> pid;) {
        const pid_t target = Target(pid);
        if (pid > 0 && std::find(aGuarded_.begin(), aGuarded_.end(), target) == aGuarded_.end()) {
            vtx::test::EndWithTest(target);
            aGuarded_.push_back(target);
        }
    }
}

void OwnServer::Kill()
{
    const pid_t pid = std::atoi(Read(dir_ + "/pid").c_str());
    if (pid <= 0) {
        return;
    }
    // Worked out before the kill, because once the process is gone its group can no longer be
    // asked for.
    const pid_t target = Target(pid);
    if (kill(target, SIGKILL) != 0) {
        kill(pid, SIGKILL);
    }
    for (int i = 0; i < 100 && Alive(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After up to two seconds of waiting, a process that is still alive stays listed with the
    // guard.
    if (!Alive(pid)) {
        EndedByTest(target);
        aGuarded_.erase(std::remove(aGuarded_.begin(), aGuarded_.end(), target), aGuarded_.end());
    }
}

std::map<std::string, std::string> OwnServer::Env() const
{
    return {{"PULSE_SERVER", "unix:" + dir_ + "/socket"},
            {"PULSE_CLIENTCONFIG", dir_ + "/client.conf"},
            {"HOME", dir_ + "/home"},
            {"XDG_CONFIG_HOME", dir_ + "/home/.config"}};
}

std::string OwnServer::AddTone(const std::string& strName, int iHz) const
{
    std::string strSource;
    const std::string strCommand = "sh " + kSupport + "/tone.sh --live " + dir_ + " " + strName + " " +
        std::to_string(iHz);
    if (FILE* pf = popen(strCommand.c_str(), "r")) {
        char ach[256];
        while (fgets(ach, sizeof ach, pf) != nullptr) {
            strSource += ach;
        }
        if (pclose(pf) != 0) {
            return "";
        }
    }
    while (!strSource.empty() && strSource.back() == '\n') {
        strSource.pop_back();
    }
    ListWithGuard();
    return strSource;
}

bool OwnServer::RemoveTone(const std::string& strName) const
{
    return std::system(("sh " + kSupport + "/tone.sh --remove " + dir_ + " " + strName + " >/dev/null").c_str()) == 0;
}

bool OwnServer::Pactl(const std::string& args) const
{
    // No server is named here: pactl finds this one through the PULSE_SERVER set by the
    // constructor. The shell splits args, so quoting is up to the caller.
    return std::system(("pactl " + args + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace vtx::test
