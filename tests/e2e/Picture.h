// Reading the display window on a screenshot: its client area in the program's own coordinates (pels from the
// bottom left), and the colours the program draws with.
#pragma once

#include "Desktop.h"

#include <QImage>

namespace e2e {

inline constexpr QRgb kBlack = 0xFF000000;
inline constexpr QRgb kRed = 0xFFFF0000;
inline constexpr QRgb kYellow = 0xFFFFFF00;
inline constexpr QRgb kDarkRed = 0xFFAA0000;
inline constexpr QRgb kCyan = 0xFF00FFFF;

class ClientView {
public:
    // The client of a frame with a border of cxBorder pels.
    ClientView(const QImage& shot, const Geometry& frame, int cxBorder)
        : shot_(shot), x0_(frame.x + cxBorder), y0_(frame.y + cxBorder), cx_(frame.cx - 2 * cxBorder),
          cy_(frame.cy - 2 * cxBorder)
    {
    }

    int Cx() const { return cx_; }
    int Cy() const { return cy_; }
    QRgb Pel(int x, int y) const { return shot_.pixel(x0_ + x, y0_ + cy_ - 1 - y) | 0xFF000000; }

    // Pels of colour rgb in the rectangle [xLeft, xRight) x [yBottom, yTop).
    int Count(QRgb rgb, int xLeft, int yBottom, int xRight, int yTop) const
    {
        int c = 0;
        for (int x = xLeft; x < xRight; ++x) {
            for (int y = yBottom; y < yTop; ++y) {
                c += Pel(x, y) == rgb ? 1 : 0;
            }
        }
        return c;
    }

private:
    const QImage& shot_;
    int x0_, y0_, cx_, cy_;
};

}  // namespace e2e
