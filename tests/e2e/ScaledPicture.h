// The display window at a device pixel ratio of 2 against the same window at 1, as screenshots show them: the
// client's pels and their device pixels, the picture complete, and the checks that the picture at 2 is the one at
// 1 drawn at full resolution. Shared by the high-density tests on X11 and the native Wayland ones.
#pragma once

#include "Desktop.h"
#include "Picture.h"

#include <QImage>

#include <string>

namespace e2e {

inline constexpr int kFrameBorder = 2;  // pels

// The display window's client as a screenshot shows it at a pixel ratio: pels and their device pixels.
struct ScaledClient {
    QImage shot;
    Geometry frame;  // device pixels
    int ratio = 1;

    int Cx() const
    {
        return frame.cx / ratio - 2 * kFrameBorder;
    }
    int Cy() const
    {
        return frame.cy / ratio - 2 * kFrameBorder;
    }
    // Device pixel (dx, dy) of pel (x, y), pels counted from the bottom left, device pixels from the pel's top left.
    QRgb Device(int x, int y, int dx, int dy) const
    {
        const int x0 = frame.x + kFrameBorder * ratio + x * ratio + dx;
        const int y0 = frame.y + kFrameBorder * ratio + (Cy() - 1 - y) * ratio + dy;
        return shot.pixel(x0, y0) | 0xFF000000;
    }
    QRgb Pel(int x, int y) const
    {
        return Device(x, y, 0, 0);
    }
    // Whether all device pixels of the pel have colour rgb.
    bool Whole(int x, int y, QRgb rgb) const
    {
        for (int dy = 0; dy < ratio; ++dy) {
            for (int dx = 0; dx < ratio; ++dx) {
                if (Device(x, y, dx, dy) != rgb) {
                    return false;
                }
            }
        }
        return true;
    }
    // Whether the pel's device pixels differ among themselves: drawn finer than a pel.
    bool Mixed(int x, int y) const
    {
        for (int dy = 0; dy < ratio; ++dy) {
            for (int dx = 0; dx < ratio; ++dx) {
                if (Device(x, y, dx, dy) != Device(x, y, 0, 0)) {
                    return true;
                }
            }
        }
        return false;
    }
    // The mean colour of the pel's device pixels.
    QRgb Mean(int x, int y) const
    {
        int r = 0, g = 0, b = 0;
        for (int dy = 0; dy < ratio; ++dy) {
            for (int dx = 0; dx < ratio; ++dx) {
                const QRgb rgb = Device(x, y, dx, dy);
                r += qRed(rgb);
                g += qGreen(rgb);
                b += qBlue(rgb);
            }
        }
        const int c = ratio * ratio;
        return qRgb(r / c, g / c, b / c);
    }
};

// The desktop's scale as GNOME on X11, Xfce and Cinnamon set it, before a program starts: 144 at 150 %.
void SetXftDpi(const VirtualDisplay& display, int xftDpi);
// Whether two colours differ by at most tolerance in each component.
bool Near(QRgb a, QRgb b, int tolerance);
// Whether the picture shows the trace, the band labels and the whole grid (see the definition).
bool Complete(const ScaledClient& client);
// The program on X11 at a pixel ratio on a screen of 1024 x 768 pels, once its trace, bars and labels are up. The
// ratio comes from QT_SCALE_FACTOR, or, with xftDpi, from the desktop's own scale as desktops on X11 set it: the
// resource Xft.dpi, xftDpi / 96 times the ratio of 1. The picture is saved to savePath unless it is empty.
ScaledClient RunAt(int ratio, const std::string& savePath, int xftDpi = 0);
// The picture at 2 against the one at 1: twice the size, every grid pel a whole block of grid, nothing red between
// the lines, the picture scaled down the one at 1 outside the scope area, and the trace and labels drawn at full
// resolution, not as doubled pels.
void ExpectTwiceThePixels(const ScaledClient& one, const ScaledClient& two);

}  // namespace e2e
