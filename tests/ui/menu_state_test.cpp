// The popup menu's states as the display window sets them before the menu shows: the input items by the
// device's connectors and the chosen input, the Equalizer item by the band display. Menu 1000 from the
// program's own resources, on the real window services (offscreen).
#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/win/win.h"
#include "tests/support/SharedBlocks.h"
#include "ui/display/DisplayInternal.h"

#include <gtest/gtest.h>

namespace {

USHORT Attr(HWND hwndMenu, USHORT id)
{
    return SHORT1FROMMR(
        WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_CHECKED | MIA_DISABLED)));
}

TEST(DisplayMenuStates, InputItemsFollowConnectorsAndChoiceEqualizerFollowsTheDisplay)
{
    hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    const vtx::test::SharedBlocks blocks;
    struct Case {
        const char* name;
        BOOL fHasAudio;
        ULONG fMicrophone;
        USHORT cMic, cLineIn;
        ULONG fEqualizer;
        USHORT usMicAttr, usLineAttr, usEqualizerAttr;
    } cases[] = {
        {"line in chosen", TRUE, 0, 1, 1, 0, 0, MIA_CHECKED, 0},
        {"microphone chosen", TRUE, 1, 1, 1, 1, MIA_CHECKED, 0, MIA_CHECKED},
        {"no audio: line in carries the mark", FALSE, 1, 1, 1, 0, 0, MIA_CHECKED, 0},
        {"no microphone connector", TRUE, 0, 0, 1, 1, MIA_DISABLED, MIA_CHECKED, MIA_CHECKED},
        {"neither connector", TRUE, 1, 0, 0, 0, MIA_DISABLED, MIA_DISABLED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh menu each time: a disabled item is never enabled again.
        const HWND hwndMenu = WinLoadMenu(HWND_OBJECT, NULLHANDLE, 1000);
        ASSERT_NE(hwndMenu, NULLHANDLE);
        pAppState->fHasAudio = c.fHasAudio;
        pAppState->usMicConnectors = c.cMic;
        pAppState->usLineInConnectors = c.cLineIn;
        pWindowData->fMicrophone = c.fMicrophone;
        pWindowData->fEqualizer = c.fEqualizer;
        DisplayInitMenu(NULLHANDLE, MPFROMHWND(hwndMenu));
        EXPECT_EQ(Attr(hwndMenu, 1025), c.usMicAttr) << "Microphone";
        EXPECT_EQ(Attr(hwndMenu, 1024), c.usLineAttr) << "Line In";
        EXPECT_EQ(Attr(hwndMenu, 1030), c.usEqualizerAttr) << "Equalizer";
        WinDestroyWindow(hwndMenu);
    }
}

}  // namespace
