// The README's pictures, taken from the real program on a virtual display with a private sound server whose input
// is a 1 kHz tone: the oscilloscope, the band display, the sine generator with its control panel, the popup menu
// and the About box. Each is cropped to the program's windows, saved under the build's docs-shots folder (make
// docs-shots copies them into docs/), and checked for what it is meant to show.
#include "Desktop.h"
#include "Picture.h"
#include "ProgramView.h"

#include <gtest/gtest.h>

#include <QRect>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#ifndef VOLTRIX_DOCS_SHOTS
#error "VOLTRIX_DOCS_SHOTS must name the folder for the pictures"
#endif

namespace {

using namespace e2e;
using namespace std::chrono_literals;

constexpr int kBorder = 2;
constexpr int kMargin = 8;  // of desktop around the windows in a picture

QRect RectOf(const Geometry& geo)
{
    return QRect(geo.x, geo.y, geo.cx, geo.cy);
}

// Saves the part of the screen that holds the rectangles, with a margin, as docs-shots/name; the saved picture.
QImage SaveCropped(const QImage& shot, const std::string& name, std::initializer_list<QRect> parts,
                   int margin = kMargin)
{
    QRect rc;
    for (const QRect& part : parts) {
        rc = rc.united(part);
    }
    const QImage picture = shot.copy(rc.adjusted(-margin, -margin, margin, margin).intersected(shot.rect()));
    std::filesystem::create_directories(VOLTRIX_DOCS_SHOTS);
    EXPECT_TRUE(picture.save(QString::fromStdString(std::string(VOLTRIX_DOCS_SHOTS "/") + name), "PNG")) << name;
    return picture;
}

// Columns of the scope area that hold trace pels.
int TraceColumns(const ClientView& view, int xRight)
{
    return static_cast<int>(TraceHeights(view, xRight).size());
}

// The shape of the trace: its crests and the height it spans, from its lowest to its highest column.
struct TraceShape {
    int cCrests = 0;
    double dSpan = 0.0;
};

TraceShape ShapeOf(const ClientView& view, int xRight)
{
    const std::vector<double> h = TraceHeights(view, xRight);
    if (h.empty()) {
        return {};
    }
    const auto [itMin, itMax] = std::minmax_element(h.begin(), h.end());
    return {Crests(h, 8), *itMax - *itMin};
}

class Screenshots : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_.Ok());
        folder_ = TestFolder();
    }

    void Start(const WindowData& settings)
    {
        WriteProfile(folder_, settings);
        program_ = std::make_unique<Program>(display_, folder_);
        frame_ = DisplayFrame(display_, *program_);
        ASSERT_NE(frame_, 0u) << "no display window";
        geo_ = WindowGeometry(display_, frame_);
    }

    VirtualDisplay display_;
    std::string folder_;
    std::unique_ptr<Program> program_;
    unsigned long frame_ = 0;
    Geometry geo_;
};

TEST_F(Screenshots, OscilloscopeAndItsPopupMenu)
{
    Start(DefaultSettings());
    const int xRight = geo_.cx - 2 * kBorder - 8;
    // The first trace after the start shows the short first buffer: the picture waits for a whole one.
    QImage shot = ShotWhen(display_, 5000, [&](const QImage& s) {
        const ClientView view(s, geo_, kBorder);
        const int cCrests = ShapeOf(view, xRight).cCrests;
        return TraceColumns(view, xRight) > 400 && cCrests >= 8 && cCrests <= 12;
    });
    const QImage picture = SaveCropped(shot, "oscilloscope.png", {RectOf(geo_)});
    const ClientView view(shot, geo_, kBorder);
    EXPECT_GT(TraceColumns(view, xRight), 400) << "the tone's trace across the scope";
    // The input's 1 kHz at half of full scale, every 40th sample of 100 ms: about ten crests, half the height.
    const TraceShape shape = ShapeOf(view, xRight);
    EXPECT_GE(shape.cCrests, 8) << "the input tone's crests";
    EXPECT_LE(shape.cCrests, 12) << "the input tone's crests";
    EXPECT_NEAR(shape.dSpan / (view.Cy() - 16), 0.5, 0.1) << "the input tone's height";
    EXPECT_GT(view.Count(kRed, 8, 8, xRight, view.Cy() - 8), 3000) << "the grid";
    EXPECT_EQ(picture.size(), QSize(512 + 2 * kMargin, 384 + 2 * kMargin));

    // The menu opens at the pointer with mouse button 2; the picture shows it over the oscilloscope.
    const QImage before = Screenshot(display_);
    const int x = geo_.x + 60;
    const int y = geo_.y + 60;
    ClickAt(display_, x, y, 3);
    shot = ShotWhen(display_, 3000,
                    [&](const QImage& s) { return s.pixel(x + 30, y + 10) != before.pixel(x + 30, y + 10); });
    // The menu is the program's new window at the pointer.
    QRect rcMenu;
    for (unsigned long id : WindowsOfPid(display_, program_->Pid(), 1000)) {
        const Geometry geo = WindowGeometry(display_, id);
        if (geo.x >= x - 2 && geo.x <= x + 2 && geo.y >= y - 2 && geo.y <= y + 2) {
            rcMenu = RectOf(geo);
        }
    }
    ASSERT_FALSE(rcMenu.isEmpty()) << "no menu at the pointer";
    SaveCropped(shot, "menu.png", {RectOf(geo_), rcMenu});
    e2e::Run(display_, "xdotool key Escape");
}

TEST_F(Screenshots, BandDisplayShowsTheToneInTheOneKilohertzBand)
{
    WindowData settings = DefaultSettings();
    settings.fEqualizer = 1;
    Start(settings);
    // The nine labels are cyan along the bottom.
    const QImage shot = ShotWhen(display_, 5000, [&](const QImage& s) {
        const ClientView view(s, geo_, kBorder);
        return BarHeight(view, 4) > 20 && view.Count(kCyan, view.Cx() - 150, 10, view.Cx() - 10, 30) > 100;
    });
    SaveCropped(shot, "band-display.png", {RectOf(geo_)});
    const ClientView view(shot, geo_, kBorder);
    EXPECT_GT(BarHeight(view, 4), 20) << "the 1 kHz band";
    EXPECT_EQ(BarHeight(view, 0), 0) << "the 63 Hz band";
    EXPECT_GT(view.Count(kCyan, view.Cx() - 150, 10, view.Cx() - 10, 30), 100) << "the band labels";
}

TEST_F(Screenshots, SineGeneratorWithItsControlPanel)
{
    Start(DefaultSettings());
    PressKeys(display_, frame_, "F6");
    const unsigned long panel = ControlPanel(display_, *program_, 5000);
    ASSERT_NE(panel, 0u) << "F6 shows the control panel";
    const Geometry geoPanel = WindowGeometry(display_, panel);
    EXPECT_EQ(geoPanel.x, geo_.x + geo_.cx + 5) << "beside the display window";
    // The panel shows its controls: more than its face colour and a frame. The window is mapped before it is
    // painted, so the picture waits for both the controls and the trace.
    const auto panelColours = [&](const QImage& s) {
        std::set<QRgb> colours;
        for (int y = geoPanel.y; y < geoPanel.y + geoPanel.cy; y += 2) {
            for (int x = geoPanel.x; x < geoPanel.x + geoPanel.cx; x += 2) {
                colours.insert(s.pixel(x, y));
            }
        }
        return colours.size();
    };
    // The played 500 Hz, drawn once the panel is up: its first 200 samples are 2.3 periods, so two crests that
    // span the height (the tone is full scale), not a flat line across the columns.
    const int xRight = geo_.cx - 2 * kBorder - 8;
    const QImage shot = ShotWhen(display_, 5000, [&](const QImage& s) {
        const ClientView view(s, geo_, kBorder);
        const TraceShape shape = ShapeOf(view, xRight);
        return TraceColumns(view, xRight) > 400 && shape.cCrests == 2 && shape.dSpan / (view.Cy() - 16) > 0.9 &&
            panelColours(s) >= 6;
    });
    SaveCropped(shot, "sine-generator.png", {RectOf(geo_), RectOf(geoPanel)});
    const ClientView view(shot, geo_, kBorder);
    EXPECT_GT(TraceColumns(view, xRight), 400) << "the sine's trace";
    const TraceShape shape = ShapeOf(view, xRight);
    EXPECT_EQ(shape.cCrests, 2) << "the tone's crests";
    EXPECT_GT(shape.dSpan / (view.Cy() - 16), 0.9) << "the tone's height";
    EXPECT_GE(panelColours(shot), 6u) << "the control panel's controls";
}

TEST_F(Screenshots, AboutBox)
{
    Start(DefaultSettings());
    PressKeys(display_, frame_, "F1");
    const auto boxes = WindowsNamed(display_, "About Voltrix", 5000);
    ASSERT_FALSE(boxes.empty()) << "F1 opens the About box";
    const Geometry geoBox = WindowGeometry(display_, boxes[0]);
    // The animation alternates two pictures: the box changes while it is open.
    std::this_thread::sleep_for(500ms);
    const QImage first = Screenshot(display_);
    const QImage shot = ShotWhen(display_, 3000,
                                 [&](const QImage& s) { return s.copy(RectOf(geoBox)) != first.copy(RectOf(geoBox)); });
    EXPECT_NE(shot.copy(RectOf(geoBox)), first.copy(RectOf(geoBox))) << "the About box's picture moves";
    SaveCropped(shot, "about.png", {RectOf(geoBox)}, 0);  // the box alone: it opens near the screen's corner
    PressKeys(display_, boxes[0], "Return");
}

}  // namespace
