// A D-Bus session bus of a test's own: see SessionBus.h. dbus-daemon runs in a process group of its own, so that
// ending the group also ends what the bus started.
#include "SessionBus.h"

#include "Desktop.h"
#include "tests/support/Reaper.h"
#include "tests/support/Scratch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace e2e {

namespace {

// Whether the child ended within ms; reaps it.
bool Reaped(pid_t pid, int ms)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > tEnd) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

SessionBus::SessionBus(const std::map<std::string, std::string>& env)
{
    const std::string address = "unix:abstract=" + vtx::test::ShortTmpName("bus");
    const std::string log = TestFolder() + "/bus.log";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = vtx::test::ForkEndingWithTest(true);
    if (pid_ == 0) {
        for (const auto& [name, value] : env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        const int fdLog = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fdLog, 1);
        dup2(fdLog, 2);
        // Descriptor 3, open across the exec: the bus writes its address there once it listens.
        if (fds[1] == 3) {
            fcntl(3, F_SETFD, 0);
        } else {
            dup2(fds[1], 3);
        }
        const std::string addressArg = "--address=" + address;
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3", addressArg.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    // The address comes once the socket is there.
    std::string printed;
    pollfd pfd{fds[0], POLLIN, 0};
    while (printed.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
        char buf[256];
        const ssize_t cb = read(fds[0], buf, sizeof buf);
        if (cb <= 0) {
            break;
        }
        printed.append(buf, static_cast<size_t>(cb));
    }
    close(fds[0]);
    if (printed.rfind(address, 0) == 0) {
        address_ = address;
    } else {
        std::fprintf(stderr, "the session bus did not come up at %s (it said \"%s\"); its log is %s\n", address.c_str(),
                     printed.c_str(), log.c_str());
    }
}

SessionBus::~SessionBus()
{
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        if (!Reaped(pid_, 5000)) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        kill(-pid_, SIGKILL);  // what it started and left in its group
        vtx::test::EndedByTest(-pid_);
    }
}

}  // namespace e2e
