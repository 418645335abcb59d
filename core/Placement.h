// Where a stored frame goes on the desktop at start-up: a pure function of the stored placement and the
// screens, so that it can be checked without a display.
#pragma once

#include "platform/types.h"

#include <cstddef>

// The smallest frame a drag leaves, and the least of a frame that must lie on a screen for it to count as seen.
inline constexpr LONG cMinFrame = 10;

// Keeps a stored placement usable on this desktop. Screens are rectangles in desktop pels (bottom-left origin),
// the primary first; the desktop is the rectangle from (0, 0) to (cxDesktop, cyDesktop) that holds them all.
// - The size runs from the smallest frame up to the whole desktop's.
// - A frame that shows at least cMinFrame pels each way on some screen stays where it was.
// - A frame that shows on no screen (its screen is gone) is moved onto the nearest screen, as far as it fits.
// - The flags size, move and show it: a stored record must not keep the only window hidden or unsized.
// With no screen known, the desktop stands for one.
void FitPlacement(SWP& swp, const RECTL* arclScreens, size_t cScreens, LONG cxDesktop, LONG cyDesktop);
