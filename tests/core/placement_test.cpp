// The stored frame's place on the desktop at start-up, as a pure function of the record and the screens: a
// frame seen on any screen stays, one on no screen is moved onto the nearest, sizes end at the desktop's.
#include "core/Placement.h"

#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct Place {
    LONG x, y, cx, cy;
};

// Two 1024 x 768 screens side by side, and the left one alone (the right one unplugged), and a short right one.
const std::vector<RECTL> kTwo{{0, 0, 1024, 768}, {1024, 0, 2048, 768}};
const std::vector<RECTL> kLeftOnly{{0, 0, 1024, 768}};
const std::vector<RECTL> kShortRight{{0, 0, 1024, 768}, {1024, 0, 1824, 600}};

TEST(Placement, FrameSeenOnAnyScreenStaysAndOneOnNoScreenComesToTheNearest)
{
    const struct {
        const char* name;
        const std::vector<RECTL>* pScreens;
        Place stored;
        Place fitted;
    } aCases[] = {
        {"on the second screen", &kTwo, {1300, 200, 512, 384}, {1300, 200, 512, 384}},
        {"over the seam", &kTwo, {800, 100, 512, 384}, {800, 100, 512, 384}},
        {"ten pels showing at the left", &kTwo, {-390, 100, 400, 300}, {-390, 100, 400, 300}},
        {"ten pels showing at the top", &kTwo, {1500, 758, 400, 300}, {1500, 758, 400, 300}},
        {"five pels showing at the left", &kTwo, {-395, 100, 400, 300}, {0, 100, 400, 300}},
        {"its screen is gone", &kLeftOnly, {1300, 200, 512, 384}, {512, 200, 512, 384}},
        {"above the second screen", &kTwo, {1500, 2000, 512, 384}, {1500, 384, 512, 384}},
        {"left of the first screen", &kTwo, {-3000, -50, 512, 384}, {0, 0, 512, 384}},
        {"beyond the right edge", &kTwo, {5000, 300, 512, 384}, {2048 - 512, 300, 512, 384}},
        {"in the corner no screen covers", &kShortRight, {1100, 650, 300, 100}, {1100, 500, 300, 100}},
        {"as wide as the desktop", &kTwo, {0, 0, 2048, 768}, {0, 0, 2048, 768}},
        {"wider than the desktop, far away", &kTwo, {100000, 100000, 100000, 100000}, {0, 0, 2048, 768}},
        {"no size", &kTwo, {1500, 300, 0, -5}, {1500, 300, cMinFrame, cMinFrame}},
        {"the extremes of a LONG", &kTwo, {INT_MIN, INT_MAX, INT_MAX, INT_MIN}, {0, 768 - cMinFrame, 2048, cMinFrame}},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.name);
        SWP swp{SWP_MINIMIZE | SWP_HIDE, c.stored.cy, c.stored.cx, c.stored.y, c.stored.x, 0, 0, 0, 0};
        FitPlacement(swp, c.pScreens->data(), c.pScreens->size(), 2048, 768);
        EXPECT_EQ(swp.x, c.fitted.x);
        EXPECT_EQ(swp.y, c.fitted.y);
        EXPECT_EQ(swp.cx, c.fitted.cx);
        EXPECT_EQ(swp.cy, c.fitted.cy);
        EXPECT_EQ(swp.fl, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MINIMIZE) << "sized, moved and shown";
    }
}

TEST(Placement, WithoutScreensTheDesktopStandsForOne)
{
    SWP swp{SWP_SHOW, 384, 512, 200, 1300, 0, 0, 0, 0};
    FitPlacement(swp, nullptr, 0, 1024, 768);
    EXPECT_EQ(swp.x, 1024 - 512);
    EXPECT_EQ(swp.y, 200);
}

}  // namespace
