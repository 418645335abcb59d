// Hostile settings and message files end to end: the real program, started in a folder whose Voltrix.INI or
// Voltrix.MSG is truncated, oversized, binary, made of huge lines, a folder or a FIFO, or holds a settings record of
// absurd values, shows its window with the defaults or with the readable settings, survives the generators and the
// band display, and ends cleanly: WM_CLOSE with result 1 and the file untouched, or F3 with result 1 and a good
// record written beside everything else the file held.
//
// Each case starts one program on a display of its own; a broken message file shows through a report the program
// makes when its profile cannot be opened (here Voltrix.INI is a folder), so the lookup runs on the hostile file.
#include "Desktop.h"
#include "ProgramView.h"
#include "core/AppState.h"
#include "core/Flags.h"
#include "core/WindowData.h"
#include "platform/prf/prf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int cxScreen = 1024;
constexpr int cyScreen = 768;
const Geometry kDefaultPlace{(cxScreen - 512) / 2, (cyScreen - 384) / 2, 512, 384};
// The place of the readable records below; y is the same from the top and from the bottom.
const Geometry kSavedPlace{100, (cyScreen - 384) / 2, 512, 384};

WindowData SavedPlace()
{
    WindowData data = DefaultSettings();
    data.swp.x = kSavedPlace.x;
    data.swp.y = cyScreen - kSavedPlace.y - kSavedPlace.cy;
    return data;
}

std::string RecordLine(const WindowData& data)
{
    return "WindowData=" + ProfileHex(data);
}

// A record with the fields the program reads set to what no run of it ever saved.
WindowData Absurd(LONG x, LONG y, LONG cx, LONG cy, USHORT usValue, ULONG fl)
{
    WindowData data{};
    data.swp = SWP{fl, cy, cx, y, x, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    data.usVolume = usValue;
    data.usFreqPos = usValue;
    std::memset(data.abReserved40, 0xA5, sizeof data.abReserved40);
    data.fMicrophone = 7;
    data.fEqualizer = 0xFFFFFFFF;
    data.usSweepDelay = usValue;
    data.usSweepStep = usValue;
    std::memset(data.szManualFreq, '9', sizeof data.szManualFreq);  // no terminating NUL
    return data;
}

void WriteWhole(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The lines that are not the record's, in order; the section a write appends for the record is left out too.
std::vector<std::string> OtherLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("WindowData=", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

enum class Place { Default, Saved, OnScreen };
enum class Ending {
    Close,  // WM_CLOSE: result 1, the file as it was
    ExitSaves,  // F3: result 1, the record written, every other line kept
    ExitCannotSave  // F3: result 1, the profile could not be opened, so it is as it was
};

struct HostileCase {
    const char* name;
    std::function<void(const std::string& folder)> prepare;
    int cBoxes;  // error reports before the window shows, each closed with Enter
    Place place;
    Ending ending;
    bool fNoServer = false;
};

void Profile(const std::string& folder, const std::string& text)
{
    WriteWhole(folder + "/Voltrix.INI", text);
}

// A profile that cannot be opened, so that start-up reports message 30 from the message file.
void MessagesOnly(const std::string& folder, const std::string& text)
{
    fs::create_directories(folder + "/Voltrix.INI");
    WriteWhole(folder + "/Voltrix.MSG", text);
}

const std::string kOtherSections = "; written by hand\r\n[OTHER]\r\nName=414243\r\n\r\n";

const HostileCase kCases[] = {
    {"TruncatedRecord",
     [](const std::string& f) {
         Profile(f, kOtherSections + "[VOLTRIX]\n" + RecordLine(SavedPlace()).substr(0, 11 + 2 * 131));
     },
     0, Place::Default, Ending::ExitSaves},
    {"RecordOneByteLong",
     [](const std::string& f) { Profile(f, kOtherSections + "[VOLTRIX]\n" + RecordLine(SavedPlace()) + "00\n"); }, 0,
     Place::Default, Ending::ExitSaves},
    {"ShortRecord", [](const std::string& f) { Profile(f, "[VOLTRIX]\nWindowData=" + std::string(200, '7') + "\n"); },
     0, Place::Default, Ending::Close},
    {"OversizedProfile",
     [](const std::string& f) {
         Profile(f, "[VOLTRIX]\n" + RecordLine(SavedPlace()) + "\n[JUNK]\nX=" + std::string(1100 * 1024, '0') + "\n");
     },
     1, Place::Default, Ending::ExitCannotSave},
    {"NotHexadecimal",
     [](const std::string& f) {
         std::string line = RecordLine(SavedPlace());
         line[20] = 'G';
         Profile(f, kOtherSections + "[VOLTRIX]\n" + line + "\n");
     },
     0, Place::Default, Ending::ExitSaves},
    {"HugeLines",
     [](const std::string& f) {
         Profile(f,
                 "[OTHER]\nX=" + std::string(300000, 'A') + "\n" + std::string(200000, '[') + "\n[VOLTRIX]\n" +
                     RecordLine(SavedPlace()) + "\n");
     },
     0, Place::Saved, Ending::ExitSaves},
    {"BinaryBytesAndNuls",
     [](const std::string& f) {
         std::string junk;
         for (int i = 0; i < 2000; ++i) {
             junk += static_cast<char>((i * 37) & 0xFF);
         }
         Profile(f, junk + "\n[VOLTRIX]\n" + RecordLine(SavedPlace()) + "\n" + std::string(100, '\0') + "\n");
     },
     0, Place::Saved, Ending::ExitSaves},
    {"MissingClosingBracket",
     [](const std::string& f) { Profile(f, kOtherSections + "[VOLTRIX\n" + RecordLine(SavedPlace()) + "\n"); }, 0,
     Place::Default, Ending::ExitSaves},
    {"DuplicateSections",
     [](const std::string& f) {
         WindowData other = SavedPlace();
         other.swp.x = 300;
         Profile(f,
                 "[VOLTRIX]\n" + RecordLine(SavedPlace()) + "\n[OTHER]\nName=00\n[VOLTRIX]\n" + RecordLine(other) +
                     "\n");
     },
     0, Place::Saved, Ending::ExitSaves},
    {"ProfileIsAFolder", [](const std::string& f) { fs::create_directories(f + "/Voltrix.INI"); }, 1, Place::Default,
     Ending::ExitCannotSave},
    {"AbsurdLargeValues",
     [](const std::string& f) {
         Profile(f, "[VOLTRIX]\n" + RecordLine(Absurd(100000, 100000, 100000, 100000, 65535, 0xFFFFFFFF)) + "\n");
     },
     0, Place::OnScreen, Ending::ExitSaves},
    {"AbsurdSmallValues",
     [](const std::string& f) { Profile(f, "[VOLTRIX]\n" + RecordLine(Absurd(-100000, -100000, 0, 0, 0, 0)) + "\n"); },
     0, Place::OnScreen, Ending::ExitSaves},
    {"ExtremeValues",
     [](const std::string& f) {
         Profile(f, "[VOLTRIX]\n" + RecordLine(Absurd(INT_MAX, INT_MIN, INT_MAX, INT_MIN, 201, flSwpShow)) + "\n");
     },
     0, Place::OnScreen, Ending::ExitSaves},
    {"AllBytesOnes", [](const std::string& f) { Profile(f, "[VOLTRIX]\nWindowData=" + std::string(264, 'F') + "\n"); },
     0, Place::OnScreen, Ending::ExitSaves},
    {"MessageTruncated", [](const std::string& f) { MessagesOnly(f, "VTX0030E: The settings fi"); }, 1, Place::Default,
     Ending::Close},
    {"MessageOversized", [](const std::string& f) { MessagesOnly(f, std::string(2 * 1024 * 1024, 'V')); }, 1,
     Place::Default, Ending::Close},
    {"MessageBinaryAndNuls",
     [](const std::string& f) {
         MessagesOnly(f, std::string("\0\xff\xfeVTX0030E\0: x\n", 17) + std::string("VTX0030E: a\0b\r\n", 16));
     },
     1, Place::Default, Ending::Close},
    {"MessageHugeLineAndTooLong",
     [](const std::string& f) {
         MessagesOnly(f, "VTX0030E: " + std::string(100000, 'h') + "\nVTX0030E: " + std::string(300, 'x') + "\n");
     },
     1, Place::Default, Ending::Close},
    {"MessageFileIsAFolder",
     [](const std::string& f) {
         fs::create_directories(f + "/Voltrix.INI");
         fs::create_directories(f + "/Voltrix.MSG");
     },
     1, Place::Default, Ending::Close},
    {"ProfileAndMessageFileAreFifos",
     [](const std::string& f) {
         mkfifo((f + "/Voltrix.INI").c_str(), 0600);
         mkfifo((f + "/Voltrix.MSG").c_str(), 0600);
     },
     1, Place::Default, Ending::ExitCannotSave},
    {"MessageEmptyAndNoSoundServer", [](const std::string& f) { MessagesOnly(f, ""); }, 2, Place::Default,
     Ending::Close, true},
};

void CloseBoxes(const VirtualDisplay& display, int cBoxes)
{
    for (int i = 0; i < cBoxes; ++i) {
        auto boxes = WindowsNamed(display, "Fehlermeldung", 10000);
        ASSERT_FALSE(boxes.empty()) << "error report " << i + 1 << " of " << cBoxes << " did not show";
        PressKeys(display, boxes[0], "Return");
        for (int w = 0; w < 50 && !WindowsNamed(display, "Fehlermeldung", 10).empty(); ++w) {
            std::this_thread::sleep_for(100ms);
        }
    }
}

// The display frame whatever its size (a hostile record may leave it as small as a drag can): the program's
// visible window that is neither a box nor the control panel, once the start-up reports are closed.
unsigned long Frame(const VirtualDisplay& display, const Program& program)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (unsigned long id : WindowsOfPid(display, program.Pid(), 100)) {
            const Geometry geo = WindowGeometry(display, id);
            const std::string name = WindowName(display, id);
            if (geo.cx > 0 && !(geo.cx == 230 && geo.cy == 370) && name != "Fehlermeldung" && name != "Information") {
                return id;
            }
        }
    }
    return 0;
}

// One test per case, named after it.
class HostileFile : public testing::Test {
public:
    explicit HostileFile(const HostileCase& c) : c_(c) {}
    void TestBody() override;

private:
    const HostileCase& c_;
};

void HostileFile::TestBody()
{
    const HostileCase& c = c_;
    // Twenty cases start twenty displays; one that does not come up (another server took its number at the same
    // moment) is started once more rather than failing a case about files.
    std::unique_ptr<VirtualDisplay> pDisplay = std::make_unique<VirtualDisplay>();
    if (!pDisplay->Ok()) {
        pDisplay.reset();
        pDisplay = std::make_unique<VirtualDisplay>();
    }
    ASSERT_TRUE(pDisplay->Ok());
    const VirtualDisplay& display = *pDisplay;
    const std::string folder = TestFolder();
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.prepare(folder);
    const std::string ini = folder + "/Voltrix.INI";
    const bool fIniFile = fs::is_regular_file(ini);
    const std::string iniBefore = fIniFile ? ReadFile(ini) : "";

    std::map<std::string, std::string> env;
    if (c.fNoServer) {
        env["PULSE_SERVER"] = "unix:/nonexistent/voltrix-no-server";
    }
    Program program(display, folder, env);
    CloseBoxes(display, c.cBoxes);
    if (HasFatalFailure()) {
        return;
    }
    const unsigned long frame = Frame(display, program);
    ASSERT_NE(frame, 0u) << "no display window";
    const Geometry geo = WindowGeometry(display, frame);
    switch (c.place) {
    case Place::Default:
    case Place::Saved: {
        const Geometry& want = c.place == Place::Default ? kDefaultPlace : kSavedPlace;
        EXPECT_EQ(geo.x, want.x);
        EXPECT_EQ(geo.y, want.y);
        EXPECT_EQ(geo.cx, want.cx);
        EXPECT_EQ(geo.cy, want.cy);
        break;
    }
    case Place::OnScreen:
        EXPECT_TRUE(geo.cx > 0 && geo.cx <= cxScreen && geo.cy > 0 && geo.cy <= cyScreen) << geo.cx << " x " << geo.cy;
        EXPECT_TRUE(geo.x < cxScreen && geo.x + geo.cx > 0 && geo.y < cyScreen && geo.y + geo.cy > 0)
            << "at " << geo.x << ", " << geo.y;
        break;
    }

    // Every reader of the record: the panel's sliders, readouts and manual frequency, the tone, the noise, the
    // band display and back to the oscilloscope.
    PressKeys(display, frame, "F6");
    if (!c.fNoServer) {
        EXPECT_NE(ControlPanel(display, program, 5000), 0u) << "F6 shows the control panel";
    }
    for (const char* pszKey : {"F8", "F7", "F8", "F5"}) {
        std::this_thread::sleep_for(200ms);
        PressKeys(display, frame, pszKey);
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(program.WaitExit(0), -1) << "the program ended by itself";

    if (c.ending == Ending::Close) {
        ASSERT_TRUE(CloseWindow(display, frame));
    } else {
        PressKeys(display, frame, "F3");
    }
    EXPECT_EQ(program.WaitExit(5000), 1);

    if (c.ending == Ending::ExitSaves) {
        HINI hini = PrfOpenProfile(1, ini.c_str());
        ASSERT_NE(hini, NULLHANDLE);
        WindowData saved{};
        ULONG cb = sizeof saved;
        ASSERT_TRUE(PrfQueryProfileData(hini, "VOLTRIX", "WindowData", &saved, &cb)) << "no record read back";
        PrfCloseProfile(hini);
        EXPECT_EQ(cb, cbWindowData);
        EXPECT_EQ(saved.swp.cx, geo.cx);
        EXPECT_EQ(saved.swp.cy, geo.cy);
        EXPECT_EQ(saved.swp.x, geo.x);
        std::vector<std::string> before = OtherLines(iniBefore);
        std::vector<std::string> after = OtherLines(ReadFile(ini));
        if (after.size() == before.size() + 2 && after.back() == "[VOLTRIX]" && after[before.size()].empty()) {
            after.resize(before.size());  // the section the write added
        }
        EXPECT_TRUE(after == before) << "lines other than the record changed";
    } else if (fIniFile) {
        EXPECT_TRUE(ReadFile(ini) == iniBefore) << "the profile changed";
    } else {
        EXPECT_FALSE(fs::is_regular_file(ini)) << "what was in the profile's place was replaced";
    }

    const std::string log = ReadFile(folder + "/stderr.txt");
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR: AddressSanitizer"), std::string::npos) << log;
    if (!HasFailure()) {
        fs::remove_all(folder);  // a failed case keeps its folder to look at
    }
}

const bool fRegistered = [] {
    for (const HostileCase& c : kCases) {
        testing::RegisterTest("HostileFiles", c.name, nullptr, nullptr, __FILE__, __LINE__,
                              [&c]() -> testing::Test* { return new HostileFile(c); });
    }
    return true;
}();

}  // namespace
