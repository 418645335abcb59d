// The generators end to end: the control panel beside the display with its read-outs whole, the tones and the
// noise as the sink's monitor records them, typed frequencies, the sweep, the input keys, the About box, and the
// settings that F3 saves and a restart brings back. The window cases (placement, the panel, the drag, focus, the
// About box, the restart) run with no window manager, under openbox and under KWin; the restart also on two
// screens.
#include "Desktop.h"
#include "Picture.h"
#include "ProgramView.h"
#include "core/AppState.h"
#include "tests/support/pulse/Monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using namespace e2e;
using namespace std::chrono_literals;

constexpr int kPanelBorder = 3;
constexpr int cyPanelClient = 370 - 2 * kPanelBorder;
constexpr QRgb kTeal = 0xFF008080;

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

// The cases that meet the desktop's window handling (placement, the panel beside the display, the drag, focus,
// the About box, the restart) run with no window manager and under the managers of the common desktops.
class Desktops : public Generators, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        Generators::SetUp();
        wm_ = std::make_unique<WindowManager>(display_, GetParam());
        ASSERT_TRUE(wm_->Ok()) << GetParam() << " runs on the virtual display";
    }

    void TearDown() override
    {
        program_.reset();
        wm_.reset();
    }

    // The window with the keyboard focus, or 0.
    unsigned long Focus()
    {
        return FocusSamples(display_, 1, 0).at(0);
    }

    // The cases that every manager meets: the first place, the drag with its outline, and the keyboard after a click.
    void StartsCentredAndADragMovesTheFrame();
    void ClickGivesTheDisplayTheKeys();
    void ALateDragMovesTheFrame();

    // Waits up to 3 s for the frame's top-left corner to come to (x, y); *pSeen is where it was last seen.
    bool FrameComesTo(int x, int y, Geometry* pSeen)
    {
        return WaitUntil(3000, [&] {
            *pSeen = WindowGeometry(display_, frame_);
            return pSeen->x == x && pSeen->y == y;
        });
    }

    std::unique_ptr<WindowManager> wm_;
};

INSTANTIATE_TEST_SUITE_P(WindowManagers, Desktops, testing::Values("none", "openbox", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(Desktops, SinePanelBesideTheFramePlays500HzTenPointsQuieter)
{
    // Without the frame the rest would press keys into no window and measure nothing.
    ASSERT_NO_FATAL_FAILURE(Start());
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    const unsigned long panel = ShowPanel();
    ASSERT_NE(panel, 0u) << "F6 shows the control panel";
    const Geometry geoFrame = WindowGeometry(display_, frame_);
    const Geometry geoPanel = WindowGeometry(display_, panel);
    EXPECT_EQ(geoPanel.x, geoFrame.x + geoFrame.cx + 5);
    EXPECT_EQ(geoPanel.y + geoPanel.cy, geoFrame.y + geoFrame.cy) << "bottoms level";
    // The sweep read-outs ("1000 ms" and "100 Hz") lie over the ends of their sliders: nothing of a slider's
    // teal shaft shows in them, and each shows its text.
    const auto readouts = [&](const QImage& shot) {
        const ClientView view(shot, geoPanel, kPanelBorder);
        int cCovered = 0;
        int cWritten = 0;
        for (const int y : {87, 53}) {
            cCovered += view.Count(kTeal, 160, y, 210, y + 12);
            int cDark = 0;  // the text's pels, smoothed at their edges
            for (int x = 160; x < 210; ++x) {
                for (int yText = y; yText < y + 12; ++yText) {
                    cDark += qGray(view.Pel(x, yText)) < 100 ? 1 : 0;
                }
            }
            cWritten += cDark >= 20 ? 1 : 0;
        }
        return cCovered == 0 && cWritten == 2;
    };
    const QImage shot = ShotWhen(display_, 3000, readouts);
    shot.save(QString::fromStdString(folder_ + "/sine-generator.png"));
    EXPECT_TRUE(readouts(shot)) << "the read-outs show whole, over the sliders' ends";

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
    EXPECT_TRUE(WaitUntil(5000, [&] { return ControlPanel(display_, *program_, 0) == 0; }))
        << "the panel hides for the noise";
    std::vector<int16_t> asLoop(22050);
    USHORT usState = 1;
    for (int16_t& s : asLoop) {
        usState = static_cast<USHORT>(usState * 20077u + 12345u);
        s = static_cast<int16_t>(std::lround(static_cast<SHORT>(usState) * 0.40));
    }
    // Up to three half seconds: a wrong sequence or level fails every one, while a moment in which the loaded
    // test machine let the server's playback run dry (a whole server period of silence) spoils only its own.
    LoopMatch match;
    size_t cSamples = 0;
    for (int i = 0; i < 3 && (cSamples == 0 || match.cMatched < cSamples * 9 / 10); ++i) {
        as = Listen(rec, i == 0 ? 1200ms : 600ms);  // each window new
        match = MatchLoop(as.data(), as.size(), asLoop.data(), asLoop.size());
        cSamples = as.size();
        if (match.cMatched < cSamples * 9 / 10) {
            std::printf("noise window %d: %zu of %zu samples matched\n", i + 1, static_cast<size_t>(match.cMatched),
                        cSamples);
        }
    }
    EXPECT_GE(match.cMatched, cSamples * 9 / 10) << "the noise buffer, sample for sample";
    EXPECT_GE(match.cWraps, 1u);

    // F5: capture again; the sink falls silent.
    PressKeys(display_, frame_, "F5");
    as = Listen(rec);
    StopMonitor(rec);
    EXPECT_LT(SineAmplitude(as.data(), as.size()), 100.0);
}

// The strongest component of a recorded tone and how far everything else together lies below it, over one block
// of 32768 samples in a Blackman-Harris window: the peak to a tenth of a hertz (parabola through the top three
// bins of a transform padded to four times the block), the rest outside 6 Hz of it (the window's main lobe).
struct ToneSpectrum {
    double dPeakHz = 0.0;
    double dRestDb = 0.0;  // the rest's power over the peak's, in dB
};

ToneSpectrum MeasureTone(const int16_t* ps)
{
    constexpr size_t cBlock = 32768;
    constexpr size_t cTransform = 4 * cBlock;
    std::vector<std::complex<double>> a(cTransform);
    for (size_t i = 0; i < cBlock; ++i) {
        const double x = 2.0 * M_PI * static_cast<double>(i) / (cBlock - 1);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        a[i] = ps[i] * w;
    }
    for (size_t i = 1, j = 0; i < cTransform; ++i) {
        size_t bit = cTransform >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t len = 2; len <= cTransform; len <<= 1) {
        const std::complex<double> wStep = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < cTransform; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wStep;
            }
        }
    }
    std::vector<double> adPower(cTransform / 2);
    size_t iPeak = 1;
    for (size_t i = 1; i < adPower.size(); ++i) {
        adPower[i] = std::norm(a[i]);
        iPeak = adPower[i] > adPower[iPeak] ? i : iPeak;
    }
    const double dBinHz = 44100.0 / cTransform;
    ToneSpectrum spectrum;
    double dOffset = 0.0;
    if (iPeak + 1 < adPower.size()) {
        const double l = std::log(adPower[iPeak - 1] + 1e-30);
        const double c = std::log(adPower[iPeak]);
        const double r = std::log(adPower[iPeak + 1] + 1e-30);
        dOffset = 0.5 * (l - r) / (l - 2 * c + r);
    }
    spectrum.dPeakHz = (static_cast<double>(iPeak) + dOffset) * dBinHz;
    double dMain = 0.0;
    double dRest = 0.0;
    for (size_t i = 1; i < adPower.size(); ++i) {
        (std::fabs((static_cast<double>(i) - static_cast<double>(iPeak)) * dBinHz) <= 6.0 ? dMain
                                                                                          : dRest) += adPower[i];
    }
    spectrum.dRestDb = 10.0 * std::log10(dRest / dMain);
    return spectrum;
}

// Today's 1000 Hz buffer as the sink plays it: the generator's samples at volume 50 less 10.
std::vector<int16_t> Tone1000Loop()
{
    std::vector<int16_t> as(4410);
    const double dStep = 2000.0 * 3.1415926536 / 44100;
    for (size_t i = 0; i < as.size(); ++i) {
        as[i] = static_cast<int16_t>(
            std::lround(static_cast<int>(std::sin(static_cast<double>(i) * dStep) * 32767) * 0.40));
    }
    return as;
}

TEST_F(Generators, TypedFrequenciesPlayAsPureTones)
{
    Start();
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    const unsigned long panel = ShowPanel();
    ASSERT_NE(panel, 0u);
    const Geometry geoPanel = WindowGeometry(display_, panel);
    // The click gives the entry field the keyboard (clicked again where the pointer already is, the pointer's move
    // would wait for ever); the keys go straight to it, digit by digit.
    ClickPanel(display_, geoPanel, 200, 140);
    for (const char* pszTyped : {"1234", "997", "19999", "1000"}) {
        SCOPED_TRACE(pszTyped);
        std::string keys = "End BackSpace BackSpace BackSpace BackSpace BackSpace";
        for (const char* pch = pszTyped; *pch != '\0'; ++pch) {
            keys += std::string(" ") + *pch;
        }
        e2e::Run(display_, "xdotool key --delay 60 " + keys);
        // The last block the sink played, until one holds the typed tone alone: on a loaded machine the tone may
        // settle late, and a dropout of the recording spoils the blocks it falls into.
        const double dTyped = std::atof(pszTyped);
        ToneSpectrum best;
        std::vector<int16_t> as;
        Wait(800ms);
        const bool fClean = WaitUntil(6000, [&] {
            as = MonitorSamples(rec);
            if (as.size() < 32768) {
                return false;
            }
            const ToneSpectrum spectrum = MeasureTone(as.data() + as.size() - 32768);
            if (best.dPeakHz == 0.0 || spectrum.dRestDb < best.dRestDb) {
                best = spectrum;
            }
            return std::fabs(spectrum.dPeakHz - dTyped) <= 1.0 && spectrum.dRestDb <= -50.0;
        });
        std::printf("typed %s Hz: peak %.2f Hz, the rest %.1f dB below it\n", pszTyped, best.dPeakHz, -best.dRestDb);
        EXPECT_TRUE(fClean) << "no block held the tone alone; the cleanest peaked at " << best.dPeakHz
                            << " Hz with the rest " << -best.dRestDb << " dB below it";
        ASSERT_GE(as.size(), 22050u);
        const int16_t* psEnd = as.data() + as.size();
        if (dTyped == 1000.0) {
            const std::vector<int16_t> asLoop = Tone1000Loop();
            const LoopMatch match = MatchLoop(psEnd - 22050, 22050, asLoop.data(), asLoop.size());
            EXPECT_GE(match.cMatched, 22050u * 9 / 10) << "the 100 ms buffer, sample for sample";
            EXPECT_GE(match.cWraps, 1u);
        }
    }
    StopMonitor(rec);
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
    EXPECT_TRUE(std::fabs(dAtStop - 300.0) < 5.0 || std::fabs(dAtStop - 400.0) < 5.0)
        << "after two or three steps: " << dAtStop;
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

TEST_P(Desktops, InputKeysAndPlacementComeBackAfterF3AndARestart)
{
    Start();
    e2e::Run(display_, "xdotool windowmove --sync " + std::to_string(frame_) + " 100 150");
    Wait(300ms);
    // The test server's input is a plain source without ports: a line input and no microphone. The choice is
    // kept and the refusal shown; the box is answered first, since with the keyboard it would take F3.
    PressKeys(display_, frame_, "ctrl+m");
    const auto boxes = WindowsNamed(display_, "Fehlermeldung", 5000);
    ASSERT_EQ(boxes.size(), 1u) << "Ctrl+M on an input without a microphone shows the refusal";
    PressKeys(display_, boxes[0], "Return");
    ASSERT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display_, "Fehlermeldung", 0).empty(); }));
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

TEST_P(Desktops, AboutBoxTakesTheKeysStaysOpenOnEscapeAndClosesOnOk)
{
    Start();
    PressKeys(display_, frame_, "F1");
    auto boxes = WindowsNamed(display_, "About Voltrix", 5000);
    ASSERT_FALSE(boxes.empty()) << "F1 opens the About box";
    // The keys go wherever the keyboard is: the box must have taken it.
    EXPECT_TRUE(WaitUntil(3000, [&] { return Focus() == boxes[0]; })) << "the box has the keyboard";
    Wait(700ms);
    Screenshot(display_, folder_ + "/about.png");
    e2e::Run(display_, "xdotool key Escape");
    Wait(300ms);
    EXPECT_FALSE(WindowsNamed(display_, "About Voltrix", 100).empty()) << "Esc leaves it open";
    e2e::Run(display_, "xdotool key Return");  // the default button, OK
    EXPECT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display_, "About Voltrix", 0).empty(); })) << "OK closes it";

    // Opened again at once, it takes the keyboard again, and closes with a click on OK: centred, its middle an
    // eighth of the way up.
    PressKeys(display_, frame_, "F1");
    boxes = WindowsNamed(display_, "About Voltrix", 5000);
    ASSERT_FALSE(boxes.empty()) << "it opens again";
    EXPECT_TRUE(WaitUntil(3000, [&] { return Focus() == boxes[0]; })) << "the second box has the keyboard";
    Wait(300ms);
    const Geometry geo = WindowGeometry(display_, boxes[0]);
    ClickAt(display_, geo.x + geo.cx / 2, geo.y + geo.cy * 7 / 8);
    EXPECT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display_, "About Voltrix", 0).empty(); }))
        << "a click on OK closes it";
}

void Desktops::StartsCentredAndADragMovesTheFrame()
{
    Start();
    const Geometry geo = WindowGeometry(display_, frame_);
    EXPECT_EQ(geo.x, (1024 - 512) / 2);
    EXPECT_EQ(geo.y, (768 - 384) / 2);
    EXPECT_EQ(geo.cx, 512);
    EXPECT_EQ(geo.cy, 384);

    // Button 1 down in the scope area, the pointer on by (100, 50) in two moves, the second a long jump.
    const int x0 = geo.x + 200;
    const int y0 = geo.y + 150;
    e2e::Run(display_, "xdotool mousemove --sync " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1");
    Wait(200ms);
    e2e::Run(display_,
             "xdotool mousemove --sync " + std::to_string(x0 + 12) + " " + std::to_string(y0 + 6) +
                 " sleep 0.2 mousemove --sync " + std::to_string(x0 + 100) + " " + std::to_string(y0 + 50));
    // The outline, dark gray, along the top edge of the frame's place to be, which lies over the black scope area.
    const auto outline = [&](const QImage& shot) {
        int c = 0;
        for (int x = geo.x + 120; x < geo.x + 400; ++x) {
            c += (shot.pixel(x, geo.y + 50) & 0xFFFFFF) == 0x808080 ? 1 : 0;
        }
        return c >= 270;
    };
    // Mutter holds the press of a click to focus until it has dealt with it, which on a busy machine takes seconds.
    EXPECT_TRUE(outline(ShotWhen(display_, 10000, outline))) << "the outline shows where the frame will go";
    e2e::Run(display_, "xdotool mouseup 1");
    Geometry moved;
    EXPECT_TRUE(FrameComesTo(geo.x + 100, geo.y + 50, &moved)) << "moved to " << moved.x << ", " << moved.y;
    EXPECT_EQ(moved.cx, 512);
    EXPECT_EQ(moved.cy, 384);
}

// A busy machine may hand the program a whole drag at once, the button already up when the drag's start is
// handled: the frame still goes by the pointer's travel, and no tracking is left open to swallow the keys.
void Desktops::ALateDragMovesTheFrame()
{
    Start();
    const Geometry geo = WindowGeometry(display_, frame_);
    const int x0 = geo.x + 200;
    const int y0 = geo.y + 150;
    // The display has the keyboard first, from a click, as a window has that one goes on to drag: the drag's
    // press alone is to find the program stopped. A manager that gives the focus on a click holds back or drops
    // a press on an unfocused window while it deals with it, and a new window's first moments are its own.
    ClickAt(display_, x0, y0);
    ASSERT_TRUE(WaitUntil(5000, [&] { return Focus() == frame_; })) << "a click gives the display the keyboard";
    Wait(600ms);  // past the double-click time, so that the drag's press is a press of its own
    ASSERT_EQ(kill(program_->Pid(), SIGSTOP), 0);
    e2e::Run(display_,
             "xdotool mousedown 1 mousemove --sync " + std::to_string(x0 + 100) + " " + std::to_string(y0 + 50) +
                 " mouseup 1");
    ASSERT_EQ(kill(program_->Pid(), SIGCONT), 0);
    Geometry moved;
    if (!FrameComesTo(geo.x + 100, geo.y + 50, &moved)) {
        Screenshot(display_, folder_ + "/late-drag.png");  // an outline left up shows there
        ADD_FAILURE() << "moved to " << moved.x << ", " << moved.y << "; the keyboard is with " << Focus()
                      << ", the display is " << frame_;
    }
    e2e::Run(display_, "xdotool key F6");
    EXPECT_NE(ControlPanel(display_, *program_, 5000), 0u) << "F6 after the drag reaches the display";
}

void Desktops::ClickGivesTheDisplayTheKeys()
{
    Start();
    const Geometry geo = WindowGeometry(display_, frame_);
    ClickAt(display_, geo.x + geo.cx / 2, geo.y + geo.cy / 2);
    // The manager moves the focus once it has dealt with the click, which a busy machine delays: a key typed
    // before that goes where the focus still was, as it would for a user.
    EXPECT_TRUE(WaitUntil(5000, [&] { return Focus() == frame_; })) << "a click gives the display the keyboard";
    e2e::Run(display_, "xdotool key F6");
    const unsigned long panel = ControlPanel(display_, *program_, 5000);
    ASSERT_NE(panel, 0u) << "F6 after a click reaches the display";
    // The keyboard stays with the display, and stays put: sampled for a second and a half, it never moves.
    Wait(500ms);
    const std::vector<unsigned long> samples = FocusSamples(display_, 30, 50);
    ASSERT_EQ(samples.size(), 30u);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), frame_), 30)
        << "the focus left the display, for " << samples.back() << " \"" << WindowName(display_, samples.back())
        << "\"";
    e2e::Run(display_, "xdotool key F7");
    EXPECT_TRUE(WaitUntil(2000, [&] { return ControlPanel(display_, *program_, 0) == 0; }))
        << "F7 still reaches the display and hides the panel";
}

TEST_P(Desktops, StartsCentredAndADragMovesTheFrameByThePointersTravelWithItsOutlineShown)
{
    StartsCentredAndADragMovesTheFrame();
}

TEST_P(Desktops, ClickGivesTheDisplayTheKeysAndThePanelComesForwardWithoutTakingThem)
{
    ClickGivesTheDisplayTheKeys();
}

TEST_P(Desktops, ADragSeenOnlyAfterTheButtonIsUpStillMovesTheFrame)
{
    ALateDragMovesTheFrame();
}

// GNOME's and Xfce's managers meet the drag and the keyboard focus: the rest of the window cases depend on
// nothing they do differently, and each manager costs seconds to start.
class MoreDesktops : public Desktops {};

INSTANTIATE_TEST_SUITE_P(WindowManagers, MoreDesktops, testing::Values("mutter", "xfwm4"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(MoreDesktops, StartsCentredAndADragMovesTheFrameByThePointersTravelWithItsOutlineShown)
{
    StartsCentredAndADragMovesTheFrame();
}

TEST_P(MoreDesktops, ClickGivesTheDisplayTheKeysAndThePanelComesForwardWithoutTakingThem)
{
    ClickGivesTheDisplayTheKeys();
}

TEST_P(MoreDesktops, ADragSeenOnlyAfterTheButtonIsUpStillMovesTheFrame)
{
    ALateDragMovesTheFrame();
}

// The keyboard after the panel goes: with the panel holding the keys (the person clicked into it), F5 there hides
// it and the keys are the display's again, so that F1, a key only the display knows, opens the About box. And a
// click on the display while the generator runs brings the panel forward over another program's window, the keys
// staying with the display. A manager may do either on its own; with none the program alone does it.
class PanelDesktops : public Desktops {};

INSTANTIATE_TEST_SUITE_P(WindowManagers, PanelDesktops, testing::Values("none", "openbox"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(PanelDesktops, F5InThePanelHidesItAndTheKeysAreTheDisplaysAgain)
{
    Start();
    const unsigned long panel = ShowPanel();
    ASSERT_NE(panel, 0u) << "F6 shows the control panel";
    ClickPanel(display_, WindowGeometry(display_, panel), 200, 140);  // into the frequency field
    ASSERT_TRUE(WaitUntil(5000, [&] { return Focus() == panel; })) << "a click gives the panel the keyboard";

    e2e::Run(display_, "xdotool key F5");  // wherever the keyboard is
    ASSERT_TRUE(WaitUntil(5000, [&] { return ControlPanel(display_, *program_, 0) == 0; })) << "F5 hides the panel";
    unsigned long focus = 0;
    EXPECT_TRUE(WaitUntil(3000, [&] { return (focus = Focus()) == frame_; }))
        << "the keyboard is with " << focus << " \"" << WindowName(display_, focus) << "\", the display is " << frame_;
    e2e::Run(display_, "xdotool key F1");
    EXPECT_FALSE(WindowsNamed(display_, "About Voltrix", 5000).empty()) << "F1 right after F5 reaches the display";
}

TEST_P(PanelDesktops, ClickOnTheDisplayBringsThePanelOverAnotherWindowAndKeepsTheKeys)
{
    Start();
    const unsigned long panel = ShowPanel();
    ASSERT_NE(panel, 0u) << "F6 shows the control panel";
    const Geometry geoFrame = WindowGeometry(display_, frame_);
    const Geometry geoPanel = WindowGeometry(display_, panel);
    // Another program's window, pure green, over the whole panel and clear of the display.
    const int xOther = geoFrame.x + geoFrame.cx + 1;
    OtherWindow other(display_, xOther, geoPanel.y - 40, 1014 - xOther, geoPanel.cy + 80, 0x00FF00);
    ASSERT_TRUE(other.Shown(5000)) << "the other window shows with the keyboard";
    // A person works there a moment before clicking back; the toolkit takes a loss of the keyboard for a passing
    // one for the first 400 ms, and a click in that time finds the display still active.
    Wait(1000ms);
    // Green pels in the panel's place, its edges left aside.
    const auto covered = [&](const QImage& shot) {
        int c = 0;
        for (int x = geoPanel.x + 10; x < geoPanel.x + geoPanel.cx - 10; x += 2) {
            for (int y = geoPanel.y + 10; y < geoPanel.y + geoPanel.cy - 10; y += 2) {
                c += (shot.pixel(x, y) & 0xFFFFFF) == 0x00FF00 ? 1 : 0;
            }
        }
        return c;
    };
    ASSERT_GT(covered(ShotWhen(display_, 3000, [&](const QImage& s) { return covered(s) > 0; })), 0)
        << "the other window lies over the panel";

    ClickAt(display_, geoFrame.x + geoFrame.cx / 2, geoFrame.y + geoFrame.cy / 2);
    const QImage shot = ShotWhen(display_, 5000, [&](const QImage& s) { return covered(s) == 0; });
    if (covered(shot) != 0) {
        shot.save(QString::fromStdString(folder_ + "/panel-behind.png"));
        ADD_FAILURE() << "the panel stayed behind the other window: " << covered(shot) << " green pels";
    }
    EXPECT_TRUE(WaitUntil(5000, [&] { return Focus() == frame_; })) << "the click gives the display the keyboard";
    Wait(300ms);
    const std::vector<unsigned long> samples = FocusSamples(display_, 10, 50);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), frame_), 10) << "the keyboard left the display";
}

// Two screens side by side: the first start centres the frame on the first screen; a frame saved on the second
// comes back there; a frame saved where no screen is now comes onto the nearest one.
TEST(TwoScreens, FrameComesBackOnTheScreenItWasSavedOnAndOneOnNoScreenComesToTheNearest)
{
    VirtualDisplay display(1024, 768, 2);
    if (!display.Ok() && geteuid() != 0) {
        GTEST_SKIP() << "two screens need Xorg, which runs headless only for root";
    }
    ASSERT_TRUE(display.Ok());
    ASSERT_EQ(e2e::Run(display, "xrandr --listmonitors | head -1"), "Monitors: 2\n");
    const std::string folder = TestFolder();
    {
        Program program(display, folder);
        const unsigned long frame = DisplayFrame(display, program);
        ASSERT_NE(frame, 0u);
        const Geometry geo = WindowGeometry(display, frame);
        EXPECT_EQ(geo.x, (1024 - 512) / 2) << "centred on the first screen, not over the seam";
        EXPECT_EQ(geo.y, (768 - 384) / 2);
        e2e::Run(display, "xdotool windowmove --sync " + std::to_string(frame) + " 1300 150");
        Wait(300ms);
        PressKeys(display, frame, "F3");
        ASSERT_EQ(program.WaitExit(5000), 1);
    }
    auto saved = ReadProfile(folder);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->swp.x, 1300);
    EXPECT_EQ(saved->swp.y, 768 - 150 - 384);

    const struct {
        LONG xStored;
        LONG cxStored;
        int xShown;
    } aCases[] = {
        {1300, 512, 1300},  // on the second screen
        {2100, 512, 2048 - 512},  // right of both: onto the second
        {-700, 512, 0},  // left of both: onto the first
        {200, 1600, 200},  // across the seam, wider than one screen: the desktop limits it
    };
    for (const auto& c : aCases) {
        WindowData settings = *saved;
        settings.swp.x = c.xStored;
        settings.swp.cx = c.cxStored;
        WriteProfile(folder, settings);
        Program program(display, folder);
        const unsigned long frame = DisplayFrame(display, program);
        ASSERT_NE(frame, 0u);
        const Geometry geo = WindowGeometry(display, frame);
        EXPECT_EQ(geo.x, c.xShown) << "stored at " << c.xStored;
        EXPECT_EQ(geo.y, 150);
        EXPECT_EQ(geo.cx, c.cxStored);
        EXPECT_EQ(geo.cy, 384);
    }
}

}  // namespace
