// The generators end to end: the control panel beside the display, the tones and the noise as the sink's
// monitor records them, typed frequencies, the sweep, the input keys, the About box, and the settings that
// F3 saves and a restart brings back.
#include "Desktop.h"
#include "Picture.h"
#include "ProgramView.h"
#include "core/AppState.h"
#include "tests/support/pulse/Monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

using namespace e2e;
using namespace std::chrono_literals;

constexpr int kPanelBorder = 3;
constexpr int cyPanelClient = 370 - 2 * kPanelBorder;

void Wait(std::chrono::milliseconds ms)
{
    std::this_thread::sleep_for(ms);
}

// The screen point of a point of the panel's client (pels from its bottom left).
void ClickPanel(const VirtualDisplay& display, const Geometry& panel, int x, int y)
{
    ClickAt(display, panel.x + kPanelBorder + x, panel.y + kPanelBorder + (cyPanelClient - 1 - y));
}

// The last half second the monitor heard, after letting a change settle.
std::vector<int16_t> Listen(MonitorRecording& rec, std::chrono::milliseconds settle = 800ms)
{
    Wait(settle);
    std::vector<int16_t> as = MonitorSamples(rec);
    const size_t c = std::min<size_t>(as.size(), 22050);
    return std::vector<int16_t>(as.end() - static_cast<std::ptrdiff_t>(c), as.end());
}

class Generators : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_.Ok());
        folder_ = TestFolder();
    }

    void Start()
    {
        program_ = std::make_unique<Program>(display_, folder_);
        frame_ = DisplayFrame(display_, *program_);
        ASSERT_NE(frame_, 0u);
        Wait(300ms);
    }

    unsigned long ShowPanel()
    {
        PressKeys(display_, frame_, "F6");
        return ControlPanel(display_, *program_, 5000);
    }

    VirtualDisplay display_;
    std::string folder_;
    std::unique_ptr<Program> program_;
    unsigned long frame_ = 0;
};

TEST_F(Generators, SinePanelBesideTheFramePlays500HzTenPointsQuieter)
{
    Start();
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    const unsigned long panel = ShowPanel();
    ASSERT_NE(panel, 0u) << "F6 shows the control panel";
    const Geometry geoFrame = WindowGeometry(display_, frame_);
    const Geometry geoPanel = WindowGeometry(display_, panel);
    EXPECT_EQ(geoPanel.x, geoFrame.x + geoFrame.cx + 5);
    EXPECT_EQ(geoPanel.y + geoPanel.cy, geoFrame.y + geoFrame.cy) << "bottoms level";
    Screenshot(display_, folder_ + "/sine-generator.png");

    std::vector<int16_t> as = Listen(rec);
    ASSERT_GE(as.size(), 11025u);
    EXPECT_NEAR(BlockFrequency(as.data(), as.size(), 44100.0), 500.0, 5.0);
    EXPECT_NEAR(BlockAmplitude(as.data(), as.size()) / 32767.0, 0.40, 0.40 * 0.02) << "volume 50 less 10";

    // The volume slider's up button (its middle at 7, 21 from the slider's corner at 30, 185), thirty
    // times: volume 80, played at 70.
    ClickPanel(display_, geoPanel, 37, 206);
    e2e::Run(display_, "xdotool click --repeat 29 --delay 60 1");
    as = Listen(rec);
    StopMonitor(rec);
    EXPECT_NEAR(BlockAmplitude(as.data(), as.size()) / 32767.0, 0.70, 0.70 * 0.02) << "volume 80 less 10";
}

TEST_F(Generators, TypedFrequencyPlaysAndNoiseAndCaptureFollow)
{
    Start();
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    const unsigned long panel = ShowPanel();
    ASSERT_NE(panel, 0u);
    const Geometry geoPanel = WindowGeometry(display_, panel);

    // The entry field (155, 133, 55 x 15): clear its "100" and type a new frequency.
    ClickPanel(display_, geoPanel, 200, 140);
    PressKeys(display_, panel, "End BackSpace BackSpace BackSpace BackSpace BackSpace");
    TypeText(display_, panel, "1000");
    std::vector<int16_t> as = Listen(rec);
    EXPECT_NEAR(BlockFrequency(as.data(), as.size(), 44100.0), 1000.0, 10.0) << "the typed frequency plays";

    // F7: the panel hides and the noise buffer's sequence plays in a loop at the same level (volume 50 less 10).
    PressKeys(display_, frame_, "F7");
    EXPECT_TRUE(WaitUntil(1000, [&] { return ControlPanel(display_, *program_, 0) == 0; }))
        << "the panel hides for the noise";
    std::vector<int16_t> asLoop(22050);
    USHORT usState = 1;
    for (int16_t& s : asLoop) {
        usState = static_cast<USHORT>(usState * 20077u + 12345u);
        s = static_cast<int16_t>(std::lround(static_cast<SHORT>(usState) * 0.40));
    }
    as = Listen(rec, 1200ms);
    const LoopMatch match = MatchLoop(as.data(), as.size(), asLoop.data(), asLoop.size());
    EXPECT_GE(match.cMatched, as.size() * 9 / 10) << "the noise buffer, sample for sample";
    EXPECT_GE(match.cWraps, 1u);

    // F5: capture again; the sink falls silent.
    PressKeys(display_, frame_, "F5");
    as = Listen(rec);
    StopMonitor(rec);
    EXPECT_LT(SineAmplitude(as.data(), as.size()), 100.0);
}

TEST_F(Generators, SweepToTheTopPlaysOnceAndF3SavesWhereItEnded)
{
    WindowData settings = DefaultSettings();
    settings.usFreqPos = 200;  // as typing "20000" leaves it
    std::strcpy(settings.szManualFreq, "20000");
    settings.usSweepDelay = 0;
    settings.usSweepStep = 100;
    WriteProfile(folder_, settings);
    Start();
    const unsigned long panel = ShowPanel();
    ASSERT_NE(panel, 0u);
    const Geometry geoPanel = WindowGeometry(display_, panel);
    ClickPanel(display_, geoPanel, 45, 22);  // Start
    Wait(1500ms);
    PressKeys(display_, panel, "F3");
    EXPECT_EQ(program_->WaitExit(5000), 1);
    auto saved = ReadProfile(folder_);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->usFreqPos, 201);
    EXPECT_STREQ(saved->szManualFreq, "20100");
}

TEST_F(Generators, SweepStepsOnceASecondAndStopEndsIt)
{
    Start();
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    const unsigned long panel = ShowPanel();
    ASSERT_NE(panel, 0u);
    const Geometry geoPanel = WindowGeometry(display_, panel);
    ClickPanel(display_, geoPanel, 45, 22);  // Start: from the typed 100 Hz, 100 Hz a second
    Wait(2500ms);
    ClickPanel(display_, geoPanel, 105, 22);  // Stop
    std::vector<int16_t> as = Listen(rec, 400ms);
    const double dAtStop = BlockFrequency(as.data(), as.size(), 44100.0);
    EXPECT_TRUE(std::fabs(dAtStop - 300.0) < 5.0 || std::fabs(dAtStop - 400.0) < 5.0) << "after two or three steps: " << dAtStop;
    as = Listen(rec, 1500ms);
    StopMonitor(rec);
    EXPECT_NEAR(BlockFrequency(as.data(), as.size(), 44100.0), dAtStop, 3.0) << "no step after Stop";
}

TEST_F(Generators, MouseButtonTwoOpensTheMenuAtThePointer)
{
    Start();
    const Geometry geo = WindowGeometry(display_, frame_);
    const int x = geo.x + 100;
    const int y = geo.y + 100;
    const QImage before = Screenshot(display_);
    ClickAt(display_, x, y, 3);
    // The menu covers the scope area just below and right of the pointer with something other than the trace.
    const auto changed = [&](const QImage& after) {
        int c = 0;
        for (int dx = 5; dx < 60; ++dx) {
            for (int dy = 5; dy < 40; ++dy) {
                const QRgb rgb = after.pixel(x + dx, y + dy);
                const bool fScope = rgb == 0xFF000000 || rgb == 0xFFFFFF00 || rgb == 0xFFFF0000;
                c += rgb != before.pixel(x + dx, y + dy) && !fScope ? 1 : 0;
            }
        }
        return c;
    };
    const QImage after = ShotWhen(display_, 3000, [&](const QImage& s) { return changed(s) > 55 * 35 / 2; });
    after.save(QString::fromStdString(folder_ + "/menu.png"));
    EXPECT_GT(changed(after), 55 * 35 / 2) << "a menu at the pointer";
    e2e::Run(display_, "xdotool key Escape");
}

TEST_F(Generators, InputKeysAndPlacementComeBackAfterF3AndARestart)
{
    Start();
    e2e::Run(display_, "xdotool windowmove --sync " + std::to_string(frame_) + " 100 150");
    Wait(300ms);
    PressKeys(display_, frame_, "ctrl+m");
    Wait(200ms);
    PressKeys(display_, frame_, "F3");
    ASSERT_EQ(program_->WaitExit(5000), 1);
    auto saved = ReadProfile(folder_);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->fMicrophone, 1u) << "Ctrl+M chose the microphone";

    Start();
    Geometry geo = WindowGeometry(display_, frame_);
    EXPECT_EQ(geo.x, 100);
    EXPECT_EQ(geo.y, 150);
    EXPECT_EQ(geo.cx, 512);
    EXPECT_EQ(geo.cy, 384);
    PressKeys(display_, frame_, "ctrl+l");
    Wait(200ms);
    PressKeys(display_, frame_, "F3");
    ASSERT_EQ(program_->WaitExit(5000), 1);
    saved = ReadProfile(folder_);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->fMicrophone, 0u) << "Ctrl+L chose the line input";
}

TEST_F(Generators, AboutBoxStaysOpenOnEscapeAndClosesOnOk)
{
    Start();
    PressKeys(display_, frame_, "F1");
    auto boxes = WindowsNamed(display_, "About Voltrix", 5000);
    ASSERT_FALSE(boxes.empty()) << "F1 opens the About box";
    Wait(700ms);
    Screenshot(display_, folder_ + "/about.png");
    PressKeys(display_, boxes[0], "Escape");
    Wait(300ms);
    EXPECT_FALSE(WindowsNamed(display_, "About Voltrix", 100).empty()) << "Esc leaves it open";
    PressKeys(display_, boxes[0], "Return");  // the default button, OK
    EXPECT_TRUE(WaitUntil(1000, [&] { return WindowsNamed(display_, "About Voltrix", 0).empty(); })) << "OK closes it";

    // Opened again at once, and closed with a click on OK: centred, its middle an eighth of the way up.
    PressKeys(display_, frame_, "F1");
    boxes = WindowsNamed(display_, "About Voltrix", 5000);
    ASSERT_FALSE(boxes.empty()) << "it opens again";
    Wait(300ms);
    const Geometry geo = WindowGeometry(display_, boxes[0]);
    ClickAt(display_, geo.x + geo.cx / 2, geo.y + geo.cy * 7 / 8);
    EXPECT_TRUE(WaitUntil(1000, [&] { return WindowsNamed(display_, "About Voltrix", 0).empty(); }))
        << "a click on OK closes it";
}

}  // namespace
