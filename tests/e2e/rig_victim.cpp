// A test program for rig_test.cpp to kill or to let overrun: it starts what an end-to-end test starts (a display,
// a window manager, the program, a sound server of its own, the sink's recorder), writes what it started to the
// file VTX_VICTIM_NOTE names (what is no child of it), and then waits, in the rig, for what never comes. Not a test of its own.
#include "Desktop.h"
#include "ProgramView.h"
#include "tests/support/pulse/Monitor.h"
#include "tests/support/pulse/OwnServer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace e2e;

TEST(Victim, StartsWhatATestStartsAndWaits)
{
    const char* pszNote = std::getenv("VTX_VICTIM_NOTE");
    ASSERT_NE(pszNote, nullptr);
    vtx::test::OwnServer server;
    ASSERT_TRUE(server.Start());
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    WindowManager wm(display, "openbox");
    ASSERT_TRUE(wm.Ok());
    Program program(display, TestFolder(), server.Env());
    ASSERT_NE(DisplayFrame(display, program), 0u);
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    {
        // The server, which is no child of this process (its starter has gone), and the folders to remove after.
        const std::string socket = server.Env().at("PULSE_SERVER").substr(5);
        const std::string dir = socket.substr(0, socket.rfind('/'));
        std::ofstream note(std::string(pszNote) + ".part");
        note << "process " << std::atoi(ReadFile(dir + "/pid").c_str()) << "\nfolder " << dir << "\nfolder "
             << TestFolder() << "\n";
    }
    std::rename((std::string(pszNote) + ".part").c_str(), pszNote);
    WaitUntil(600000, [] { return false; });
}

}  // namespace
