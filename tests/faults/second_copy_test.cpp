// A second copy of the program started while the first runs: both named semaphores are taken, so the second
// reports message 31 once for each, in error boxes, before its window comes up; none of its threads spins, while
// the boxes are up or after (its renderers have no semaphore to wait on); it ends like any copy when its window
// is closed, leaving the names with the first (a third copy is refused them too); and the first copy goes on
// drawing the input. Runs on the test thread; the copies are processes of their own.
#include "FaultRig.h"
#include "tests/e2e/Picture.h"
#include "tests/e2e/ProgramView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace e2e;
using namespace faults;
using namespace std::chrono_literals;

// A copy that spins a thread takes most of a core, even on a loaded machine. One waiting in its box uses next to
// nothing; one that runs captures and computes traces, about 1 % here, and some times that under the sanitizers.
constexpr double kBoxCpuPercent = 10.0;
constexpr double kRunningCpuPercent = 30.0;

TEST(SecondCopy, ReportsBothSemaphoresWithoutSpinningEndsAndLeavesTheFirstDrawing)
{
    OwnServer server;
    ASSERT_TRUE(server.Start());
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder1 = TestFolder() + "/first";
    const std::string folder2 = TestFolder() + "/second";
    Program first(display, folder1, server.Env());
    const unsigned long frame1 = DisplayFrame(display, first);
    ASSERT_NE(frame1, 0u);
    ASSERT_GE(WaitForCrests(display, frame1, 508 - 10, 8, 12, 5000), 8) << "the first copy draws the tone";

    // The same user on the same machine: the second copy's semaphore names are the first's.
    auto env = server.Env();
    env["XDG_RUNTIME_DIR"] = folder1 + "/run";
    Program second(display, folder2, env);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("semaphore " + std::to_string(i + 1));
        const auto boxes = BoxesOf(display, second.Pid(), 10000);
        ASSERT_EQ(boxes.size(), 1u) << "one box at a time";
        if (i == 0) {
            Screenshot(display, folder2 + "/../second-copy-box.png");
        }
        // Message 31 comes while the program starts, before its display window exists.
        for (unsigned long id : WindowsOfPid(display, second.Pid(), 0)) {
            EXPECT_TRUE(id == boxes[0] || WindowGeometry(display, id).cx < 100) << "a window before the boxes";
        }
        const double dCpu = CpuPercentOver(second.Pid(), 2000);
        EXPECT_GE(dCpu, 0.0);
        EXPECT_LT(dCpu, kBoxCpuPercent) << "CPU of the second copy while its box is up";
        ASSERT_TRUE(Answer(display, boxes[0]));
    }

    // Then it comes up like the first, without a trace of its own, and nothing of it spins.
    const unsigned long frame2 = DisplayFrame(display, second);
    ASSERT_NE(frame2, 0u);
    EXPECT_TRUE(BoxesOf(display, second.Pid(), 1000).empty()) << "a third box";
    const double dCpu = CpuPercentOver(second.Pid(), 2000);
    EXPECT_GE(dCpu, 0.0);
    EXPECT_LT(dCpu, kRunningCpuPercent) << "CPU of the second copy once it runs";
    ASSERT_TRUE(CloseWindow(display, frame2));
    EXPECT_EQ(second.WaitExit(5000), 1) << "the second copy ends as any copy does";
    {
        // Ending, it gave up nothing of the first's: a third copy is refused the names as well.
        Program third(display, TestFolder() + "/third", env);
        EXPECT_EQ(BoxesOf(display, third.Pid(), 10000).size(), 1u) << "the third copy's message 31";
    }

    // The first copy never noticed: it still runs, and with the band display switched on now, the new panel
    // fills from the input (bars and trace both come only from buffers captured after the switch).
    EXPECT_EQ(first.WaitExit(0), -1);
    PressKeys(display, frame1, "F8");
    const int c = WaitForCrests(display, frame1, 508 - 168, 8, 12, 5000);
    EXPECT_GE(c, 8) << "the trace, narrower now";
    EXPECT_LE(c, 12) << "the trace, narrower now";
    const Geometry geo = WindowGeometry(display, frame1);
    const auto barBesideTrace = [&](const QImage& shot) {
        const ClientView view(shot, geo, 2);
        // The 1 kHz band's bar (band 4) rises from y 30; the trace ends before the panel.
        const int x = view.Cx() - 143 + 15 * 4;
        return (view.Pel(x, 40) == kYellow || view.Pel(x, 40) == kDarkRed) &&
            view.Count(kYellow, view.Cx() - 166, 8, view.Cx() - 152, view.Cy() - 8) == 0;
    };
    EXPECT_TRUE(barBesideTrace(ShotWhen(display, 5000, barBesideTrace)))
        << "the 1 kHz band's bar beside a trace that ends before the panel";
    ASSERT_TRUE(CloseWindow(display, frame1));
    EXPECT_EQ(first.WaitExit(5000), 1);
}

}  // namespace
