// The stored frame's place on the desktop: see Placement.h. Any thread; no state.
#include "core/Placement.h"

#include "platform/win/win.h"

#include <algorithm>

namespace {

// Arithmetic on 64 bits: a hostile record may hold any LONG in any field.
using Wide = long long;

Wide Overlap(Wide a0, Wide a1, Wide b0, Wide b1)
{
    return std::min(a1, b1) - std::max(a0, b0);
}

// How far apart two ranges are: 0 when they meet.
Wide Gap(Wide a0, Wide a1, Wide b0, Wide b1)
{
    return std::max<Wide>({0, b0 - a1, a0 - b1});
}

// The start that puts a range of length c within [lo, hi) as near as it can to where it was.
Wide Pull(Wide start, Wide c, Wide lo, Wide hi)
{
    return std::max(lo, std::min(start, hi - c));
}

}  // namespace

void FitPlacement(SWP& swp, const RECTL* arclScreens, size_t cScreens, LONG cxDesktop, LONG cyDesktop)
{
    const RECTL rclDesktop{0, 0, std::max(cxDesktop, cMinFrame), std::max(cyDesktop, cMinFrame)};
    if (arclScreens == nullptr || cScreens == 0) {
        arclScreens = &rclDesktop;
        cScreens = 1;
    }
    swp.cx = std::clamp<LONG>(swp.cx, cMinFrame, rclDesktop.xRight);
    swp.cy = std::clamp<LONG>(swp.cy, cMinFrame, rclDesktop.yTop);
    swp.fl = (swp.fl | SWP_SIZE | SWP_MOVE | SWP_SHOW) & ~SWP_HIDE;

    const Wide x0 = swp.x;
    const Wide y0 = swp.y;
    const Wide x1 = x0 + swp.cx;
    const Wide y1 = y0 + swp.cy;
    const RECTL* pNearest = nullptr;
    double distNearest = 0;
    for (size_t i = 0; i < cScreens; ++i) {
        const RECTL& s = arclScreens[i];
        if (Overlap(x0, x1, s.xLeft, s.xRight) >= cMinFrame && Overlap(y0, y1, s.yBottom, s.yTop) >= cMinFrame) {
            return;
        }
        const Wide dx = Gap(x0, x1, s.xLeft, s.xRight);
        const Wide dy = Gap(y0, y1, s.yBottom, s.yTop);
        const double dist = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
        if (pNearest == nullptr || dist < distNearest) {
            pNearest = &s;
            distNearest = dist;
        }
    }
    // A frame wider or taller than that screen starts at its edge and still stays within the desktop.
    const Wide x = Pull(x0, swp.cx, pNearest->xLeft, pNearest->xRight);
    const Wide y = Pull(y0, swp.cy, pNearest->yBottom, pNearest->yTop);
    swp.x = static_cast<LONG>(Pull(x, swp.cx, rclDesktop.xLeft, rclDesktop.xRight));
    swp.y = static_cast<LONG>(Pull(y, swp.cy, rclDesktop.yBottom, rclDesktop.yTop));
}
