// The sound server killed under the running program, in the oscilloscope, the sine generator and the white noise:
// the program stays up and says nothing while the device is lost; activating the display window while the server
// is still gone shows the device's error text in a box; once the server is back and the window is activated
// again, the capture or the playback runs again on the new server. Each case has a server of its own, killed
// and started again on the same socket. And a server that is not there at the start: the device stays unopened
// for the whole run, so each function key shows the refusals of its stop and its start, and nothing plays even
// once a server has come up. Everything here runs on the test thread; the program is a process of its own.
#include "FaultRig.h"
#include "tests/e2e/ProgramView.h"
#include "tests/support/pulse/Monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace e2e;
using namespace faults;
using namespace std::chrono_literals;

// The scope area ends 10 pels before the right edge of the 508-pel client.
constexpr int kScopeRight = 508 - 10;

struct Function {
    const char* pszName;
    const char* pszKey;  // nullptr: the oscilloscope the program starts in
};

const Function kFunctions[] = {
    {"Oscilloscope", nullptr},
    {"SineGenerator", "F6"},
    {"WhiteNoise", "F7"},
};

// The last half second the monitor heard, after letting the sound settle.
std::vector<int16_t> Listen(MonitorRecording& rec, std::chrono::milliseconds settle)
{
    std::this_thread::sleep_for(settle);
    std::vector<int16_t> as = MonitorSamples(rec);
    const size_t c = std::min<size_t>(as.size(), 22050);
    return std::vector<int16_t>(as.end() - static_cast<std::ptrdiff_t>(c), as.end());
}

// The noise buffer as F7 plays it at volume 50 less 10.
std::vector<int16_t> NoiseLoop()
{
    std::vector<int16_t> as(22050);
    USHORT usState = 1;
    for (int16_t& s : as) {
        usState = static_cast<USHORT>(usState * 20077u + 12345u);
        s = static_cast<int16_t>(std::lround(static_cast<SHORT>(usState) * 0.40));
    }
    return as;
}

// What the function is heard or seen doing; the oscilloscope's input tone has cCrests crests on the screen.
void ExpectWorking(const Function& f, const VirtualDisplay& display, unsigned long frame, int cCrestsMin,
                   int cCrestsMax)
{
    if (f.pszKey == nullptr) {
        const int c = WaitForCrests(display, frame, kScopeRight, cCrestsMin, cCrestsMax, 5000);
        EXPECT_GE(c, cCrestsMin) << "the trace";
        EXPECT_LE(c, cCrestsMax) << "the trace";
        return;
    }
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    const std::vector<int16_t> as = Listen(rec, 1200ms);
    StopMonitor(rec);
    ASSERT_GE(as.size(), 11025u);
    if (std::string(f.pszKey) == "F6") {
        EXPECT_NEAR(BlockFrequency(as.data(), as.size(), 44100.0), 500.0, 5.0) << "the 500 Hz tone";
        EXPECT_NEAR(BlockAmplitude(as.data(), as.size()) / 32767.0, 0.40, 0.02) << "at volume 50 less 10";
    } else {
        const std::vector<int16_t> asLoop = NoiseLoop();
        const LoopMatch match = MatchLoop(as.data(), as.size(), asLoop.data(), asLoop.size());
        EXPECT_GE(match.cMatched, as.size() * 9 / 10) << "the noise buffer, sample for sample";
    }
}

void PrintTo(const Function& f, std::ostream* pOut)
{
    *pOut << f.pszName;
}

class ServerKilled : public testing::TestWithParam<Function> {};

TEST_P(ServerKilled, StaysUpReportsOnActivationAndRunsAgainOnTheNewServer)
{
    const Function& f = GetParam();
    OwnServer server;
    ASSERT_TRUE(server.Start());
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    Program program(display, folder, server.Env());
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    std::this_thread::sleep_for(300ms);
    if (f.pszKey != nullptr) {
        PressKeys(display, frame, f.pszKey);
    }
    ExpectWorking(f, display, frame, 8, 12);

    server.Kill();
    // The device is lost without a word: no box, and the program goes on.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(program.WaitExit(0), -1) << "the program ended when the server died";
    EXPECT_TRUE(BoxesOf(display, program.Pid(), 0).empty()) << "a box for the loss itself";

    // Activated while the server is still gone: taking the device back fails, and its error text is shown.
    FocusNothing(display);
    Activate(display, frame);
    const auto boxes = BoxesOf(display, program.Pid(), 10000);
    ASSERT_EQ(boxes.size(), 1u) << "the failed take-back is shown in one box";
    Screenshot(display, folder + "/server-gone-box.png");
    EXPECT_EQ(program.WaitExit(0), -1);

    // The server comes back; in the oscilloscope its input now plays 2 kHz, so that a trace drawn after the
    // return is told from the one left on the screen.
    ASSERT_TRUE(server.Start(f.pszKey == nullptr ? 2000 : 1000));
    PressKeys(display, boxes[0], "Return");
    ASSERT_TRUE(WaitUntil(5000, [&] { return BoxesOf(display, program.Pid(), 0).empty(); })) << "Enter closes the box";
    // The user clicks the display window: it is activated again and takes the device back.
    FocusNothing(display);
    Activate(display, frame);
    ExpectWorking(f, display, frame, 17, 24);
    EXPECT_TRUE(BoxesOf(display, program.Pid(), 0).empty()) << "no box once the server is back";

    ASSERT_TRUE(CloseWindow(display, frame));
    EXPECT_EQ(program.WaitExit(5000), 1);
}

// A sweep whose tone restart meets a dead server shows the device's error while the step is under way, and the
// sweep waits for it; the user presses Stop while that box is up. Stop must not wait for the sweep, which itself
// waits for the box: the box still closes, every further box does, and F3 still ends the program.
TEST(ServerKilledDuringASweep, StopWithTheBoxUpLeavesTheProgramAnswering)
{
    OwnServer server;
    ASSERT_TRUE(server.Start());
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    WindowData settings = DefaultSettings();
    settings.usSweepDelay = 30;  // a step every 300 ms
    WriteProfile(folder, settings);
    Program program(display, folder, server.Env());
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    std::this_thread::sleep_for(300ms);
    PressKeys(display, frame, "F6");
    const unsigned long panel = ControlPanel(display, program, 5000);
    ASSERT_NE(panel, 0u);
    // The Start and Stop buttons at (45, 22) and (105, 22) of the panel's client, whose border is 3 pels.
    const Geometry geo = WindowGeometry(display, panel);
    const auto ClickPanel = [&](int x, int y) { ClickAt(display, geo.x + 3 + x, geo.y + geo.cy - 3 - 1 - y); };
    ClickPanel(45, 22);
    std::this_thread::sleep_for(700ms);

    server.Kill();
    const auto boxes = BoxesOf(display, program.Pid(), 10000);
    ASSERT_FALSE(boxes.empty()) << "the sweep's next step reports the dead device";
    ClickPanel(105, 22);  // Stop, the box still up
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(Answer(display, boxes[0])) << "the box no longer closes: the window thread waits for the sweep";
    // The step Stop cut short may still report its start; then nothing more comes.
    AnswerExpected(display, program.Pid(), 0, 0);
    EXPECT_TRUE(BoxesOf(display, program.Pid(), 1500).empty()) << "a step after Stop";
    EXPECT_EQ(program.WaitExit(0), -1);

    PressKeys(display, panel, "F3");
    EXPECT_EQ(program.WaitExit(5000), 1);
}

// What the end-to-end test of a missing server does not cover: the functions without a device, and a server that
// comes later.
TEST(NoServerAtStart, KeysShowTheRefusalsWithoutSpinningAndALaterServerIsNotUsed)
{
    OwnServer server;  // not started yet
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    Program program(display, folder, server.Env());
    EXPECT_EQ(AnswerExpected(display, program.Pid(), 1, 15000), 1) << "one box for the missing device";
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    const double dCpu = CpuPercentOver(program.Pid(), 2000);
    EXPECT_GE(dCpu, 0.0);
    EXPECT_LT(dCpu, 10.0) << "CPU without a device";

    struct Step {
        const char* pszKey;
        bool fServerUp;
    };
    for (const Step& step : {Step{"F6", false}, Step{"F7", true}, Step{"F5", true}}) {
        SCOPED_TRACE(step.pszKey);
        if (step.fServerUp && !server.Pactl("info")) {
            ASSERT_TRUE(server.Start());
        }
        MonitorRecording rec;
        if (step.fServerUp) {
            ASSERT_TRUE(StartMonitor(rec));
        }
        // The stop and the start both name a device that was never opened; the volume's refusal is not shown.
        PressKeys(display, frame, step.pszKey);
        EXPECT_EQ(AnswerExpected(display, program.Pid(), 2, 15000), 2);
        EXPECT_EQ(program.WaitExit(0), -1);
        if (step.fServerUp) {
            // Activation takes back only a device that was lost, never one that was not opened.
            FocusNothing(display);
            Activate(display, frame);
            EXPECT_TRUE(BoxesOf(display, program.Pid(), 1000).empty());
            const std::vector<int16_t> as = Listen(rec, 800ms);
            StopMonitor(rec);
            EXPECT_LT(SineAmplitude(as.data(), as.size()), 100.0) << "something played";
        }
    }
    ASSERT_TRUE(CloseWindow(display, frame));
    EXPECT_EQ(program.WaitExit(5000), 1);
}

// The server dies and stays away; the person goes on clicking the panel and the display, under a window manager
// or none. Each activation of the display tries to take the device back, but only the first failure is shown:
// before, each box's end gave the display its activation back and so the next box, and F3 met a box every time.
// With the one box answered, F3 ends the program.
class ServerGoneForGood : public testing::TestWithParam<const char*> {};

TEST_P(ServerGoneForGood, ActivationsShowOneBoxAndF3StillEnds)
{
    OwnServer server;
    ASSERT_TRUE(server.Start());
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    std::unique_ptr<WindowManager> wm;
    const bool fManaged = std::string(GetParam()) != "none";
    if (fManaged) {
        wm = std::make_unique<WindowManager>(display, GetParam());
        ASSERT_TRUE(wm->Ok()) << GetParam() << " did not start";
    }
    const std::string folder = TestFolder();
    Program program(display, folder, server.Env());
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    std::this_thread::sleep_for(300ms);
    PressKeys(display, frame, "F6");
    const unsigned long panel = ControlPanel(display, program, 5000);
    ASSERT_NE(panel, 0u);

    server.Kill();
    std::this_thread::sleep_for(1500ms);
    // As the person does it: a click on the panel, then on the display; without a manager a click gives no
    // keyboard, so there the rig hands it over as a click would.
    const auto Give = [&](unsigned long window) {
        if (fManaged) {
            const Geometry geo = WindowGeometry(display, window);
            ClickAt(display, geo.x + 6, geo.y + geo.cy - 6);
        } else {
            FocusNothing(display);
            Activate(display, window);
        }
    };
    int cBoxes = 0;
    for (int round = 0; round < 4; ++round) {
        Give(panel);
        std::this_thread::sleep_for(300ms);
        Give(frame);
        for (unsigned long box : BoxesOf(display, program.Pid(), round == 0 ? 10000 : 1500)) {
            ++cBoxes;
            ASSERT_TRUE(Answer(display, box)) << "a box that does not close";
        }
    }
    EXPECT_EQ(cBoxes, 1) << "the failed take-back is shown once, not at every activation";
    EXPECT_EQ(program.WaitExit(0), -1);
    PressKeys(display, frame, "F3");
    EXPECT_EQ(program.WaitExit(5000), 1) << "F3 with the server gone";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ServerGoneForGood, testing::Values("none", "openbox", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Functions, ServerKilled, testing::ValuesIn(kFunctions),
                         [](const testing::TestParamInfo<Function>& info) { return std::string(info.param.pszName); });

}  // namespace
