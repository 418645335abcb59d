// The fault tests' rig; see FaultRig.h. Xlib comes last: its macros clash with Qt's and the test framework's names.
#include "FaultRig.h"

#include "tests/e2e/Picture.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace faults {

namespace {

// Fields of /proc/PID/stat after the command name, which may hold blanks; field 3 (the state) is index 0.
std::vector<std::string> StatFields(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may itself contain ')' or blanks, so the last ')' is what ends it.
    // When the process is gone there is no ')' at all, and the empty vector is what the callers
    // turn into -1.
    const size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) {
        return fields;
    }
    std::istringstream in(stat.substr(close + 1));
    std::string field;
    while (in >> field) {
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

// ---- Focus ------------------------------------------------------------------------------------------------------

void FocusNothing(const e2e::VirtualDisplay& display)
{
    Display* pDisplay = XOpenDisplay(display.Name().c_str());
    if (pDisplay == nullptr) {
        return;
    }
    XSetInputFocus(pDisplay, None, RevertToNone, CurrentTime);
    // Waits until the server has handled the focus request, so that it has taken effect before the
    // connection closes and the pause below begins.
    XSync(pDisplay, False);
    XCloseDisplay(pDisplay);
    // Qt takes a focus-out for a deactivation only when no focus-in follows at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

void Activate(const e2e::VirtualDisplay& display, unsigned long window)
{
    e2e::Run(display, "xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null");
}

// ---- Boxes ------------------------------------------------------------------------------------------------------

std::vector<unsigned long> BoxesOf(const e2e::VirtualDisplay& display, pid_t pid, int ms)
{
    std::vector<unsigned long> boxes;
    e2e::WaitUntil(ms, [&] {
        // The lambda runs once per poll, so each try starts from an empty list and no window is
        // listed twice.
        boxes.clear();
        for (unsigned long id : e2e::WindowsOfPid(display, pid, 0)) {
            if (e2e::WindowName(display, id) == "Fehlermeldung") {
                boxes.push_back(id);
            }
        }
        return !boxes.empty();
    });
    return boxes;
}

bool Answer(const e2e::VirtualDisplay& display, unsigned long box)
{
    e2e::PressKeys(display, box, "Return");
    // A window that no longer has a name counts as gone.
    return e2e::WaitUntil(5000, [&] { return e2e::WindowName(display, box).empty(); });
}

int AnswerExpected(const e2e::VirtualDisplay& display, pid_t pid, int cExpected, int msEach)
{
    // At most 20 in all: a program that keeps opening boxes fails the count instead of hanging the test.
    int c = 0;
    for (; c < 20; ++c) {
        // With cExpected 2, the looks at c = 0 and 1 wait up to msEach and the look at c = 2 waits
        // one second; if that finds nothing, the result is 2. A box that stays open after Enter
        // ends the loop uncounted.
        const auto boxes = BoxesOf(display, pid, c < cExpected ? msEach : 1000);
        if (boxes.empty() || !Answer(display, boxes[0])) {
            break;
        }
    }
    return c;
}

// ---- Processes --------------------------------------------------------------------------------------------------

long CpuTicks(pid_t pid)
{
    const auto fields = StatFields(pid);
    // utime and stime are fields 14 and 15.
    return fields.size() > 12 ? std::atol(fields[11].c_str()) + std::atol(fields[12].c_str()) : -1;
}

int Threads(pid_t pid)
{
    const auto fields = StatFields(pid);
    return fields.size() > 17 ? std::atoi(fields[17].c_str()) : -1;  // field 20
}

double CpuPercentOver(pid_t pid, int ms)
{
    const long t0 = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const long t1 = CpuTicks(pid);
    if (t0 < 0 || t1 < 0) {
        return -1.0;
    }
    // Ticks over ticks per second give CPU seconds: at 100 ticks per second, 50 ticks over 1000 ms
    // are 50 percent. A process with several busy threads can exceed 100. ms must not be 0.
    return 100.0 * static_cast<double>(t1 - t0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / (ms / 1000.0);
}

// ---- The trace --------------------------------------------------------------------------------------------------

int TraceCrests(const e2e::VirtualDisplay& display, unsigned long frame, int xRight)
{
    constexpr int kBorder = 2;
    const QImage shot = e2e::Screenshot(display);
    const std::vector<double> h = e2e::TraceHeights(e2e::ClientView(shot, e2e::WindowGeometry(display, frame), kBorder),
                                                    xRight);
    // At least three quarters of xRight - 9 columns must have given a height: for xRight 498 that
    // is 489 * 3 / 4 = 366.
    if (h.size() < static_cast<size_t>(xRight - 9) * 3 / 4) {
        return 0;  // no whole trace
    }
    // A 2 kHz tone gives crests 25 columns apart.
    return e2e::Crests(h, 8);
}

int WaitForCrests(const e2e::VirtualDisplay& display, unsigned long frame, int xRight, int cMin, int cMax, int ms)
{
    int c = 0;
    e2e::WaitUntil(ms, [&] {
        c = TraceCrests(display, frame, xRight);
        // Both bounds count as a match. A timeout is not reported as such, so the caller has to
        // check the count against its bounds.
        return c >= cMin && c <= cMax;
    });
    return c;
}

// ---- Filesystems ------------------------------------------------------------------------------------------------

Mount::~Mount()
{
    if (!path_.empty()) {
        // path_ is set only after a mount succeeded, so a failed one is not unmounted here.
        // MNT_DETACH takes the mount out of the tree at once, even while a process still has files
        // open on it.
        umount2(path_.c_str(), MNT_DETACH);
    }
}

std::string Mount::Tmpfs(const std::string& path, long cb)
{
    std::filesystem::create_directories(path);
    const std::string options = "size=" + std::to_string(cb) + ",mode=0755";
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("mount -t tmpfs: ") + std::strerror(errno);
    }
    // One object remembers one path, so every mount needs its own object.
    path_ = path;
    return {};
}

std::string Mount::Bind(const std::string& src, const std::string& path)
{
    // Unlike Tmpfs, this creates no folder: path must exist already.
    if (mount(src.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return std::string("mount --bind: ") + std::strerror(errno);
    }
    path_ = path;
    fBind_ = true;
    return {};
}

std::string Mount::ReadOnly()
{
    // For a bind mount, MS_BIND limits the change to this mount point; without it the remount
    // would apply to the whole filesystem that src lies on.
    const unsigned long fl = MS_REMOUNT | MS_RDONLY | (fBind_ ? static_cast<unsigned long>(MS_BIND) : 0UL);
    if (mount(nullptr, path_.c_str(), nullptr, fl, nullptr) != 0) {
        return std::string("remount read-only: ") + std::strerror(errno);
    }
    return {};
}

long FillUp(const std::string& file)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return -1;
    }
    const std::vector<char> ab(4096, 'x');
    long cb = 0;
    for (;;) {
        const ssize_t n = write(fd, ab.data(), ab.size());
        // A short write still counts and the loop goes on; only a write that stores nothing, on a
        // full filesystem or any other error, ends it.
        if (n <= 0) {
            break;
        }
        cb += n;
    }
    // The file is left in place, so the space stays used after the return.
    close(fd);
    return cb;
}

}  // namespace faults
