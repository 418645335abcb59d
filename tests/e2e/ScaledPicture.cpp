// The display window at a pixel ratio of 2 against 1 (ScaledPicture.h). The test's own thread.
#include "ScaledPicture.h"

#include "ProgramView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace e2e {

// The desktop's scale as GNOME on X11, Xfce and Cinnamon set it, before a program starts: 144 at 150 %.
void SetXftDpi(const VirtualDisplay& display, int xftDpi)
{
    Run(display, "echo 'Xft.dpi: " + std::to_string(xftDpi) + "' | xrdb -nocpp -merge");
    EXPECT_NE(Run(display, "xrdb -query").find("Xft.dpi:\t" + std::to_string(xftDpi)), std::string::npos)
        << "Xft.dpi not set on the display";
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
        std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Whether the picture shows the trace, the band labels and the whole grid. The whole grid, line by line: the
// scope renderer draws the grid line after line and the trace last, and a repaint that blackens the scope area
// while it is under way (the first paint and the first trace come close together at start) leaves the lines drawn
// before the fill missing under a whole trace, until the next trace comes. A line counts as drawn when any device
// pixel of its pels is red, so that a grid drawn half a pel off is still seen here and fails the alignment check.
bool Complete(const ScaledClient& client)
{
    auto anyRed = [&client](int x, int y) {
        for (int d = 0; d < client.ratio * client.ratio; ++d) {
            if (client.Device(x, y, d % client.ratio, d / client.ratio) == kRed) {
                return true;
            }
        }
        return false;
    };
    // The grid of the scope area beside the band panel: rows every cy / 8 pels from 1 above, columns every
    // xRight / 10 from 6 right. A line the trace crosses still shows three quarters of its pels.
    const int xRight = client.Cx() - 170;
    int cRowsMissing = 0;
    for (int i = 1; i <= 8; ++i) {
        const int y = (client.Cy() / 8) * i + 1;
        if (y >= client.Cy() - 8) {
            continue;  // the top row lies on the border
        }
        int cRed = 0;
        for (int x = 8; x < xRight; ++x) {
            cRed += anyRed(x, y) ? 1 : 0;
        }
        cRowsMissing += cRed < (xRight - 8) * 3 / 4 ? 1 : 0;
    }
    int cColumnsMissing = 0;
    for (int i = 1; i <= 10; ++i) {
        const int x = (xRight / 10) * i + 6;
        int cRed = 0;
        for (int y = 8; y < client.Cy() - 8; ++y) {
            cRed += anyRed(x, y) ? 1 : 0;
        }
        cColumnsMissing += cRed < (client.Cy() - 16) * 3 / 4 ? 1 : 0;
    }
    int cTrace = 0;
    int cLabel = 0;
    for (int x = 9; x < client.Cx() - 170; ++x) {
        bool fTrace = false;
        for (int y = 9; y < client.Cy() - 9; ++y) {
            fTrace = fTrace || client.Pel(x, y) == kYellow;
        }
        cTrace += fTrace ? 1 : 0;
    }
    for (int x = client.Cx() - 150; x < client.Cx() - 10; ++x) {
        for (int y = 10; y < 30; ++y) {
            cLabel += client.Pel(x, y) == kCyan ? 1 : 0;
        }
    }
    return cTrace > 250 && cLabel > 100 && cRowsMissing == 0 && cColumnsMissing == 0;
}

// The program at a pixel ratio on a screen of 1024 x 768 pels, once its trace, bars and labels are up. The ratio
// comes from QT_SCALE_FACTOR, or, with xftDpi, from the desktop's own scale as desktops on X11 set it: the
// resource Xft.dpi, xftDpi / 96 times the ratio of 1.
ScaledClient RunAt(int ratio, const std::string& savePath, int xftDpi)
{
    ScaledClient client;
    client.ratio = ratio;
    VirtualDisplay display(1024 * ratio, 768 * ratio);
    EXPECT_TRUE(display.Ok());
    if (!display.Ok()) {
        return client;
    }
    const std::string folder = TestFolder() + "/scale-" + std::to_string(ratio);
    std::filesystem::create_directories(folder);
    WindowData settings = DefaultSettings();
    settings.fEqualizer = 1;
    WriteProfile(folder, settings);
    std::map<std::string, std::string> env;
    if (xftDpi == 0) {
        env["QT_SCALE_FACTOR"] = std::to_string(ratio);
    } else {
        SetXftDpi(display, xftDpi);
    }
    Program program(display, folder, env);
    const unsigned long frame = DisplayFrame(display, program);
    EXPECT_NE(frame, 0u) << "no display window at ratio " << ratio;
    if (frame == 0) {
        return client;
    }
    client.frame = WindowGeometry(display, frame);
    client.shot = ShotWhen(display, 5000, [&](const QImage& shot) {
        client.shot = shot;
        return Complete(client);
    });
    EXPECT_TRUE(Complete(client)) << "no grid, trace and labels at ratio " << ratio;
    if (!savePath.empty()) {
        std::filesystem::create_directories(std::filesystem::path(savePath).parent_path());
        client.shot
            .copy(client.frame.x - 8 * ratio, client.frame.y - 8 * ratio, client.frame.cx + 16 * ratio,
                  client.frame.cy + 16 * ratio)
            .save(QString::fromStdString(savePath), "PNG");
    }
    return client;
}

void ExpectTwiceThePixels(const ScaledClient& one, const ScaledClient& two)
{
    EXPECT_EQ(two.frame.cx, 2 * one.frame.cx);
    EXPECT_EQ(two.frame.cy, 2 * one.frame.cy);
    ASSERT_EQ(two.Cx(), one.Cx());
    ASSERT_EQ(two.Cy(), one.Cy());

    // Every pel of grid at 1 is a whole block of grid at 2, where no trace crosses either.
    int cGrid = 0;
    int cGridAligned = 0;
    for (int x = 8; x < one.Cx() - 170; ++x) {
        for (int y = 8; y < one.Cy() - 8; ++y) {
            if (one.Pel(x, y) == kRed && two.Pel(x, y) != kYellow && two.Device(x, y, 1, 1) != kYellow) {
                ++cGrid;
                cGridAligned += two.Whole(x, y, kRed) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(cGrid, 3000) << "the grid at ratio 1";
    EXPECT_GE(cGridAligned, cGrid * 99 / 100) << "grid pels that are whole red blocks at ratio 2";
    // And nothing red at 2 between the lines: a grid line half a pel off would show there.
    int cRedOutside = 0;
    for (int x = 8; x < one.Cx() - 170; ++x) {
        for (int y = 8; y < one.Cy() - 8; ++y) {
            if (one.Pel(x, y) == kBlack && two.Pel(x, y) != kYellow) {
                for (int d = 0; d < 4; ++d) {
                    cRedOutside += two.Device(x, y, d % 2, d / 2) == kRed ? 1 : 0;
                }
            }
        }
    }
    EXPECT_LT(cRedOutside, 50) << "red device pixels in black pels";

    // The picture at 2 scaled down is the picture at 1, apart from the moving trace and the text's smoothing.
    int cCompared = 0;
    int cSame = 0;
    for (int x = 0; x < one.Cx(); ++x) {
        for (int y = 0; y < one.Cy(); ++y) {
            const bool fScope = x >= 8 && x < one.Cx() - 168 && y >= 8 && y < one.Cy() - 8;
            if (fScope) {
                continue;  // the trace moves; the grid is compared above
            }
            ++cCompared;
            cSame += Near(one.Pel(x, y), two.Mean(x, y), 48) ? 1 : 0;
        }
    }
    EXPECT_GE(cSame, cCompared * 97 / 100) << cSame << " of " << cCompared << " pels outside the scope match";

    // Sharp: at 2 the trace's slopes and the labels' letters are drawn in device pixels, so many of their pels
    // are mixed blocks; a picture at 1 doubled would have none.
    auto mixedShare = [&](int xLeft, int yBottom, int xRight, int yTop, auto inside) {
        int cInside = 0;
        int cMixed = 0;
        for (int x = xLeft; x < xRight; ++x) {
            for (int y = yBottom; y < yTop; ++y) {
                if (inside(x, y)) {
                    ++cInside;
                    cMixed += two.Mixed(x, y) ? 1 : 0;
                }
            }
        }
        return cInside == 0 ? 0.0 : static_cast<double>(cMixed) / cInside;
    };
    auto touches = [&](QRgb rgb) {
        return [&two, rgb](int x, int y) {
            for (int d = 0; d < 4; ++d) {
                if (two.Device(x, y, d % 2, d / 2) == rgb) {
                    return true;
                }
            }
            return false;
        };
    };
    const double dTrace = mixedShare(9, 9, one.Cx() - 170, one.Cy() - 9, touches(kYellow));
    const double dText = mixedShare(one.Cx() - 150, 10, one.Cx() - 10, 30,
                                    [&](int x, int y) { return !two.Whole(x, y, kBlack); });
    EXPECT_GT(dTrace, 0.2) << "the trace at ratio 2 is doubled pels";
    EXPECT_GT(dText, 0.2) << "the labels at ratio 2 are doubled pels";
}

}  // namespace e2e
