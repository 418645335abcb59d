// Inputs that change under the running oscilloscope, as when a person plugs in a headset and pulls it out again:
// the server's default input changes and the trace follows it; the input recorded from disappears, and the
// program behaves as for a lost device: it says nothing, and once activated it records from the default input
// again. Runs on either server (VTX_SOUND_SERVER); the program is a process of its own.
#include "FaultRig.h"
#include "tests/e2e/ProgramView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace e2e;
using namespace faults;
using namespace std::chrono_literals;

// The scope area ends 10 pels before the right edge of the 508-pel client. A 1 kHz input shows about ten crests
// across it, a 2 kHz one about twenty.
constexpr int kScopeRight = 508 - 10;

TEST(InputChanged, TraceFollowsTheNewDefaultAndAnUnpluggedInputIsALostDevice)
{
    OwnServer server;
    ASSERT_TRUE(server.Start());
    // The built-in input: a live one, as a device is (the rig's default tone may come in blocks of seconds).
    const std::string strBuiltin = server.AddTone("vtx_builtin", 1000);
    ASSERT_FALSE(strBuiltin.empty());
    ASSERT_TRUE(server.Pactl("set-default-source " + strBuiltin));
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    Program program(display, TestFolder(), server.Env());
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    int c = WaitForCrests(display, frame, kScopeRight, 8, 12, 5000);
    ASSERT_GE(c, 8) << "the 1 kHz input";
    ASSERT_LE(c, 12) << "the 1 kHz input";

    // Plugged in: a 2 kHz input becomes the default, and the trace shows it within 1.5 s.
    const std::string strHeadset = server.AddTone("vtx_headset", 2000);
    ASSERT_FALSE(strHeadset.empty());
    ASSERT_TRUE(server.Pactl("set-default-source " + strHeadset));
    c = WaitForCrests(display, frame, kScopeRight, 17, 24, 1500);
    EXPECT_GE(c, 17) << "the new default input within 1.5 s";
    EXPECT_LE(c, 24) << "the new default input within 1.5 s";

    // Pulled out: the 1 kHz input is the default again. The program stays up without a box; activated, it
    // records from the default.
    ASSERT_TRUE(server.RemoveTone("vtx_headset"));
    ASSERT_TRUE(server.Pactl("set-default-source " + strBuiltin));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(program.WaitExit(0), -1) << "the program ended when its input went";
    EXPECT_TRUE(BoxesOf(display, program.Pid(), 0).empty()) << "a box for the loss itself";
    FocusNothing(display);
    Activate(display, frame);
    c = WaitForCrests(display, frame, kScopeRight, 8, 12, 5000);
    EXPECT_GE(c, 8) << "the default input after activation";
    EXPECT_LE(c, 12) << "the default input after activation";
    EXPECT_TRUE(BoxesOf(display, program.Pid(), 0).empty()) << "no box once the default is there";

    ASSERT_TRUE(CloseWindow(display, frame));
    EXPECT_EQ(program.WaitExit(5000), 1);
}

}  // namespace
