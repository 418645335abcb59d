// One-pel polylines set straight into a surface (platform/gpi/pelline.h) set exactly the pels the host's painter
// sets with GpiPolyLine's pen, over many polylines of every kind a trace or a grid makes, with and without a clip;
// and a picture or path it does not draw the same is left to the painter untouched.
#include "platform/gpi/pelline.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr QRgb kBackground = 0xFF102030u;
constexpr QRgb kInk = 0xFFFFFF00u;

// What the host's painter makes of the polyline, as GpiPolyLine draws it.
QImage PaintedByHost(const QImage& before, const std::vector<QPoint>& apt, const QRect* prcClip)
{
    QImage image = before.copy();
    QPainter painter(&image);
    QPen pen(QColor::fromRgb(kInk), 1);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (prcClip != nullptr) {
        painter.setClipRect(*prcClip);
    }
    painter.drawPolyline(apt.data(), static_cast<int>(apt.size()));
    return image;
}

std::string Describe(const std::vector<QPoint>& apt, const QRect* prcClip)
{
    std::ostringstream out;
    for (const QPoint& pt : apt) {
        out << "(" << pt.x() << "," << pt.y() << ") ";
    }
    if (prcClip != nullptr) {
        out << "clip " << prcClip->x() << "," << prcClip->y() << " " << prcClip->width() << "x" << prcClip->height();
    }
    return out.str();
}

// Draws the polyline both ways and gives the first pel where they differ, or an empty string.
std::string Difference(const QImage& before, const std::vector<QPoint>& apt, const QRect* prcClip)
{
    const QImage expected = PaintedByHost(before, apt, prcClip);
    QImage actual = before.copy();
    const QRect rcClip = prcClip != nullptr ? *prcClip : actual.rect();
    if (!vtx::gpi::SetPolylinePels(actual, apt.data(), static_cast<int>(apt.size()), kInk, rcClip)) {
        return "refused: " + Describe(apt, prcClip);
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                std::ostringstream out;
                out << "pel (" << x << "," << y << ") is " << std::hex << actual.pixel(x, y) << ", the host's "
                    << expected.pixel(x, y) << ": " << Describe(apt, prcClip);
                return out.str();
            }
        }
    }
    return {};
}

// A polyline as the program makes them: no two neighbouring points alike, not closed, all within cx x cy.
std::vector<QPoint> RandomPolyline(std::mt19937& rng, int cx, int cy)
{
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int kind = uniform(0, 4);
    const int cpt = uniform(2, kind == 0 ? 300 : 40);
    std::vector<QPoint> apt;
    QPoint pt(uniform(0, cx - 1), uniform(0, cy - 1));
    while (static_cast<int>(apt.size()) < cpt) {
        apt.push_back(pt);
        switch (kind) {
        case 0:  // a trace: left to right in small steps, any height
            pt = QPoint(std::min(cx - 1, pt.x() + uniform(0, 3)), uniform(0, cy - 1));
            break;
        case 1:  // short steps every way, the turns and near-straight joints between them
            pt = QPoint(std::clamp(pt.x() + uniform(-3, 3), 0, cx - 1), std::clamp(pt.y() + uniform(-3, 3), 0, cy - 1));
            break;
        case 2:  // along the axes, back and forth
            pt = uniform(0, 1) == 0 ? QPoint(uniform(0, cx - 1), pt.y()) : QPoint(pt.x(), uniform(0, cy - 1));
            break;
        case 3:  // on the picture's edges
            pt = QPoint(uniform(0, 1) * (cx - 1), uniform(0, 1) == 0 ? uniform(0, cy - 1) : uniform(0, 1) * (cy - 1));
            break;
        default:  // anywhere
            pt = QPoint(uniform(0, cx - 1), uniform(0, cy - 1));
            break;
        }
        if (pt == apt.back()) {
            apt.pop_back();
        }
    }
    if (apt.front() == apt.back()) {
        apt.pop_back();
    }
    return apt;
}

TEST(PelPolyline, SetsThePelsTheHostSetsWithAndWithoutAClip)
{
    std::mt19937 rng(20270103);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    QImage before(61, 47, QImage::Format_RGB32);
    before.fill(kBackground);
    int cChecked = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::vector<QPoint> apt = RandomPolyline(rng, before.width(), before.height());
        if (apt.size() < 2) {
            continue;
        }
        QRect rcClip(uniform(-5, 50), uniform(-5, 40), uniform(0, 60), uniform(0, 50));
        const std::string diff = Difference(before, apt, i % 3 == 0 ? nullptr : &rcClip);
        ASSERT_EQ(diff, "") << "polyline " << i;
        ++cChecked;
    }
    EXPECT_GT(cChecked, 19000);
}

TEST(PelPolyline, SetsThePelsTheHostSetsOnALargePicture)
{
    // Large enough that the rows ahead are fetched early, as on a window across a 4K screen.
    std::mt19937 rng(7);
    QImage before(1400, 900, QImage::Format_RGB32);
    before.fill(kBackground);
    for (int i = 0; i < 40; ++i) {
        const std::vector<QPoint> apt = RandomPolyline(rng, before.width(), before.height());
        if (apt.size() >= 2) {
            const QRect rcClip(8, 8, 1200, 880);
            ASSERT_EQ(Difference(before, apt, i % 2 == 0 ? nullptr : &rcClip), "") << "polyline " << i;
        }
    }
}

TEST(PelPolyline, LeavesToTheHostWhatItDoesNotDrawTheSame)
{
    QImage rgb(20, 20, QImage::Format_RGB32);
    rgb.fill(kBackground);
    QImage argb(20, 20, QImage::Format_ARGB32_Premultiplied);
    argb.fill(kBackground);
    QImage dense(40, 40, QImage::Format_RGB32);
    dense.setDevicePixelRatio(2);
    dense.fill(kBackground);
    struct Case {
        const char* what;
        QImage* pImage;
        std::vector<QPoint> apt;
    } cases[] = {
        {"another format", &argb, {{1, 1}, {5, 9}}},
        {"two device pixels a pel", &dense, {{1, 1}, {5, 9}}},
        {"a single point", &rgb, {{3, 3}}},
        {"neighbouring points alike", &rgb, {{1, 1}, {1, 1}, {5, 9}}},
        {"a point outside", &rgb, {{1, 1}, {20, 5}}},
        {"a point above", &rgb, {{1, -1}, {5, 5}}},
        {"closed", &rgb, {{1, 1}, {9, 1}, {9, 9}, {1, 1}}},
    };
    for (Case& c : cases) {
        const QImage before = c.pImage->copy();
        EXPECT_FALSE(
            vtx::gpi::SetPolylinePels(*c.pImage, c.apt.data(), static_cast<int>(c.apt.size()), kInk, c.pImage->rect()))
            << c.what;
        EXPECT_EQ(*c.pImage, before) << c.what;
    }
}

}  // namespace
