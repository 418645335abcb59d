// Each thread's priority, read back from the host while the program runs, against the class and delta that
// thread is given: the process time-critical +10 at start-up and in the oscilloscope, regular +10 in the
// generators; the trace renderer time-critical +25 and the band renderer time-critical 0 from their start; the
// sweep regular 0; the About animation sets nothing and runs where the process is. The media thread, which keeps the
// server's playback filled, is a device's thread: it stays where the start-up put it whatever the functions ask
// of the process. What each class and delta come to on this host is asked of the same priority service, on a
// thread of the test's own.
#include "Desktop.h"
#include "ProgramView.h"
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace e2e;

// The nice value a thread that starts where this process started ends at after DosSetPriority(class, delta).
int NiceFor(ULONG ulClass, LONG delta)
{
    const int niceStart = getpriority(PRIO_PROCESS, 0);
    int nice = 0;
    std::thread([&] {
        setpriority(PRIO_PROCESS, 0, niceStart);  // on Linux: this thread alone
        DosSetPriority(PRTYS_THREAD, ulClass, delta, 0);
        nice = getpriority(PRIO_PROCESS, 0);
    }).join();
    return nice;
}

// The program's threads that matter here: the main thread (the program's own name) and the named workers.
std::map<std::string, int> Nices(pid_t pid)
{
    std::map<std::string, int> nices;
    for (const ThreadInfo& thread : ThreadsOf(pid)) {
        if (thread.strName.rfind("vtx-", 0) == 0) {
            nices[thread.strName] = thread.nice;
        }
    }
    nices["main"] = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    return nices;
}

std::string Text(const std::map<std::string, int>& nices)
{
    std::ostringstream os;
    for (const auto& [name, nice] : nices) {
        os << name << " " << nice << "; ";
    }
    return os.str();
}

// Waits until the threads named in expected (and only the workers named there) run at those nice values.
::testing::AssertionResult Settles(pid_t pid, const std::map<std::string, int>& expected)
{
    std::map<std::string, int> seen;
    if (WaitUntil(5000, [&] {
            seen = Nices(pid);
            return seen == expected;
        })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << Text(expected) << "\n    seen " << Text(seen);
}

TEST(Priorities, EachThreadRunsAtItsClassAndDeltaThroughTheFunctions)
{
    const int niceCritical10 = NiceFor(PRTYC_TIMECRITICAL, +10);
    const int niceCritical25 = NiceFor(PRTYC_TIMECRITICAL, +25);
    const int niceCritical0 = NiceFor(PRTYC_TIMECRITICAL, 0);
    const int niceRegular10 = NiceFor(PRTYC_REGULAR, +10);
    const int niceRegular0 = NiceFor(PRTYC_REGULAR, 0);
    if (niceCritical25 == niceCritical10 || niceCritical10 == niceCritical0 || niceCritical0 == niceRegular10 ||
        niceRegular10 == niceRegular0) {
        GTEST_SKIP() << "this host gives these classes no distinct nice values (an ordinary user?)";
    }

    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    WindowData settings = DefaultSettings();
    settings.usSweepDelay = 100;  // one step a second: the sweep thread stays while it is read
    WriteProfile(folder, settings);
    Program program(display, folder);
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    const pid_t pid = program.Pid();

    // Start-up: the process time-critical +10 (the media thread with it), each renderer its own.
    const std::map<std::string, int> atStart = {{"main", niceCritical10},
                                                {"vtx-media", niceCritical10},
                                                {"vtx-scope", niceCritical25},
                                                {"vtx-bands", niceCritical0}};
    EXPECT_TRUE(Settles(pid, atStart)) << "at start-up";

    // The About box's animation sets nothing: it runs where the process runs.
    PressKeys(display, frame, "F1");
    ASSERT_FALSE(WindowsNamed(display, "About Voltrix", 5000).empty());
    std::map<std::string, int> withAbout = atStart;
    withAbout["vtx-about"] = niceCritical10;
    EXPECT_TRUE(Settles(pid, withAbout)) << "the About box in the oscilloscope";
    e2e::Run(display, "xdotool key Return");
    ASSERT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display, "About Voltrix", 0).empty(); }));

    // The sine generator: the whole process regular +10, the renderers included, the media thread excepted.
    PressKeys(display, frame, "F6");
    const unsigned long panel = ControlPanel(display, program, 5000);
    ASSERT_NE(panel, 0u);
    const std::map<std::string, int> inGenerator = {{"main", niceRegular10},
                                                    {"vtx-media", niceCritical10},
                                                    {"vtx-scope", niceRegular10},
                                                    {"vtx-bands", niceRegular10}};
    EXPECT_TRUE(Settles(pid, inGenerator)) << "in the sine generator";

    // The sweep thread: regular 0, whatever the process runs at.
    const Geometry geoPanel = WindowGeometry(display, panel);
    constexpr int kPanelBorder = 3;
    constexpr int cyPanelClient = 370 - 2 * kPanelBorder;
    ClickAt(display, geoPanel.x + kPanelBorder + 45, geoPanel.y + kPanelBorder + (cyPanelClient - 1 - 22));  // Start
    std::map<std::string, int> withSweep = inGenerator;
    withSweep["vtx-sweep"] = niceRegular0;
    EXPECT_TRUE(Settles(pid, withSweep)) << "during a sweep";
    ClickAt(display, geoPanel.x + kPanelBorder + 105, geoPanel.y + kPanelBorder + (cyPanelClient - 1 - 22));  // Stop
    EXPECT_TRUE(Settles(pid, inGenerator)) << "after Stop";

    // The About box in a generator runs at the generators' priority.
    PressKeys(display, frame, "F1");
    ASSERT_FALSE(WindowsNamed(display, "About Voltrix", 5000).empty());
    std::map<std::string, int> withAboutInGenerator = inGenerator;
    withAboutInGenerator["vtx-about"] = niceRegular10;
    EXPECT_TRUE(Settles(pid, withAboutInGenerator)) << "the About box in the sine generator";
    e2e::Run(display, "xdotool key Return");
    ASSERT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display, "About Voltrix", 0).empty(); }));

    // White noise: regular +10 still; then the oscilloscope: time-critical +10 for every thread, the renderers too.
    PressKeys(display, frame, "F7");
    EXPECT_TRUE(Settles(pid, inGenerator)) << "in white noise";
    PressKeys(display, frame, "F5");
    const std::map<std::string, int> inScope = {{"main", niceCritical10},
                                                {"vtx-media", niceCritical10},
                                                {"vtx-scope", niceCritical10},
                                                {"vtx-bands", niceCritical10}};
    EXPECT_TRUE(Settles(pid, inScope)) << "back in the oscilloscope";
    PressKeys(display, frame, "F6");
    EXPECT_TRUE(Settles(pid, inGenerator)) << "the sine generator again";
}

}  // namespace
