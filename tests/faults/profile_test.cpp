// F3 when Voltrix.INI cannot be replaced: its folder read-only, its filesystem full, or with room for only part
// of the new file. The save is atomic, so the old file stays as it was, byte for byte, and no temporary file is
// left behind; a failed save is told in an error box, and once it is answered the program ends as F3 always ends
// it, with result 1. A folder with room is the control: there F3 rewrites the file and keeps its other sections.
// The folders are small filesystems mounted for the test, which needs root; elsewhere the test is skipped.
// Runs on the test thread; the program is a process of its own.
#include "FaultRig.h"
#include "tests/e2e/ProgramView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

using namespace e2e;
using namespace faults;
using namespace std::chrono_literals;

enum class Folder { Room, ReadOnly, Full, OnePageFree };

struct Case {
    const char* pszName;
    Folder folder;
};

const Case kCases[] = {
    {"Room", Folder::Room},
    {"ReadOnly", Folder::ReadOnly},
    {"Full", Folder::Full},
    {"OnePageFree", Folder::OnePageFree},
};

// Two pages of profile: the settings in lower-case hexadecimal (a save writes upper case, so a saved file is
// told from the old one) and a section of someone else's that a save must keep.
std::string OldProfile()
{
    const WindowData data = DefaultSettings();
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "[VOLTRIX]\nWindowData=";
    const auto* pb = reinterpret_cast<const unsigned char*>(&data);
    for (size_t i = 0; i < sizeof data; ++i) {
        text += kDigits[pb[i] >> 4];
        text += kDigits[pb[i] & 15];
    }
    return text + "\n\n[NOTES]\nText=" + std::string(6000, 'N') + "\n";
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void PrintTo(const Case& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class SaveFails : public testing::TestWithParam<Case> {};

TEST_P(SaveFails, F3KeepsTheOldFileWholeAndEndsTheProgram)
{
    const Case& c = GetParam();
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small or read-only filesystem needs root";
    }
    const std::string folder = TestFolder();
    const std::string app = folder + "/app";
    const std::string profile = app + "/Voltrix.INI";
    Mount fs;
    const std::string why = fs.Tmpfs(app, 64 * 1024);
    if (!why.empty()) {
        GTEST_SKIP() << "cannot mount a 64 KB tmpfs here (" << why << ")";
    }
    const std::string old = OldProfile();
    std::ofstream(profile, std::ios::binary) << old;
    // The program's runtime folder (its semaphores) must stay writable, even in a read-only folder.
    std::filesystem::create_directories(app + "/run");
    std::filesystem::create_directories(folder + "/run");
    Mount run;
    if (c.folder == Folder::ReadOnly) {
        std::string why2 = fs.ReadOnly();
        if (why2.empty()) {
            why2 = run.Bind(folder + "/run", app + "/run");
        }
        if (!why2.empty()) {
            GTEST_SKIP() << "cannot make a read-only folder here (" << why2 << ")";
        }
        ASSERT_NE(access(app.c_str(), W_OK), 0) << "the folder is still writable";
    }

    OwnServer server;
    ASSERT_TRUE(server.Start());
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    Program program(display, app, server.Env());
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    std::this_thread::sleep_for(500ms);

    if (c.folder == Folder::Full || c.folder == Folder::OnePageFree) {
        ASSERT_GT(FillUp(app + "/filler"), 0);
        if (c.folder == Folder::OnePageFree) {
            std::filesystem::resize_file(app + "/filler", std::filesystem::file_size(app + "/filler") - 4096);
        }
    }
    const std::set<std::string> names = Names(app);
    ASSERT_EQ(ReadFile(profile), old);

    PressKeys(display, frame, "F3");
    if (c.folder != Folder::Room) {
        const auto boxes = WindowsNamed(display, "Fehlermeldung", 5000);
        ASSERT_EQ(boxes.size(), 1u) << "the failed save was not told";
        PressKeys(display, boxes[0], "Return");
    }
    EXPECT_EQ(program.WaitExit(5000), 1) << "F3 ends the program, whether the save worked or not";
    // The failure's line goes to Voltrix.LOG in the same folder where there is room for it (once the new file
    // that did not fit has gone, one page); where there is none no log is made, rather than an empty one.
    std::set<std::string> after = Names(app);
    const bool fLog = after.erase("Voltrix.LOG") == 1;
    const std::string log = fLog ? ReadFile(app + "/Voltrix.LOG") : "";
    EXPECT_EQ(fLog, c.folder == Folder::OnePageFree) << "Voltrix.LOG holds \"" << log << "\"";
    if (fLog) {
        EXPECT_NE(log.find("The settings could not be saved to Voltrix.INI."), std::string::npos) << log;
        EXPECT_TRUE(!log.empty() && log.back() == '\n') << "a line cut short";
    }
    EXPECT_EQ(after, names) << "a temporary file left behind";
    const std::string now = ReadFile(profile);
    if (c.folder == Folder::Room) {
        EXPECT_NE(now, old) << "F3 saved nothing where it could";
        EXPECT_TRUE(ReadProfile(app).has_value()) << "the saved settings";
        EXPECT_NE(now.find("[NOTES]\nText=" + std::string(6000, 'N') + "\n"), std::string::npos)
            << "the other section kept";
    } else {
        EXPECT_EQ(now.size(), old.size());
        EXPECT_TRUE(now == old) << "the old file changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, SaveFails, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.pszName); });

}  // namespace
