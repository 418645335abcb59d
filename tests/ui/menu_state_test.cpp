// The popup menu's states as the display window sets them before the menu shows: the input items by the
// device's connectors, the input that records and the chosen input, the Equalizer item by the band display. Menu
// 1000 from the program's own resources, on the real window services (offscreen); the test defines the device's
// mciSendCommand itself, which answers only the question which input records.
#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/mci/mci.h"
#include "platform/win/win.h"
#include "tests/support/SharedBlocks.h"
#include "ui/display/DisplayInternal.h"

#include <gtest/gtest.h>

namespace {

// The device's answer when the menu asks which input records: g_ulInUse in the block, and g_ulQueryRc.
ULONG g_ulInUse = 0;
ULONG g_ulQueryRc = MCIERR_SUCCESS;

}  // namespace

ULONG mciSendCommand(USHORT /*usDeviceID*/, USHORT usMessage, ULONG ulFlags, PVOID pParam, USHORT /*usUserParm*/)
{
    if (usMessage != MCI_CONNECTOR || ulFlags != (MCI_WAIT | MCI_QUERYCURRENTSETTING)) {
        ADD_FAILURE() << "the menu asks the device nothing else: message " << usMessage << " flags " << ulFlags;
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    static_cast<MCI_CONNECTOR_PARMS*>(pParam)->ulReturn = g_ulInUse;
    return g_ulQueryRc;
}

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

// The marks show the input that records, whatever was stored: start-up leaves an unplugged port of the stored
// choice alone, and the person may switch in the system's mixer. When the device cannot tell or cannot be asked,
// the stored choice keeps its mark.
TEST(DisplayMenuStates, InputMarksFollowTheInputThatRecords)
{
    hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    const vtx::test::SharedBlocks blocks;
    constexpr ULONG mic = MCI_MICROPHONE_CONNECTOR;
    constexpr ULONG line = MCI_LINE_IN_CONNECTOR;
    struct Case {
        const char* name;
        BOOL fHasAudio;
        ULONG fMicrophone;
        USHORT cMic, cLineIn;
        ULONG ulInUse, ulRc;  // the device's answer
        USHORT usMicAttr, usLineAttr;
    } cases[] = {
        {"line in stored, the microphone records", TRUE, 0, 2, 1, mic, MCIERR_SUCCESS, MIA_CHECKED, 0},
        {"microphone stored, line in records", TRUE, 1, 2, 1, line, MCIERR_SUCCESS, 0, MIA_CHECKED},
        {"microphone stored and recording", TRUE, 1, 2, 1, mic, MCIERR_SUCCESS, MIA_CHECKED, 0},
        {"the device cannot tell", TRUE, 1, 2, 1, 0, MCIERR_SUCCESS, MIA_CHECKED, 0},
        {"the device is lost", TRUE, 0, 2, 1, mic, MCIERR_DEVICE_LOST, 0, MIA_CHECKED},
        {"USB microphone without ports: its one line input", TRUE, 1, 0, 1, line, MCIERR_SUCCESS, MIA_DISABLED,
         MIA_CHECKED},
        {"no audio: line in carries the mark", FALSE, 1, 2, 1, mic, MCIERR_SUCCESS, 0, MIA_CHECKED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND hwndMenu = WinLoadMenu(HWND_OBJECT, NULLHANDLE, 1000);
        ASSERT_NE(hwndMenu, NULLHANDLE);
        pAppState->fHasAudio = c.fHasAudio;
        pAppState->usMicConnectors = c.cMic;
        pAppState->usLineInConnectors = c.cLineIn;
        pWindowData->fMicrophone = c.fMicrophone;
        g_ulInUse = c.ulInUse;
        g_ulQueryRc = c.ulRc;
        DisplayInitMenu(NULLHANDLE, MPFROMHWND(hwndMenu));
        EXPECT_EQ(Attr(hwndMenu, 1025), c.usMicAttr) << "Microphone";
        EXPECT_EQ(Attr(hwndMenu, 1024), c.usLineAttr) << "Line In";
        WinDestroyWindow(hwndMenu);
    }
    g_ulInUse = 0;
    g_ulQueryRc = MCIERR_SUCCESS;
}

}  // namespace
