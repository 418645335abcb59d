// End-to-end test support: a virtual X display of its own, the real program started on it, and what a person
// would do and see: find its windows, press keys, close a window, take a screenshot.
//
// What a test starts here ends with it, even when ctest kills it (tests/support/Reaper.h). And a test does not
// run into ctest's time limit, where it would end without a word: when VTX_TEST_TIMEOUT gives that limit in
// seconds, a watchdog fails the test some seconds before it, saying what the test was waiting for (the rig's waits,
// from the outermost) and what each program still running shows and does; the failed test's files are kept.
#pragma once

#include "SessionBus.h"

#include <QImage>

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

namespace e2e {

// Xvfb on a free display number, 1024 x 768 x 24 unless told another size, gone with the object. With two
// screens, Xorg's dummy driver instead, its two outputs side by side as one desktop (RandR), each of the size given:
// Xorg runs headless only for root, so Ok is false for an ordinary user. Reached on a local socket, or with fTcp
// (one screen) over TCP as a display on another machine is: Name is then localhost:N.
class VirtualDisplay {
public:
    explicit VirtualDisplay(int cx = 1024, int cy = 768, int cScreens = 1, bool fTcp = false);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const
    {
        return name_;
    }
    bool Ok() const
    {
        return pid_ > 0 && !name_.empty();
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A window manager on the display, started as a desktop session starts it, under a D-Bus session bus of its own
// (SessionBus); ended with the object, before its bus. "none" starts nothing. Ok once the manager has announced
// itself on the display.
class WindowManager {
public:
    WindowManager(const VirtualDisplay& display, const std::string& name);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Ok() const
    {
        return ok_;
    }

private:
    std::unique_ptr<SessionBus> bus_;
    pid_t pid_ = -1;
    bool ok_ = false;
};

struct Geometry {
    int x = 0, y = 0, cx = 0, cy = 0;  // X coordinates: origin at the top left of the screen
};

// The program, run in a folder of its own (where Voltrix.INI and Voltrix.LOG live) on the display. With
// VTX_TEST_USER=UID in the environment and the tests running as root, it runs as that ordinary user (setpriv), in a
// folder that user owns.
class Program {
public:
    Program(const VirtualDisplay& display, const std::string& folder,
            const std::map<std::string, std::string>& env = {});
    // Another executable than the build's program: an installed copy, or its launcher.
    Program(const VirtualDisplay& display, const std::string& folder, const std::map<std::string, std::string>& env,
            const std::string& executable);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const
    {
        return pid_;
    }
    // Waits up to ms for the program to end; gives its exit code, or -1 when it is still running. A program that
    // does not end within a wait of more than 0 is reported (Report).
    int WaitExit(int ms);
    // Writes the headline, the program's windows, the keyboard focus, the end of what it printed and its threads'
    // stacks (with gdb) to stderr.
    void Report(const std::string& headline) const;

private:
    const VirtualDisplay* pDisplay_;  // outlives the program
    std::string folder_;
    pid_t pid_ = -1;
    int rc_ = -1;
};

// Each thread of a process: its name and its nice value.
struct ThreadInfo {
    std::string strName;
    int nice = 0;
};
std::vector<ThreadInfo> ThreadsOf(pid_t pid);

// The size of the display's first screen, when an X server answers there.
bool ScreenSize(const std::string& name, int* pcx, int* pcy);

// A time limit for waiting on the program, stretched by VTX_TEST_PATIENCE (a whole factor, 1 when unset): the
// sanitizer builds run the program several times slower, and a limit is only ever an upper bound.
int Patience(int ms);

// Asks done every 50 ms for up to ms (stretched by the patience); whether it said yes. For what must go away,
// which no wait for a window can show.
// The watchdog names the waits by where they were called.
bool WaitUntil(int ms, const std::function<bool()>& done, std::source_location where = std::source_location::current());

// Output of a shell command run with DISPLAY set, or "" on failure.
std::string Run(const VirtualDisplay& display, const std::string& command);

// The visible top-level windows of a process, or of a title, waiting up to ms for one to appear.
std::vector<unsigned long> WindowsOfPid(const VirtualDisplay& display, pid_t pid, int ms,
                                        std::source_location where = std::source_location::current());
std::vector<unsigned long> WindowsNamed(const VirtualDisplay& display, const std::string& name, int ms,
                                        std::source_location where = std::source_location::current());
// Of window 0 (none), an empty geometry: xwininfo would ask for a click instead and wait for it forever.
Geometry WindowGeometry(const VirtualDisplay& display, unsigned long window);
std::string WindowName(const VirtualDisplay& display, unsigned long window);

// Gives the window the keyboard and presses the keys (xdotool key names).
void PressKeys(const VirtualDisplay& display, unsigned long window, const std::string& keys);
// The window with the keyboard focus, asked cSamples times msApart apart.
std::vector<unsigned long> FocusSamples(const VirtualDisplay& display, int cSamples, int msApart);
// Whether a window manager manages a window mapped now (sets its WM_STATE) within ms, stretched by the patience.
bool ManagesNewWindows(const VirtualDisplay& display, int ms);
// Locks the keyboard's layout group (0 the first layout of the keymap) and sets Caps Lock and Num Lock, as a
// layout switcher and the lock keys do; whether the server reports that state after.
bool LockKeyboard(const VirtualDisplay& display, unsigned group, bool fCapsLock, bool fNumLock);
// Another program's window over a part of the screen, one plain colour, gone with the object. Shown, it takes the
// keyboard, as a window a person clicks into does.
class OtherWindow {
public:
    OtherWindow(const VirtualDisplay& display, int x, int y, int cx, int cy, unsigned long rgb);
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    // Whether it shows, with the keyboard, within ms (stretched by the patience).
    bool Shown(int ms);
    unsigned long Id() const
    {
        return window_;
    }

private:
    void* pDisplay_ = nullptr;  // Display*
    unsigned long window_ = 0;
};
// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool CloseWindow(const VirtualDisplay& display, unsigned long window);
QImage Screenshot(const VirtualDisplay& display, const std::string& savePath = {});
// Screenshots until ready says the picture is complete, for up to ms (stretched by the patience); the last one.
// A window is mapped before it is painted, so a picture of it is taken only once it shows what it must.
QImage ShotWhen(const VirtualDisplay& display, int ms, const std::function<bool(const QImage&)>& ready,
                std::source_location where = std::source_location::current());

// The running test's scratch folder (tests/support/Scratch.h): the same folder for every call in one test, removed
// when the test passes and kept under the build's test-artifacts folder when it fails.
std::string TestFolder();
// A whole file as bytes; "" when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace e2e

namespace e2e {

// Moves the pointer to (x, y) on the screen and clicks the button there.
void ClickAt(const VirtualDisplay& display, int x, int y, int button = 1);
// Gives the window the keyboard and types the text there, one key each 60 ms.
void TypeText(const VirtualDisplay& display, unsigned long window, const std::string& text);

}  // namespace e2e
