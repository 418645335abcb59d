// The store of what the display server was last sent (platform/surface/canvas.h): every pel of it reads 0, which
// stands for "not known", whenever it is made, small or on large pages, and whatever it held before.
#include "platform/surface/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace {

TEST(PelStore, EveryPelIsZeroWhenMadeAgainWhateverItHeld)
{
    vtx::surface::PelStore store;
    // A small window's worth, then one across a 4K screen.
    for (const size_t c : {size_t{512} * 384, size_t{3600} * 2000}) {
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(store.Reset(c));
            ASSERT_EQ(store.size(), c);
            QRgb* p = store.data();
            EXPECT_TRUE(std::all_of(p, p + c, [](QRgb rgb) { return rgb == 0; })) << c << " pels, time " << i;
            std::fill(p, p + c, 0xFF00FF00u);
        }
    }
    store.Release();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_FALSE(store.Reset(0));
}

}  // namespace
