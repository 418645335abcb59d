// Reading the display window on a screenshot: its client area in the program's own coordinates (pels from the
// bottom left), and the colours the program draws with.
#pragma once

#include "Desktop.h"

#include <QImage>

#include <vector>

namespace e2e {

inline constexpr QRgb kBlack = 0xFF000000;
inline constexpr QRgb kRed = 0xFFFF0000;
inline constexpr QRgb kYellow = 0xFFFFFF00;
inline constexpr QRgb kDarkRed = 0xFFAA0000;
inline constexpr QRgb kCyan = 0xFF00FFFF;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kDarkGray = 0xFF808080;
inline constexpr QRgb kPaleGray = 0xFFCCCCCC;

class ClientView {
public:
    // The client of a frame with a border of cxBorder pels.
    ClientView(const QImage& shot, const Geometry& frame, int cxBorder)
        : shot_(shot), x0_(frame.x + cxBorder), y0_(frame.y + cxBorder), cx_(frame.cx - 2 * cxBorder),
          cy_(frame.cy - 2 * cxBorder)
    {}

    int Cx() const
    {
        return cx_;
    }
    int Cy() const
    {
        return cy_;
    }
    QRgb Pel(int x, int y) const
    {
        return shot_.pixel(x0_ + x, y0_ + cy_ - 1 - y) | 0xFF000000;
    }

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

// The mean height of the yellow pels in each column of the scope area (x 9 up to xRight) that has any.
inline std::vector<double> TraceHeights(const ClientView& view, int xRight)
{
    std::vector<double> heights;
    for (int x = 9; x < xRight; ++x) {
        double sum = 0;
        int c = 0;
        for (int y = 8; y < view.Cy() - 8; ++y) {
            if (view.Pel(x, y) == kYellow) {
                sum += y;
                ++c;
            }
        }
        if (c > 0) {
            heights.push_back(sum / c);
        }
    }
    return heights;
}

// Crests of a trace: columns higher than every column within reach on either side.
inline int Crests(const std::vector<double>& h, size_t reach)
{
    int c = 0;
    for (size_t i = reach; i + reach < h.size(); ++i) {
        bool fCrest = true;
        for (size_t j = i - reach; j <= i + reach && fCrest; ++j) {
            fCrest = j == i || h[j] < h[i] || (h[j] == h[i] && j > i);
        }
        c += fCrest ? 1 : 0;
    }
    return c;
}

// The height of band bar b (0 to 8) of the band display: yellow or dark red pels rising from y 30 in the column
// cx - 143 + 15 b.
inline int BarHeight(const ClientView& view, int b)
{
    const int x = view.Cx() - 143 + 15 * b;
    int y = 30;
    while (y < view.Cy() - 10 && (view.Pel(x, y) == kYellow || view.Pel(x, y) == kDarkRed)) {
        ++y;
    }
    return y - 30;
}

}  // namespace e2e
