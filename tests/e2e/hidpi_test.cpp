// A high-density screen: the program at a device pixel ratio of 2 (QT_SCALE_FACTOR=2, or the desktop's scale of
// 200 % as Xft.dpi 192, on a screen twice as large) against the same program at 1, with the band display on. The
// window is twice the size at twice the place, every grid line covers exactly the device pixels of its pels, the
// picture scaled down matches the one at 1, and the trace and the labels are drawn at full resolution, not as
// doubled pels. And the fractional factors of laptops' screens, 1.25, 1.5 and 1.75 (and 150 % as Xft.dpi 144), and
// 2 on the same checks, against 1: the display with the band panel and the control panel F6 brings up, each in the
// same place and size in pels, with its borders, grid and labels whole, the display's borders exactly on their
// device pixels, and no stray line or gap. And a frame moved onto a screen of
// another scale, drawn anew at that screen's ratio.
#include "Desktop.h"
#include "Picture.h"
#include "ProgramView.h"
#include "ScaledPicture.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#ifndef VOLTRIX_DOCS_SHOTS
#error "VOLTRIX_DOCS_SHOTS must name the folder for the pictures"
#endif

namespace {

using namespace e2e;

// The ratio of 2 from QT_SCALE_FACTOR (xftDpi 0), or from the desktop's scale of 200 % (Xft.dpi 192).
class TwiceThePixels : public testing::TestWithParam<int> {};

TEST_P(TwiceThePixels, SameLayoutSharpLinesAndText)
{
    const int xftDpi = GetParam();
    const ScaledClient one = RunAt(1, "");
    const ScaledClient two = RunAt(2, xftDpi == 0 ? VOLTRIX_DOCS_SHOTS "/band-display-2x.png" : "", xftDpi);
    ASSERT_FALSE(one.shot.isNull());
    ASSERT_FALSE(two.shot.isNull());
    // The display's frame is 512 x 384 pels.
    EXPECT_EQ(one.frame.cx, 512);
    EXPECT_EQ(one.frame.cy, 384);

    // Twice the place, as the same placement in pels; twice the size and the picture at full resolution.
    EXPECT_EQ(two.frame.x, 2 * one.frame.x);
    EXPECT_EQ(two.frame.y, 2 * one.frame.y);
    ExpectTwiceThePixels(one, two);
}

INSTANTIATE_TEST_SUITE_P(HighDensity, TwiceThePixels, testing::Values(0, 192),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("QtScaleFactor")
                                                    : "XftDpi" + std::to_string(info.param);
                         });

// A window as a screenshot shows it at a pixel ratio that need not be whole: its device pixels, and the pel each
// lies in. A pel has every device pixel whose centre lies within it, one or two at 1.25, 1.5 and 1.75.
struct ScaledWindow {
    QImage shot;
    Geometry geo;  // device pixels
    double ratio = 1.0;

    bool Ok() const
    {
        return !shot.isNull() && geo.cx > 0;
    }
    QRgb Device(int dx, int dy) const
    {
        return shot.pixel(geo.x + dx, geo.y + dy) | 0xFF000000;
    }
    // Pels counted from the window's top left.
    QPoint PelOf(int dx, int dy) const
    {
        return QPoint(static_cast<int>((dx + 0.5) / ratio), static_cast<int>((dy + 0.5) / ratio));
    }
    // The device pixels of pel (x, y), widened by one each way: a child window's picture starts on the device
    // pixel nearest to its place, which may lie one from where the top-level window's pels would put it.
    QRect DevicesOf(int x, int y) const
    {
        const auto first = [this](int p) { return static_cast<int>(std::ceil(p * ratio - 0.5)); };
        return QRect(QPoint(first(x) - 1, first(y) - 1), QPoint(first(x + 1), first(y + 1)))
            .intersected(QRect(0, 0, geo.cx, geo.cy));
    }
};

// Colours that move from one picture to the next: the trace and the bars with their peaks.
bool Moving(QRgb rgb)
{
    return rgb == kYellow || rgb == kDarkRed;
}

// Some pels of a window, counted from its top left: those it gives true for.
using PelFilter = std::function<bool(int, int)>;

// Whether colour rgb at pel (x, y) of a window says nothing about what stands there for good: the trace and the
// bars, which move, and the grid's red where the grid may show or not.
bool MovingAt(QRgb rgb, int x, int y, const PelFilter& gridMayShow)
{
    return Moving(rgb) || (rgb == kRed && gridMayShow && gridMayShow(x, y));
}

// The longest straight run, in pels, of device pixels within the pels that filter passes that differ from the
// colour all nine pels around theirs have at 1: a stray line, a gap or a border out of place. Text drawn at the
// finer resolution leaves only short runs at the edges of its letters. gridMayShow as for PelsMissing below.
double LongestStray(const ScaledWindow& one, const ScaledWindow& scaled, const PelFilter& filter = nullptr,
                    const PelFilter& gridMayShow = nullptr)
{
    const int cx = scaled.geo.cx;
    const int cy = scaled.geo.cy;
    std::vector<char> stray(static_cast<size_t>(cx) * cy, 0);
    for (int dy = 0; dy < cy; ++dy) {
        for (int dx = 0; dx < cx; ++dx) {
            const QPoint pel = scaled.PelOf(dx, dy);
            if (pel.x() < 1 || pel.y() < 1 || pel.x() >= one.geo.cx - 1 || pel.y() >= one.geo.cy - 1 ||
                (filter && !filter(pel.x(), pel.y()))) {
                continue;
            }
            const QRgb rgb = one.Device(pel.x(), pel.y());
            bool fUniform = !MovingAt(rgb, pel.x(), pel.y(), gridMayShow);
            for (int d = 0; d < 9 && fUniform; ++d) {
                fUniform = one.Device(pel.x() + d % 3 - 1, pel.y() + d / 3 - 1) == rgb;
            }
            const QRgb rgbScaled = scaled.Device(dx, dy);
            stray[static_cast<size_t>(dy) * cx + dx] = fUniform && rgbScaled != rgb &&
                    !MovingAt(rgbScaled, pel.x(), pel.y(), gridMayShow)
                ? 1
                : 0;
        }
    }
    int cLongest = 0;
    const auto run = [&](int dx, int dy, int stepX, int stepY) {
        int c = 0;
        for (; dx < cx && dy < cy; dx += stepX, dy += stepY) {
            c = stray[static_cast<size_t>(dy) * cx + dx] != 0 ? c + 1 : 0;
            cLongest = std::max(cLongest, c);
        }
    };
    for (int dy = 0; dy < cy; ++dy) {
        run(0, dy, 1, 0);
    }
    for (int dx = 0; dx < cx; ++dx) {
        run(dx, 0, 0, 1);
    }
    return cLongest / scaled.ratio;
}

// Whether every pel of the window at 1 that passes the filter shows its colour on a device pixel of its own at the
// ratio (or on one beside them), unless a moving colour covers that place at either: borders and lines whole.
// gridMayShow gives the pels where the grid's red may show or not at either ratio: the grid's top line and the
// vertical lines' top ends lie outside the scope area, on the borders, drawn by every pass and wiped by every full
// repaint, so that a picture may catch them or not. There the red or the colour under it is right, and nowhere
// else.
int PelsMissing(const ScaledWindow& one, const ScaledWindow& scaled, const PelFilter& filter,
                const PelFilter& gridMayShow = nullptr)
{
    int cMissing = 0;
    for (int y = 0; y < one.geo.cy; ++y) {
        for (int x = 0; x < one.geo.cx; ++x) {
            const QRgb rgb = one.Device(x, y);
            if (!filter(x, y) || MovingAt(rgb, x, y, gridMayShow)) {
                continue;
            }
            const QRect rc = scaled.DevicesOf(x, y);
            bool fShown = false;
            bool fCovered = false;
            for (int dy = rc.top(); dy <= rc.bottom(); ++dy) {
                for (int dx = rc.left(); dx <= rc.right(); ++dx) {
                    fShown = fShown || scaled.Device(dx, dy) == rgb;
                    fCovered = fCovered || MovingAt(scaled.Device(dx, dy), x, y, gridMayShow);
                }
            }
            cMissing += !fShown && !fCovered ? 1 : 0;
        }
    }
    return cMissing;
}

// The band labels' extent in pels: the rectangle of cyan in the band panel's bottom 40 pels.
QRect LabelExtent(const ScaledWindow& window)
{
    QRect rc;
    for (int dy = window.geo.cy - static_cast<int>(40 * window.ratio); dy < window.geo.cy; ++dy) {
        for (int dx = window.geo.cx - static_cast<int>(170 * window.ratio); dx < window.geo.cx; ++dx) {
            if (window.Device(dx, dy) == kCyan) {
                rc = rc.united(QRect(window.PelOf(dx, dy), QSize(1, 1)));
            }
        }
    }
    return rc;
}

struct Windows {
    ScaledWindow display;
    ScaledWindow panel;
};

// The program at a pixel ratio on a screen of 1024 x 768 pels with the band display on and the control panel up,
// once the display shows its grid, trace and labels. The ratio comes from QT_SCALE_FACTOR, or, with xftDpi, from
// the desktop's own scale as desktops on X11 set it: the resource Xft.dpi, xftDpi / 96 times the ratio of 1.
Windows RunAtRatio(double ratio, const std::string& savePath, int xftDpi = 0)
{
    Windows windows;
    windows.display.ratio = windows.panel.ratio = ratio;
    VirtualDisplay display(static_cast<int>(std::lround(1024 * ratio)), static_cast<int>(std::lround(768 * ratio)));
    EXPECT_TRUE(display.Ok());
    if (!display.Ok()) {
        return windows;
    }
    const std::string name = std::to_string(std::lround(ratio * 100));
    const std::string folder = TestFolder() + "/fractional-" + name;
    std::filesystem::create_directories(folder);
    WindowData settings = DefaultSettings();
    settings.fEqualizer = 1;
    WriteProfile(folder, settings);
    char szRatio[16];
    std::snprintf(szRatio, sizeof szRatio, "%g", ratio);
    std::map<std::string, std::string> env;
    if (xftDpi == 0) {
        env["QT_SCALE_FACTOR"] = szRatio;
    } else {
        SetXftDpi(display, xftDpi);
    }
    Program program(display, folder, env);
    const unsigned long frame = DisplayFrame(display, program);
    EXPECT_NE(frame, 0u) << "no display window at ratio " << ratio;
    if (frame == 0) {
        return windows;
    }
    windows.display.geo = WindowGeometry(display, frame);
    // The whole picture is there when the client shows it all at 1 pixel a pel, each pel red or moving where any
    // of its device pixels or those beside them is.
    const auto complete = [&](const QImage& shot) {
        ScaledClient client;
        client.shot = shot;
        client.frame = windows.display.geo;
        client.frame.cx = static_cast<int>(std::lround(client.frame.cx / ratio));
        client.frame.cy = static_cast<int>(std::lround(client.frame.cy / ratio));
        const ScaledWindow& w = windows.display;
        client.shot = QImage(client.frame.cx, client.frame.cy, QImage::Format_RGB32);
        for (int y = 0; y < client.frame.cy; ++y) {
            for (int x = 0; x < client.frame.cx; ++x) {
                const QRect rc = w.DevicesOf(x, y);
                QRgb rgb = shot.pixel(w.geo.x + rc.left(), w.geo.y + rc.top());
                for (int dy = rc.top(); dy <= rc.bottom(); ++dy) {
                    for (int dx = rc.left(); dx <= rc.right(); ++dx) {
                        const QRgb rgbDevice = shot.pixel(w.geo.x + dx, w.geo.y + dy) | 0xFF000000;
                        rgb = rgbDevice == kRed || Moving(rgbDevice) ? rgbDevice : rgb;
                    }
                }
                client.shot.setPixel(x, y, rgb);
            }
        }
        client.frame.x = client.frame.y = 0;
        return Complete(client);
    };
    QImage shot = ShotWhen(display, 5000, complete);
    EXPECT_TRUE(complete(shot)) << "no grid, trace and labels at ratio " << ratio;
    windows.display.shot = shot;
    if (!savePath.empty()) {
        std::filesystem::create_directories(std::filesystem::path(savePath).parent_path());
        const int margin = static_cast<int>(std::lround(8 * ratio));
        shot.copy(windows.display.geo.x - margin, windows.display.geo.y - margin, windows.display.geo.cx + 2 * margin,
                  windows.display.geo.cy + 2 * margin)
            .save(QString::fromStdString(savePath), "PNG");
    }
    // F6: the sine generator's control panel beside the display.
    PressKeys(display, frame, "F6");
    unsigned long panel = 0;
    WaitUntil(5000, [&] {
        for (unsigned long id : WindowsOfPid(display, program.Pid(), 0)) {
            const Geometry geo = WindowGeometry(display, id);
            if (id != frame && std::abs(geo.cx - 230 * ratio) < 1.5 && std::abs(geo.cy - 370 * ratio) < 1.5) {
                panel = id;
                windows.panel.geo = geo;
                return true;
            }
        }
        return false;
    });
    EXPECT_NE(panel, 0u) << "no control panel at ratio " << ratio;
    // Its picture once it holds its sliders' teal ribbons.
    windows.panel.shot = ShotWhen(display, 5000, [&](const QImage& s) {
        windows.panel.shot = s;
        int cTeal = 0;
        for (int dy = 0; dy < windows.panel.geo.cy && panel != 0; ++dy) {
            for (int dx = 0; dx < windows.panel.geo.cx; ++dx) {
                cTeal += windows.panel.Device(dx, dy) == 0xFF008080 ? 1 : 0;
            }
        }
        return cTeal > 1000 * ratio * ratio;
    });
    return windows;
}

// A scale, and how the desktop gives it: xftDpi 0 for QT_SCALE_FACTOR.
struct Scale {
    double ratio;
    int xftDpi;
};

class FractionalScale : public testing::TestWithParam<Scale> {
protected:
    // The pictures at 1, taken once for every factor.
    static const Windows& One()
    {
        static const Windows one = RunAtRatio(1.0, "");
        return one;
    }
};

TEST_P(FractionalScale, SamePlacesWholeBordersLinesAndLabelsNoStrayLines)
{
    const double ratio = GetParam().ratio;
    const int xftDpi = GetParam().xftDpi;
    const Windows& one = One();
    const Windows scaled = RunAtRatio(
        ratio, ratio == 1.5 && xftDpi == 0 ? VOLTRIX_DOCS_SHOTS "/band-display-1.5x.png" : "", xftDpi);
    ASSERT_TRUE(one.display.Ok() && one.panel.Ok());
    ASSERT_TRUE(scaled.display.Ok() && scaled.panel.Ok());
    // The display's frame is 512 x 384 pels.
    EXPECT_EQ(one.display.geo.cx, 512);
    EXPECT_EQ(one.display.geo.cy, 384);

    // The same places and sizes in pels, to the nearest device pixel.
    const auto expectScaled = [ratio](int pels, int device, const char* what) {
        EXPECT_LE(std::abs(device - pels * ratio), 1.0) << what << " at ratio " << ratio;
    };
    for (const auto& [w1, w] : {std::pair(&one.display, &scaled.display), std::pair(&one.panel, &scaled.panel)}) {
        expectScaled(w1->geo.x, w->geo.x, "x");
        expectScaled(w1->geo.y, w->geo.y, "y");
        expectScaled(w1->geo.cx, w->geo.cx, "width");
        expectScaled(w1->geo.cy, w->geo.cy, "height");
    }

    // Borders, grid, ticks, the shafts, arms and ribbons whole: every pel of those colours at 1 on its device
    // pixels. In the display the band labels' letters are left out, in the panel the letters and the background.
    constexpr QRgb kGray = 0xFF808080;
    constexpr QRgb kPaleGray = 0xFFCCCCCC;
    constexpr QRgb kWhite = 0xFFFFFFFF;
    constexpr QRgb kTeal = 0xFF008080;
    const auto oneOf = [](QRgb rgb, std::initializer_list<QRgb> colours) {
        return std::find(colours.begin(), colours.end(), rgb) != colours.end();
    };
    const int cx = one.display.geo.cx;
    const int cy = one.display.geo.cy;
    // The scope area's grid is redrawn under every trace, line after line, and a picture may catch a line or two
    // on their way; the borders around it never change.
    const auto inScope = [&](int x, int y) { return x >= 10 && x < cx - 170 && y >= 10 && y < cy - 10; };
    // Client pels, counted from the client's bottom left, of a window pel.
    const int cxClient = cx - 2 * kFrameBorder;
    const int cyClient = cy - 2 * kFrameBorder;
    const auto client = [&](int x, int y) { return QPoint(x - kFrameBorder, cyClient - 1 - (y - kFrameBorder)); };
    // Where the grid lies outside the black scope area at this size: its top line at (cy / 8) x 8 + 1, here on the
    // outer border's lowest row, and the vertical lines' top ends at cy - 8, on the inner border's. Nowhere else may
    // its red stand on a border, at any ratio.
    const int xRight = cxClient - 170;
    const auto gridOffTheScope = [&](int x, int y) {
        const QPoint pel = client(x, y);
        const bool fTopLine = pel.y() == (cyClient / 8) * 8 + 1 && pel.x() >= 8 && pel.x() <= xRight;
        bool fColumnTop = false;
        for (int i = 1; i <= 10; ++i) {
            fColumnTop = fColumnTop || (pel.y() == cyClient - 8 && pel.x() == (xRight / 10) * i + 6);
        }
        const bool fInScope = pel.x() >= 8 && pel.x() < cxClient - 168 && pel.y() >= 8 && pel.y() < cyClient - 8;
        return (fTopLine || fColumnTop) && !fInScope;
    };
    // The band labels' letters, drawn at the finer resolution: the bottom of the band panel's picture, under the
    // bars' 30 pels.
    const auto inLabels = [&](int x, int y) {
        const QPoint pel = client(x, y);
        return pel.x() >= cxClient - 150 && pel.x() < cxClient - 10 && pel.y() >= 10 && pel.y() < 30;
    };
    const auto displayLines = [&](int x, int y) {
        return !inLabels(x, y) && oneOf(one.display.Device(x, y), {kBlack, kRed, kGray, kPaleGray, kWhite});
    };
    EXPECT_EQ(PelsMissing(
                  one.display, scaled.display, [&](int x, int y) { return displayLines(x, y) && !inScope(x, y); },
                  gridOffTheScope),
              0)
        << "display borders not shown at ratio " << ratio;
    // And exactly: the client's picture lies on whole device pixels from the device pixel nearest to its place in
    // the frame, each pel edge on the device pixel nearest to it, as the layer fills; so every pel of the borders
    // and the pale gray between them, outside the scope area and the band panel's picture, covers exactly its
    // device pixels in its colour at 1. Where the grid lies off the scope area, its red or the colour under it.
    const auto deviceEdge = [ratio](int e) { return static_cast<int>(std::lround(e * ratio)); };
    std::string strNotExact;
    int cNotExact = 0;
    for (int y = 0; y < cyClient; ++y) {
        for (int x = 0; x < cxClient; ++x) {
            const bool fScope = x >= 8 && x < cxClient - 168 && y >= 8 && y < cyClient - 8;
            const bool fPicture = x >= cxClient - 150 && x < cxClient - 10 && y >= 10 && y < cyClient - 10;
            if (fScope || fPicture) {
                continue;
            }
            const int xWindow = x + kFrameBorder;
            const int yWindow = cyClient - 1 - y + kFrameBorder;
            const bool fGrid = gridOffTheScope(xWindow, yWindow);
            QRgb rgb = one.display.Device(xWindow, yWindow);
            for (int xUnder = xWindow + 1; fGrid && gridOffTheScope(xUnder - 1, yWindow); ++xUnder) {
                rgb = one.display.Device(xUnder, yWindow);
            }
            const int row = cyClient - 1 - y;
            bool fExact = true;
            for (int dy = deviceEdge(kFrameBorder) + deviceEdge(row);
                 dy < deviceEdge(kFrameBorder) + deviceEdge(row + 1); ++dy) {
                for (int dx = deviceEdge(kFrameBorder) + deviceEdge(x);
                     dx < deviceEdge(kFrameBorder) + deviceEdge(x + 1); ++dx) {
                    const QRgb rgbScaled = scaled.display.Device(dx, dy);
                    fExact = fExact && (rgbScaled == rgb || (fGrid && rgbScaled == kRed));
                }
            }
            if (!fExact && cNotExact++ < 5) {
                strNotExact += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
    }
    EXPECT_EQ(cNotExact, 0) << "client pels of the borders not exactly on their device pixels at ratio " << ratio
                            << ", counted from the client's bottom left:" << strNotExact;
    const int cGrid = [&] {
        int c = 0;
        for (int y = 10; y < cy - 10; ++y) {
            for (int x = 10; x < cx - 170; ++x) {
                c += one.display.Device(x, y) == kRed ? 1 : 0;
            }
        }
        return c;
    }();
    EXPECT_LE(PelsMissing(one.display, scaled.display,
                          [&](int x, int y) { return inScope(x, y) && one.display.Device(x, y) == kRed; }),
              cGrid * 3 / 100)
        << "grid pels not shown at ratio " << ratio;
    EXPECT_EQ(PelsMissing(one.panel, scaled.panel,
                          [&](int x, int y) {
                              return oneOf(one.panel.Device(x, y), {kGray, kWhite, kTeal});
                          }),
              0)
        << "control panel pels not shown at ratio " << ratio;

    // No stray line nor gap: nothing differs along more than a few pels where the picture at 1 is all one colour.
    EXPECT_LT(LongestStray(
                  one.display, scaled.display, [&](int x, int y) { return !inLabels(x, y); }, gridOffTheScope),
              6.0)
        << "a stray line in the display at ratio " << ratio;
    EXPECT_LT(LongestStray(one.panel, scaled.panel), 6.0) << "a stray line in the control panel at ratio " << ratio;

    // The band labels where they are at 1, none cut off: the same extent within a pel (the top left out, where the
    // bars come down to them).
    const QRect rcLabels = LabelExtent(one.display);
    const QRect rcScaled = LabelExtent(scaled.display);
    ASSERT_FALSE(rcLabels.isEmpty());
    EXPECT_LE(std::abs(rcScaled.left() - rcLabels.left()), 1) << "labels at " << ratio;
    EXPECT_LE(std::abs(rcScaled.right() - rcLabels.right()), 1) << "labels at " << ratio;
    EXPECT_LE(std::abs(rcScaled.bottom() - rcLabels.bottom()), 1) << "labels at " << ratio;
}

// The desktop's own scale on X11 (GNOME, Xfce, Cinnamon at 150 % and 200 %) gives the same pictures as the toolkit's
// factor; and the whole factor 2 holds to the same checks as the fractional ones.
INSTANTIATE_TEST_SUITE_P(HighDensity, FractionalScale,
                         testing::Values(Scale{1.25, 0}, Scale{1.5, 0}, Scale{1.75, 0}, Scale{2, 0}, Scale{1.5, 144},
                                         Scale{2, 192}),
                         [](const testing::TestParamInfo<Scale>& info) {
                             return (info.param.xftDpi != 0 ? "XftDpi" + std::to_string(info.param.xftDpi) : "x") +
                                 (info.param.xftDpi != 0 ? "" : std::to_string(std::lround(info.param.ratio * 100)));
                         });

// Two screens of different scales (QT_SCREEN_SCALE_FACTORS), the frame started on the first, at 1, then moved onto
// the second, at 2: the surface follows the new ratio and the program draws it anew, every grid line on whole
// blocks of 2 x 2 device pixels, not the picture at 1 shown a pixel a pel. (The toolkit keeps a window's size in
// device pixels when it moves to a screen of another scale, so the frame is then half as many pels each way.)
TEST(HighDensityScreens, AFrameMovedToAScreenOfAnotherScaleIsDrawnAtItsRatio)
{
    VirtualDisplay display(1024, 768, 2);
    if (!display.Ok() && geteuid() != 0) {
        GTEST_SKIP() << "two screens need Xorg, which runs headless only for root";
    }
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder() + "/screens";
    std::filesystem::create_directories(folder);
    WriteProfile(folder, DefaultSettings());
    Program program(display, folder, {{"QT_SCREEN_SCALE_FACTORS", "DUMMY0=1;DUMMY1=2"}});
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    const Geometry geoFirst = WindowGeometry(display, frame);
    EXPECT_EQ(geoFirst.cx, 512);
    EXPECT_EQ(geoFirst.cy, 384);
    e2e::Run(display, "xdotool windowmove --sync " + std::to_string(frame) + " 1024 0");
    // The grid's red device pixels within the client and how many lie on whole red blocks of 2 x 2.
    int cRed = 0;
    int cWhole = 0;
    Geometry geo;
    const auto drawnAtTwo = [&](const QImage& shot) {
        geo = WindowGeometry(display, frame);
        cRed = 0;
        cWhole = 0;
        if (geo.x != 1024 || geo.cx < 64 || geo.cy < 64) {
            return false;
        }
        const auto red = [&](int dx, int dy) { return (shot.pixel(geo.x + dx, geo.y + dy) | 0xFF000000) == kRed; };
        for (int dy = 8; dy + 1 < geo.cy - 8; dy += 2) {
            for (int dx = 8; dx + 1 < geo.cx - 8; dx += 2) {
                const int c = (red(dx, dy) ? 1 : 0) + (red(dx + 1, dy) ? 1 : 0) + (red(dx, dy + 1) ? 1 : 0) +
                    (red(dx + 1, dy + 1) ? 1 : 0);
                cRed += c;
                cWhole += c == 4 ? 4 : 0;
            }
        }
        return cRed > 1000 && cWhole >= cRed * 95 / 100;
    };
    ShotWhen(display, 5000, drawnAtTwo);
    EXPECT_EQ(geo.x, 1024) << "the frame on the second screen";
    EXPECT_GT(cRed, 1000) << "grid on the second screen";
    EXPECT_GE(cWhole, cRed * 95 / 100) << cWhole << " of " << cRed << " red device pixels on whole 2 x 2 blocks";
}

}  // namespace
