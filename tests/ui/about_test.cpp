// The About box opened and closed again and again, as a person might while a measurement runs: what each opening
// takes (the animation's picture, its device context, its bitmaps) goes with the box. The real dialog and its
// animation thread on the real window services (offscreen).
#include "core/AppState.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "tests/support/SharedBlocks.h"
#include "ui/about/AboutBox.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Presses OK in each About box once its animation has drawn a few frames, until told to stop.
void CloseEachBox(std::atomic<bool>* pfStop)
{
    HWND hwndLast = NULLHANDLE;
    while (!*pfStop) {
        const HWND hwnd = LoadShared(pAppState->hwndAbout);
        if (hwnd != NULLHANDLE && hwnd != hwndLast && LoadShared(pAppState->fAboutRunning)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(idAboutOk), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
            hwndLast = hwnd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

TEST(AboutBox, OpeningItTwoHundredTimesLeavesTheHeapFlat)
{
    vtx::test::SharedBlocks blocks;
    hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), NULLHANDLE);
    std::atomic<bool> fStop{false};
    std::thread closer(CloseEachBox, &fStop);

    size_t cbWarm = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, AboutDlgProc, NULLHANDLE, idAboutDialog, nullptr), 1u)
            << "opening " << i;
        if (i == 19) {
            cbWarm = HeapInUse();  // the toolkit's caches have settled
        }
    }
    fStop = true;
    closer.join();
    EXPECT_EQ(pAppState->tidAbout, 0u) << "the last animation thread was collected";
    if (cbWarm == 0) {
        GTEST_SKIP() << "the allocator does not tell its use here (a sanitizer's?)";
    }
    // Each opening held a 100 x 60 picture (24 KB) in its device context: 180 of them would be over 4 MB.
    const long long cbGrowth = static_cast<long long>(HeapInUse()) - static_cast<long long>(cbWarm);
    EXPECT_LT(cbGrowth, 512 * 1024) << "the heap grew by " << cbGrowth << " bytes over 180 openings";
}

}  // namespace
