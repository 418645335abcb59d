// The program worked from the keyboard alone: F6 and Tab take the keys into the control panel, where the sliders,
// the field and the buttons answer their keys and the program's function keys still work; what each sequence of
// keys leaves is read from the settings F3 saves and from the focus mark on the screen, and the volume set with
// Up from the tone the sink plays. The focus mark is whole on the screen at pixel ratios 1 and 2, and without the
// keyboard in the panel the panel looks exactly as it did.
#include "Desktop.h"
#include "ProgramView.h"
#include "core/AppState.h"
#include "tests/support/pulse/Monitor.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;
using namespace std::chrono_literals;

constexpr int kPanelBorder = 3;  // pels
constexpr QRgb kBlack = 0xFF000000;

void Wait(std::chrono::milliseconds ms)
{
    std::this_thread::sleep_for(ms);
}

// A control of the panel where it lies (client pels from the bottom left), and its focus mark: every other pel of
// the edges of its rectangle, inset from the left and top by inset and from the right and bottom by insetFar.
struct Control {
    const char* pszName;
    int x, y, cx, cy;
    int inset, insetFar;
};

const Control kVolume{"volume slider", 30, 185, 55, 140, 0, 0};
const Control kFrequency{"frequency slider", 135, 185, 65, 140, 0, 0};
const Control kField{"frequency field", 155, 133, 55, 15, 1, 1};
const Control kDelay{"delay slider", 15, 87, 162, 32, 0, 0};
const Control kStep{"step slider", 15, 53, 162, 32, 0, 0};
const Control kStart{"Start button", 20, 12, 50, 20, 1, 2};
const Control kStop{"Stop button", 80, 12, 50, 20, 1, 2};
const Control* const kControls[] = {&kVolume, &kFrequency, &kField, &kDelay, &kStep, &kStart, &kStop};

// The two sweep read-outs lie over the right ends of their sliders, and cover that much of a slider's mark.
bool UnderReadout(int x, int y)
{
    return x >= 160 && x < 210 && ((y >= 87 && y < 99) || (y >= 53 && y < 65));
}

// The panel's client in a screenshot at a whole pixel ratio.
struct PanelView {
    QImage shot;
    Geometry panel;  // device pixels
    int ratio = 1;

    int Cy() const
    {
        return panel.cy / ratio - 2 * kPanelBorder;
    }
    // The colours of every device pixel of pel (x, y).
    std::vector<QRgb> Devices(int x, int y) const
    {
        std::vector<QRgb> rgbs;
        for (int dy = 0; dy < ratio; ++dy) {
            for (int dx = 0; dx < ratio; ++dx) {
                rgbs.push_back(shot.pixel(panel.x + (kPanelBorder + x) * ratio + dx,
                                          panel.y + (kPanelBorder + Cy() - 1 - y) * ratio + dy) |
                               0xFF000000);
            }
        }
        return rgbs;
    }
};

// The pels of the control's mark, read-outs aside, in client pels.
std::vector<std::pair<int, int>> MarkPels(const Control& c)
{
    std::vector<std::pair<int, int>> pels;
    const int x0 = c.x + c.inset;
    const int x1 = c.x + c.cx - 1 - c.insetFar;
    const int yTop = c.y + c.cy - 1 - c.inset;
    const int yBottom = c.y + c.insetFar;
    for (int x = x0; x <= x1; x += 2) {
        pels.emplace_back(x, yTop);
        pels.emplace_back(x, yBottom);
    }
    for (int y = yTop; y >= yBottom; y -= 2) {
        pels.emplace_back(x0, y);
        pels.emplace_back(x1, y);
    }
    std::erase_if(pels, [](const auto& pel) { return UnderReadout(pel.first, pel.second); });
    return pels;
}

// Whether the control shows its mark whole: every device pixel of every pel of it black.
bool MarkWhole(const PanelView& view, const Control& c)
{
    for (const auto& [x, y] : MarkPels(c)) {
        for (const QRgb rgb : view.Devices(x, y)) {
            if (rgb != kBlack) {
                return false;
            }
        }
    }
    return true;
}

// The device pixels of every pel on the edges of the control's mark, dots and gaps: what a mark changes.
std::vector<QRgb> MarkRing(const PanelView& view, const Control& c)
{
    std::vector<QRgb> rgbs;
    for (int x = c.x + c.inset; x <= c.x + c.cx - 1 - c.insetFar; ++x) {
        for (const int y : {c.y + c.cy - 1 - c.inset, c.y + c.insetFar}) {
            for (const QRgb rgb : view.Devices(x, y)) {
                rgbs.push_back(rgb);
            }
        }
    }
    for (int y = c.y + c.insetFar; y <= c.y + c.cy - 1 - c.inset; ++y) {
        for (const int x : {c.x + c.inset, c.x + c.cx - 1 - c.insetFar}) {
            for (const QRgb rgb : view.Devices(x, y)) {
                rgbs.push_back(rgb);
            }
        }
    }
    return rgbs;
}

// The one control that shows its mark, or null when none does.
const Control* Marked(const PanelView& view)
{
    const Control* pMarked = nullptr;
    for (const Control* pControl : kControls) {
        if (MarkWhole(view, *pControl)) {
            pMarked = pControl;
        }
    }
    return pMarked;
}

const char* NameOf(const Control* pControl)
{
    return pControl != nullptr ? pControl->pszName : "none";
}

class Keyboard : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_.Ok());
    }

    // The program, its display frame and its panel, F6 pressed on the display; the keyboard with the display.
    void Start(const std::string& folder)
    {
        program_ = std::make_unique<Program>(display_, folder);
        frame_ = DisplayFrame(display_, *program_);
        ASSERT_NE(frame_, 0u);
        Wait(300ms);
        PressKeys(display_, frame_, "F6");
        panel_ = ControlPanel(display_, *program_, 5000);
        ASSERT_NE(panel_, 0u) << "F6 shows the control panel";
        ASSERT_TRUE(WaitUntil(3000, [&] { return Focus() == frame_; })) << "F6 leaves the keys with the display";
        Wait(300ms);
    }

    unsigned long Focus()
    {
        return FocusSamples(display_, 1, 0).at(0);
    }

    // Keys where the keyboard is, as a person presses them.
    void Keys(const std::string& keys)
    {
        e2e::Run(display_, "xdotool key --delay 80 " + keys);
    }

    PanelView Panel()
    {
        PanelView view;
        view.shot = Screenshot(display_);
        view.panel = WindowGeometry(display_, panel_);
        return view;
    }

    VirtualDisplay display_;
    std::unique_ptr<Program> program_;
    unsigned long frame_ = 0;
    unsigned long panel_ = 0;
};

TEST_F(Keyboard, F6TabUpUpF3SavesVolume52AndTheTonePlaysAt42)
{
    const std::string folder = TestFolder();
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    program_ = std::make_unique<Program>(display_, folder);
    frame_ = DisplayFrame(display_, *program_);
    ASSERT_NE(frame_, 0u);
    Wait(300ms);
    // As a person types them, without waiting to see where the keys went.
    PressKeys(display_, frame_, "F6 Tab Up Up");
    panel_ = ControlPanel(display_, *program_, 5000);
    ASSERT_NE(panel_, 0u) << "F6 shows the control panel";
    EXPECT_TRUE(WaitUntil(3000, [&] { return Focus() == panel_; })) << "Tab takes the keys into the panel";
    Wait(800ms);
    std::vector<int16_t> as = MonitorSamples(rec);
    StopMonitor(rec);
    ASSERT_GE(as.size(), 22050u);
    as.erase(as.begin(), as.end() - 22050);
    EXPECT_NEAR(BlockFrequency(as.data(), as.size(), 44100.0), 500.0, 5.0);
    EXPECT_NEAR(BlockAmplitude(as.data(), as.size()) / 32767.0, 0.42, 0.42 * 0.02) << "volume 52 less 10";
    Keys("F3");
    ASSERT_EQ(program_->WaitExit(5000), 1) << "F3 in the panel ends the program";
    const auto saved = ReadProfile(folder);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->usVolume, 52);
}

// Sequences of keys after F6, with the display holding the keys: the control that has them afterwards (by its
// mark; none while the display has them) and what F3 then saves. The defaults: volume 50, frequency position 5,
// "100" typed, delay 100 (1000 ms), step 100 Hz.
struct Sequence {
    const char* pszName;
    const char* pszKeys;  // the first takes the keys into the panel
    const Control* pMarked;  // the control that has the keys afterwards
    USHORT usVolume, usFreqPos, usDelay, usStep;
    const char* pszManual;
    ULONG fEqualizer;
};

const Sequence kSequences[] = {
    {"Tab reaches the volume slider first", "Tab Up Up", &kVolume, 52, 5, 100, 100, "100", 0},
    {"Right and Left step it too", "Tab Right Right Right Left", &kVolume, 52, 5, 100, 100, "100", 0},
    {"then the frequency slider", "Tab Tab Up", &kFrequency, 50, 6, 100, 100, "100", 0},
    {"Page Up and Page Down a tenth", "Tab Tab Prior Prior Next", &kFrequency, 50, 15, 100, 100, "100", 0},
    {"the field takes typing", "Tab Tab Tab BackSpace BackSpace BackSpace 4 4 0", &kField, 50, 4, 100, 100, "440", 0},
    {"then the delay slider", "Tab Tab Tab Tab Next", &kDelay, 50, 5, 90, 100, "100", 0},
    {"then the step slider", "Tab Tab Tab Tab Tab Home", &kStep, 50, 5, 100, 0, "100", 0},
    {"Start and Stop follow", "Tab Tab Tab Tab Tab Tab Tab", &kStop, 50, 5, 100, 100, "100", 0},
    {"and round to the first again", "Tab Tab Tab Tab Tab Tab Tab Tab Down", &kVolume, 49, 5, 100, 100, "100", 0},
    {"Shift+Tab from the display reaches the last", "shift+Tab", &kStop, 50, 5, 100, 100, "100", 0},
    {"and goes back round", "shift+Tab shift+Tab shift+Tab Next", &kStep, 50, 5, 100, 90, "100", 0},
    {"Shift+Tab from the first wraps to the last", "Tab shift+Tab", &kStop, 50, 5, 100, 100, "100", 0},
    {"Esc gives the keys back to the display", "Tab Escape Up Up", nullptr, 50, 5, 100, 100, "100", 0},
    {"F8 works in the panel", "Tab F8 Up", &kVolume, 51, 5, 100, 100, "100", 1},
    {"F6 in the panel leaves the keys there", "Tab F6 Up", &kVolume, 51, 5, 100, 100, "100", 0},
};

class Sequences : public Keyboard, public testing::WithParamInterface<Sequence> {};

void PrintTo(const Sequence& sequence, std::ostream* pOut)
{
    *pOut << sequence.pszKeys;
}

INSTANTIATE_TEST_SUITE_P(Panel, Sequences, testing::ValuesIn(kSequences), [](const auto& info) {
    std::string name = info.param.pszName;
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

TEST_P(Sequences, LeaveTheKeysAndTheValues)
{
    const Sequence& s = GetParam();
    const std::string folder = TestFolder();
    ASSERT_NO_FATAL_FAILURE(Start(folder));
    // As a person types them, without waiting to see where the keys went: a key belongs to the control the keys
    // before it left the keyboard with.
    PressKeys(display_, frame_, s.pszKeys);
    const unsigned long focusExpected = s.pMarked != nullptr ? panel_ : frame_;
    EXPECT_TRUE(WaitUntil(3000, [&] { return Focus() == focusExpected; }))
        << "the keys are with " << (s.pMarked != nullptr ? "the panel" : "the display");
    const Control* pMarked = nullptr;
    const QImage shot = ShotWhen(display_, 3000, [&](const QImage& shotNow) {
        PanelView view{shotNow, WindowGeometry(display_, panel_), 1};
        return (pMarked = Marked(view)) == s.pMarked;
    });
    if (pMarked != s.pMarked) {
        shot.save(QString::fromStdString(folder + "/keys.png"));
    }
    EXPECT_STREQ(NameOf(pMarked), NameOf(s.pMarked)) << "the control with the keys shows its mark";

    PressKeys(display_, panel_, "F3");
    ASSERT_EQ(program_->WaitExit(5000), 1);
    const auto saved = ReadProfile(folder);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->usVolume, s.usVolume);
    EXPECT_EQ(saved->usFreqPos, s.usFreqPos);
    EXPECT_EQ(saved->usSweepDelay, s.usDelay);
    EXPECT_EQ(saved->usSweepStep, s.usStep);
    EXPECT_STREQ(saved->szManualFreq, s.pszManual);
    EXPECT_EQ(saved->fEqualizer, s.fEqualizer);
}

// The sweep from the keyboard: Space on Start begins it at the typed 100 Hz, a step a second; Enter on Stop ends it
// after two or three steps, and no step follows.
TEST_F(Keyboard, SpaceOnStartSweepsAndEnterOnStopEndsIt)
{
    const std::string folder = TestFolder();
    ASSERT_NO_FATAL_FAILURE(Start(folder));
    Keys("shift+Tab");
    ASSERT_TRUE(WaitUntil(3000, [&] { return Focus() == panel_; }));
    Keys("shift+Tab space");
    Wait(2500ms);
    Keys("Tab Return");
    Wait(1500ms);
    PressKeys(display_, panel_, "F3");
    ASSERT_EQ(program_->WaitExit(5000), 1);
    const auto saved = ReadProfile(folder);
    ASSERT_TRUE(saved.has_value());
    const std::string manual = saved->szManualFreq;
    EXPECT_TRUE(manual == "300" || manual == "400") << "two or three steps, then none: " << manual;
}

// F1 and Ctrl with the M key, which only the display's menu gives otherwise, work with the keys in the panel, under
// a Russian layout too: the About box opens, and the microphone is chosen (and refused, the test server having
// none).
TEST_F(Keyboard, F1AndCtrlMWorkInThePanelUnderARussianLayout)
{
    ASSERT_EQ(e2e::Run(display_, "setxkbmap -layout ru && echo set"), "set\n");
    const std::string folder = TestFolder();
    ASSERT_NO_FATAL_FAILURE(Start(folder));
    Keys("Tab");
    ASSERT_TRUE(WaitUntil(3000, [&] { return Focus() == panel_; }));
    Keys("F1");
    const auto about = WindowsNamed(display_, "About Voltrix", 5000);
    ASSERT_EQ(about.size(), 1u) << "F1 in the panel opens the About box";
    PressKeys(display_, about[0], "Return");
    ASSERT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display_, "About Voltrix", 0).empty(); }));

    PressKeys(display_, panel_, "ctrl+Cyrillic_softsign");
    const auto boxes = WindowsNamed(display_, "Fehlermeldung", 5000);
    ASSERT_EQ(boxes.size(), 1u) << "Ctrl with the M key in the panel chose the microphone";
    PressKeys(display_, boxes[0], "Return");
    ASSERT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display_, "Fehlermeldung", 0).empty(); }));
    PressKeys(display_, panel_, "F3");
    ASSERT_EQ(program_->WaitExit(5000), 1);
    const auto saved = ReadProfile(folder);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->fMicrophone, 1u);
}

// The mark at pixel ratios 1 and 2 on a screen of 1024 x 768 pels: whole on the volume slider after Tab and on the
// Start button after Shift+Tab twice, every device pixel of its pels black; and the panel's pels where a mark would
// go exactly as before the keys went in, once Esc has given them back.
class MarkAtRatio : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Ratios, MarkAtRatio, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "x" + std::to_string(info.param); });

TEST_P(MarkAtRatio, IsWholeWithTheKeysAndAbsentWithout)
{
    const int ratio = GetParam();
    VirtualDisplay display(1024 * ratio, 768 * ratio);
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder() + "/ratio-" + std::to_string(ratio);
    std::filesystem::create_directories(folder);
    Program program(display, folder, {{"QT_SCALE_FACTOR", std::to_string(ratio)}});
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    Wait(300ms);
    PressKeys(display, frame, "F6");
    // The panel: the program's window of 230 x 370 pels.
    unsigned long panel = 0;
    WaitUntil(5000, [&] {
        for (unsigned long id : WindowsOfPid(display, program.Pid(), 0)) {
            const Geometry geo = WindowGeometry(display, id);
            panel = geo.cx == 230 * ratio && geo.cy == 370 * ratio ? id : panel;
        }
        return panel != 0;
    });
    ASSERT_NE(panel, 0u) << "F6 shows the control panel";
    const auto focus = [&] { return FocusSamples(display, 1, 0).at(0); };
    ASSERT_TRUE(WaitUntil(3000, [&] { return focus() == frame; }));
    const auto view = [&] { return PanelView{Screenshot(display), WindowGeometry(display, panel), ratio}; };
    // The panel drawn, its Start button among the last.
    PanelView before;
    ASSERT_TRUE(WaitUntil(3000, [&] {
        before = view();
        return before.Devices(kStart.x + 25, kStart.y + 10) != before.Devices(kStart.x + 1, kStart.y + 10);
    }));
    Wait(500ms);
    before = view();
    const Control* aChecked[] = {&kVolume, &kStart};
    for (const Control* pControl : aChecked) {
        EXPECT_FALSE(MarkWhole(before, *pControl)) << pControl->pszName << ": no mark without the keys";
    }

    const struct {
        const char* pszKeys;
        const Control* pMarked;
    } aSteps[] = {{"Tab", &kVolume}, {"shift+Tab shift+Tab", &kStart}};
    for (const auto& step : aSteps) {
        e2e::Run(display, std::string("xdotool key --delay 80 ") + step.pszKeys);
        EXPECT_TRUE(WaitUntil(3000, [&] { return focus() == panel; }));
        PanelView marked;
        const bool fWhole = WaitUntil(3000, [&] {
            marked = view();
            return MarkWhole(marked, *step.pMarked);
        });
        if (!fWhole) {
            marked.shot.save(QString::fromStdString(folder + "/mark.png"));
        }
        EXPECT_TRUE(fWhole) << step.pMarked->pszName << " at ratio " << ratio << ": the mark whole";
    }

    e2e::Run(display, "xdotool key Escape");
    if (!WaitUntil(3000, [&] { return focus() == frame; })) {
        program.Report("Esc left the keys elsewhere than the display");
        ADD_FAILURE() << "Esc gives the keys back to the display; they are with " << focus() << ", the display is "
                      << frame << ", the panel " << panel;
    }
    for (const Control* pControl : aChecked) {
        PanelView after;
        const bool fSame = WaitUntil(3000, [&] {
            after = view();
            return MarkRing(after, *pControl) == MarkRing(before, *pControl);
        });
        EXPECT_TRUE(fSame) << pControl->pszName << " at ratio " << ratio << ": as before the keys went in";
    }
}

}  // namespace
