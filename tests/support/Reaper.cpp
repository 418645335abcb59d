// The guard that ends what a test program leaves running; see Reaper.h.
#include "tests/support/Reaper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace vtx::test {

namespace {

// The guard. Its input is the socket: lines "+T" list a target, "-T" unlist it (T a pid, or -pgid for a group).
// At the end of its input the test program is gone, and it ends what is left, newest first: each target is killed
// until no process of it runs (zombies aside: an orphan's wait for its reaper is none of ours) before the next.
constexpr char kGuard[] = R"guard(
test=$1
runs() {
    cat /proc/[0-9]*/stat 2>/dev/null | awk -v t="$1" '{ pid = $1; sub(/^.*\) /, "")
        if ($1 != "Z" && (t < 0 ? $3 == -t : pid == t)) found = 1 } END { exit !found }'
}
describe() {
    cat /proc/[0-9]*/stat 2>/dev/null | awk -v t="$1" '{ pid = $1; match($0, /\(.*\)/); name = substr($0, RSTART + 1, RLENGTH - 2)
        sub(/^.*\) /, ""); if (t < 0 ? $3 == -t : pid == t) list = list " " pid " " name }
        END { print (t < 0 ? "group " (-t) ":" : "") list }'
}
left=$(awk '/^\+/ { t = substr($0, 2); if (!(t in at)) { order[++n] = t; at[t] = n }; next }
            /^-/ { t = substr($0, 2); if (t in at) { delete order[at[t]]; delete at[t] }; next }
            END { for (i = n; i >= 1; i--) if (i in order) print order[i] }')
said=false
for t in $left; do
    runs "$t" || continue
    $said || echo "The test program (pid $test) ended and left these running; they are ended now:" >&2
    said=true
    echo "  $(describe "$t")" >&2
    i=0
    while runs "$t" && [ $i -lt 50 ]; do
        kill -KILL "$t" 2>/dev/null  # dash takes no "--", and a negative number after the signal is a group
        sleep 0.1
        i=$((i + 1))
    done
done
)guard";

std::mutex g_lock;
int g_fd = -1;  // the test program's end of the guard's socket; set under g_lock
pid_t g_owner = 0;  // the process whose guard that is (a child forked without exec holds its parent's)

// Formats "+T\n" or "-T\n" by hand and sends it: this runs between fork and exec too.
void Send(int fd, char op, pid_t target)
{
    if (fd < 0) {
        return;
    }
    char ach[24];
    char* pch = ach + sizeof ach;
    *--pch = '\n';
    long n = target < 0 ? -static_cast<long>(target) : target;
    do {
        *--pch = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (target < 0) {
        *--pch = '-';
    }
    *--pch = op;
    // A guard that is gone must not take the test with it by SIGPIPE.
    send(fd, pch, static_cast<size_t>(ach + sizeof ach - pch), MSG_NOSIGNAL);
}

// The guard of this process, started on first use; -1 when it cannot be started.
int GuardSocket()
{
    std::lock_guard guard(g_lock);
    if (g_fd >= 0 && g_owner == getpid()) {
        return g_fd;
    }
    if (g_fd >= 0) {
        close(g_fd);  // the parent's guard, inherited by a fork: it must see its socket close with the parent
        g_fd = -1;
    }
    int afd[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, afd) != 0) {
        return -1;
    }
    const std::string test = std::to_string(getpid());
    // The guard is no descendant of the test program: ctest ends a test that overran by killing the test's whole
    // tree of descendants, a guard among them, and would leave the rest (a sound server started through a shell
    // and orphaned) running. So a child starts it and ends at once, and the guard is an orphan from the start.
    const pid_t pid = fork();
    if (pid == 0) {
        // Out of the test's session, deaf to what is sent to its group or terminal; stdin is the socket, stderr
        // the test's own.
        setsid();
        if (fork() != 0) {
            _exit(0);
        }
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
            signal(sig, SIG_IGN);
        }
        dup2(afd[1], 0);
        const int fdNull = open("/dev/null", O_WRONLY);
        dup2(fdNull, 1);
        close_range(3, ~0U, 0);
        execl("/bin/sh", "sh", "-c", kGuard, "vtx-guard", test.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(afd[1]);
    if (pid < 0) {
        close(afd[0]);
        return -1;
    }
    waitpid(pid, nullptr, 0);
    g_fd = afd[0];
    g_owner = getpid();
    return g_fd;
}

}  // namespace

pid_t ForkEndingWithTest(bool fGroup)
{
    const int fd = GuardSocket();
    const pid_t pid = fork();
    if (pid == 0) {
        if (fGroup) {
            setsid();
        }
        Send(fd, '+', fGroup ? -getpid() : getpid());
    }
    return pid;
}

void EndWithTest(pid_t target)
{
    Send(GuardSocket(), '+', target);
}

void EndedByTest(pid_t target)
{
    Send(GuardSocket(), '-', target);
}

}  // namespace vtx::test
