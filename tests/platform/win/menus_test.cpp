// Conformance of the keyboard, accelerator, menu and tracking services: WM_CHAR for keys as the host delivers
// them, the program's accelerator tables turning keys into commands, the popup menu's messages and states, the
// drag messages, and WinTrackRect's outline. Runs on the main thread (the window thread) with Qt's offscreen
// platform; the input comes through the layer's probes, as a user's would.
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "tests/support/MessageSequence.h"
#include "tests/support/WindowThread.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace {

using vtx::test::ExpectedMessage;
using vtx::test::MatchesSequence;
using vtx::test::Only;
using vtx::test::WindowHab;
using namespace vtx::test::seqflags;

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment and deletes it, so the pointer is kept just to give the call a place at namespace
// scope.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new vtx::test::WindowThread);

using Seen = vtx::test::SeenMessage;
// Messages that tell what the user did: the ones these tests look at.
vtx::test::MessageLog g_log{WM_CHAR,      WM_COMMAND,     WM_INITMENU,  WM_CONTEXTMENU,        WM_BUTTON1DOWN,
                            WM_BUTTON1UP, WM_BUTTON2DOWN, WM_BUTTON2UP, WM_BUTTON1MOTIONSTART, WM_BUTTON1MOTIONEND};

// Also called with its result dropped, where a test wants to forget the messages of its own set-up
// before it acts.
std::vector<Seen> TakeLog()
{
    return g_log.Take();
}

// What the client does with the pointer, as the program's display window does: a popup menu on WM_CONTEXTMENU,
// a tracked move of its frame on a drag.
HWND g_hwndMenu = NULLHANDLE;  // set: WM_CONTEXTMENU opens it at the pointer
HWND g_hwndDragFrame = NULLHANDLE;  // set: WM_BUTTON1MOTIONSTART tracks this frame, WM_BUTTON1MOTIONEND moves it
bool g_fMenuOpenAtInit = false;  // what WM_INITMENU found
// Shared by two messages: the motion start fills it and tracks with it, and the motion end moves
// the frame to the rectangle left in it. The test reads it afterwards as well.
TRACKINFO g_ti{};
BOOL g_fTracked = FALSE;

// An entry changes just the bits in mask and gives them the values they have in value. So {1030,
// MIA_CHECKED, MIA_CHECKED} checks an item, and a value of 0 would uncheck it.
struct MenuState {
    USHORT id;
    USHORT mask;
    USHORT value;
};
std::vector<MenuState> g_initMenuStates;  // what WM_INITMENU sets

// Acts only on what a test has armed: with g_hwndMenu and g_hwndDragFrame both NULLHANDLE, a
// context menu request or a drag is logged by ClientProc and has no further effect. Tests that arm
// one of them must reset it.
MRESULT OnPointerMessage(HWND hwnd, ULONG msg)
{
    switch (msg) {
    case WM_CONTEXTMENU:
        if (g_hwndMenu != NULLHANDLE) {
            POINTL ptl{};
            WinQueryPointerPos(HWND_DESKTOP, &ptl);
            WinPopupMenu(HWND_DESKTOP, hwnd, g_hwndMenu, ptl.x, ptl.y, 0,
                         PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_KEYBOARD);
        }
        break;
    case WM_INITMENU:
        // A timeout of 0 asks for the state at this moment. The states below are set in this
        // message because it comes before the menu shows, so the menu opens with them.
        g_fMenuOpenAtInit = vtx::win::WaitForPopupMenu(0, nullptr);
        for (const MenuState& st : g_initMenuStates) {
            // The TRUE beside the id extends the search into the submenus; without it 1030, which
            // lies under 1026, would not be found.
            WinSendMsg(g_hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(st.id, TRUE), MPFROM2SHORT(st.mask, st.value));
        }
        break;
    case WM_BUTTON1MOTIONSTART:
        if (g_hwndDragFrame != NULLHANDLE) {
            SWP swp{};
            WinQueryWindowPos(g_hwndDragFrame, &swp);
            g_ti = TRACKINFO{};
            g_ti.cxGrid = g_ti.cyGrid = 1;
            g_ti.cxKeyboard = g_ti.cyKeyboard = 8;
            g_ti.ptlMinTrackSize = POINTL{10, 10};
            g_ti.ptlMaxTrackSize = POINTL{1000, 1000};
            g_ti.fs = TF_MOVE;
            // A position and a size become edges, with y growing upwards: a frame at 100, 100 of
            // 300 by 200 gives left 100, bottom 100, right 400, top 300. The boundary set next is
            // the whole screen, which is what holds the outline on it.
            g_ti.rclTrack = RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
            WinSetRect(WindowHab(), &g_ti.rclBoundary, 0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
                       WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
            // Does not return until the drag has ended, so g_ti.rclTrack is final by the time
            // WM_BUTTON1MOTIONEND is handled.
            g_fTracked = WinTrackRect(HWND_DESKTOP, NULLHANDLE, &g_ti);
        }
        break;
    case WM_BUTTON1MOTIONEND:
        if (g_hwndDragFrame != NULLHANDLE) {
            const RECTL& r = g_ti.rclTrack;
            // With SWP_MOVE alone the width and height passed here are not applied; the frame
            // keeps its size whatever the outline's is.
            WinSetWindowPos(g_hwndDragFrame, HWND_TOP, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom,
                            SWP_MOVE);
        }
        break;
    default: break;
    }
    return nullptr;
}

// The client answers WM_CHAR itself (TRUE), as a window that takes keys does.
MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Logged before it is handled. Handling WM_CONTEXTMENU or a drag can bring further messages to
    // this procedure before it returns, and logging afterwards would put them in the wrong order.
    g_log.Add(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_CHAR: return MRFROMLONG(TRUE);
    case WM_CONTEXTMENU:
    case WM_INITMENU:
    case WM_BUTTON1MOTIONSTART:
    case WM_BUTTON1MOTIONEND: return OnPointerMessage(hwnd, msg);
    case WM_CLOSE: return nullptr;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// A child that leaves every key to the default procedure.
MRESULT ChildProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    g_log.Add(hwnd, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// FCF_ACCELTABLE makes the frame load the accelerator table that has the frame's own id, so these
// flags go together with 1000 for the display and 1001 for the panel. The tests that want plain
// characters use FCF_DLGBORDER without it.
constexpr ULONG flDisplayFrame = FCF_SIZEBORDER | FCF_TASKLIST | FCF_NOBYTEALIGN | FCF_ACCELTABLE;
constexpr ULONG flControlFrame = FCF_DLGBORDER | FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER | FCF_ACCELTABLE;
constexpr ULONG flSwpShow = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_RESTORE;

// A shown frame of the test's client class with the keyboard focus in its client.
struct TestFrame {
    HWND hwndFrame = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;

    // The messages that creating, showing and focusing cause are served and then dropped, so a
    // test starts with an empty log. The id also picks the frame's resources, such as its
    // accelerator table.
    TestFrame(ULONG flFrame, ULONG id, LONG x = 100, LONG y = 100, LONG cx = 300, LONG cy = 200)
    {
        WinRegisterClass(WindowHab(), "MENUTESTCLIENT", ClientProc, CS_SIZEREDRAW, 0);
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flFrame, "MENUTESTCLIENT", "", 0, NULLHANDLE, id, &hwndClient);
        WinSetWindowPos(hwndFrame, HWND_TOP, x, y, cx, cy, flSwpShow);
        WinSetFocus(HWND_DESKTOP, hwndClient);
        vtx::test::PumpMessages(WindowHab());
        TakeLog();
    }
    // The client is a child of the frame and goes with it, as do windows that a test created
    // inside the client.
    ~TestFrame()
    {
        WinDestroyWindow(hwndFrame);
    }
};

// A case gives either a virtual key or a character, and the other is 0. The expected values may
// still hold both: Esc is given as VK_ESC alone and must arrive with the character 0x1B too.
struct KeyCase {
    const char* pszName;
    USHORT vk;  // given
    USHORT ch;
    USHORT fsHeld;
    USHORT fsExpected;  // in the press's WM_CHAR, besides KC_SCANCODE
    USHORT chExpected;
    USHORT vkExpected;
};

TEST(WinChar, KeysReachTheFocusWindowAsCharMessagesOnPressAndRelease)
{
    TestFrame frame(FCF_DLGBORDER, 4000);  // no accelerator table
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), frame.hwndClient);
    const KeyCase aCases[] = {
        {"letter", 0, 'a', 0, KC_CHAR, 'a', 0},
        {"shifted letter", 0, 'A', KC_SHIFT, KC_CHAR | KC_SHIFT, 'A', 0},
        {"digit", 0, '5', 0, KC_CHAR, '5', 0},
        {"Ctrl with a letter gives the letter", 0, 'x', KC_CTRL, KC_CHAR | KC_CTRL, 'x', 0},
        {"Esc", VK_ESC, 0, 0, KC_CHAR | KC_VIRTUALKEY, 0x1B, VK_ESC},
        {"Enter", VK_NEWLINE, 0, 0, KC_CHAR | KC_VIRTUALKEY, 0x0D, VK_NEWLINE},
        {"keypad Enter", VK_ENTER, 0, 0, KC_CHAR | KC_VIRTUALKEY, 0x0D, VK_ENTER},
        {"Tab stays with the program", VK_TAB, 0, 0, KC_CHAR | KC_VIRTUALKEY, 0x09, VK_TAB},
        {"Backspace", VK_BACKSPACE, 0, 0, KC_CHAR | KC_VIRTUALKEY, 0x08, VK_BACKSPACE},
        {"F1", VK_F1, 0, 0, KC_VIRTUALKEY, 0, VK_F1},
        {"F8", VK_F8, 0, 0, KC_VIRTUALKEY, 0, VK_F8},
        {"Shift+F6", VK_F6, 0, KC_SHIFT, KC_VIRTUALKEY | KC_SHIFT, 0, VK_F6},
        {"left arrow", VK_LEFT, 0, 0, KC_VIRTUALKEY, 0, VK_LEFT},
        {"Alt+down arrow", VK_DOWN, 0, KC_ALT, KC_VIRTUALKEY | KC_ALT, 0, VK_DOWN},
    };
    for (const KeyCase& c : aCases) {
        ASSERT_TRUE(vtx::win::ProbeKey(c.vk, c.ch, c.fsHeld)) << c.pszName;
        vtx::test::PumpMessages(WindowHab(), 20);
        // The log also takes commands and pointer messages, so it is cut down to WM_CHAR before
        // the press and the release are counted.
        const auto chars = Only(TakeLog(), {WM_CHAR});
        ASSERT_EQ(chars.size(), 2u) << c.pszName << ": one press, one release";
        const Seen& down = chars[0];
        const Seen& up = chars[1];
        EXPECT_EQ(down.hwnd, frame.hwndClient) << c.pszName;
        // The flags are the low word of mp1 and the repeat count is the byte above it; mp2 holds
        // the character in its low word and the virtual key in its high word. For 'a' that makes
        // mp2 0x61 with nothing above it. KC_SCANCODE is masked out, so the test accepts a key
        // with or without a scan code.
        EXPECT_EQ(down.mp1 & 0xFFFF & ~KC_SCANCODE, c.fsExpected) << c.pszName;
        EXPECT_EQ((down.mp1 >> 16) & 0xFF, 1u) << c.pszName << ": repeat count";
        EXPECT_EQ(down.mp2 & 0xFFFF, c.chExpected) << c.pszName;
        EXPECT_EQ(down.mp2 >> 16, c.vkExpected) << c.pszName;
        // The release repeats the flags of the press and adds KC_KEYUP; its character and virtual
        // key must be the same as well.
        EXPECT_EQ(up.mp1 & 0xFFFF & ~KC_SCANCODE, c.fsExpected | KC_KEYUP) << c.pszName;
        EXPECT_EQ(up.mp2, down.mp2) << c.pszName;
    }
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), frame.hwndClient) << "Tab moved no focus by itself";
}

TEST(WinChar, AnUnhandledKeyGoesToTheOwnerWhoseAnswerItGets)
{
    TestFrame frame(FCF_DLGBORDER, 4001);
    WinRegisterClass(WindowHab(), "MENUTESTCHILD", ChildProc, 0, 0);
    // The client is both parent and owner. ChildProc logs a key and hands it to the default
    // procedure, which passes it on to the client, where ClientProc answers TRUE.
    HWND hwndChild = WinCreateWindow(frame.hwndClient, "MENUTESTCHILD", "", WS_VISIBLE, 10, 10, 50, 20,
                                     frame.hwndClient, HWND_TOP, 7, nullptr, nullptr);
    ASSERT_NE(hwndChild, NULLHANDLE);
    WinSetFocus(HWND_DESKTOP, hwndChild);
    vtx::test::PumpMessages(WindowHab());
    TakeLog();

    ASSERT_TRUE(vtx::win::ProbeKey(0, 'q', 0));
    vtx::test::PumpMessages(WindowHab(), 20);
    const auto chars = Only(TakeLog(), {WM_CHAR});
    ASSERT_EQ(chars.size(), 4u) << "press and release, each at the child and then at its owner";
    // The press goes all the way to the owner before the release begins, so the two windows
    // alternate.
    const HWND aExpected[] = {hwndChild, frame.hwndClient, hwndChild, frame.hwndClient};
    for (size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(chars[i].hwnd, aExpected[i]) << i;
        EXPECT_EQ(chars[i].mp2 & 0xFFFF, ULONG('q')) << i;
    }
    // The default procedure gives the owner's answer; a window without owner or parent gets FALSE.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndChild, WM_CHAR, MPFROMSH2CH(KC_CHAR, 1, 0), MPFROM2SHORT('q', 0))), TRUE);
    // The frame was created without an owner and stands on the desktop, so nobody is left to ask
    // and the answer is FALSE.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(frame.hwndFrame, WM_CHAR, MPFROMSH2CH(KC_CHAR, 1, 0), MPFROM2SHORT('q', 0))),
              FALSE);
    // The direct sends above were logged like real keys and are dropped here.
    TakeLog();
}

struct AccelCase {
    const char* pszName;
    USHORT vk;
    USHORT ch;
    USHORT fsHeld;
    ULONG cmd;  // 0: no command, the key comes as WM_CHAR
};

// Presses each key in the frame and checks that exactly its command, or else its WM_CHAR, reached the client.
void ExpectCommands(const TestFrame& frame, const std::vector<AccelCase>& cases)
{
    // An ASSERT that fails here leaves this helper but not the calling test, whose later steps
    // still run.
    for (const AccelCase& c : cases) {
        ASSERT_TRUE(vtx::win::ProbeKey(c.vk, c.ch, c.fsHeld)) << c.pszName;
        vtx::test::PumpMessages(WindowHab(), 20);
        const auto log = TakeLog();
        const auto commands = Only(log, {WM_COMMAND});
        // Releases are left out of the count: the claim is that the press was turned into a
        // command, and a release that still arrives does not contradict it.
        const auto presses = std::count_if(log.begin(), log.end(),
                                           [](const Seen& s) { return s.msg == WM_CHAR && (s.mp1 & KC_KEYUP) == 0; });
        if (c.cmd != 0) {
            // Exactly one command is accepted, at the client, with the id in the low word of mp1
            // and the accelerator as its source in the low word of mp2.
            ASSERT_TRUE(MatchesSequence(
                commands, {{WM_COMMAND, seqHwnd | seqMp1Low | seqMp2Low, c.cmd, CMDSRC_ACCELERATOR, frame.hwndClient}}))
                << c.pszName;
            EXPECT_EQ(presses, 0) << c.pszName << ": the press is the command, not a character";
        } else {
            EXPECT_TRUE(MatchesSequence(commands, {})) << c.pszName;
            EXPECT_GE(presses, 1) << c.pszName;
        }
    }
}

TEST(WinAccelerator, DisplayFrameKeysBecomeTheMenuCommands)
{
    TestFrame frame(flDisplayFrame, 1000);
    // The last five cases are about exact matching: an entry fires with precisely its own
    // modifiers, so Ctrl+Alt+l is not Ctrl+l. A capital letter needs Shift and still gives the
    // command of the small one. The ids do not follow the keys' order: F7 is 1031 and F8 is 1030.
    ExpectCommands(frame,
                   {
                       {"F1 About", VK_F1, 0, 0, 1002},
                       {"F3 Exit", VK_F3, 0, 0, 1003},
                       {"F5 Oscilloscope", VK_F5, 0, 0, 1027},
                       {"F6 Sine Generator", VK_F6, 0, 0, 1028},
                       {"F7 White Noise", VK_F7, 0, 0, 1031},
                       {"F8 Equalizer", VK_F8, 0, 0, 1030},
                       {"Ctrl+l Line In", 0, 'l', KC_CTRL, 1024},
                       {"Ctrl+L Line In", 0, 'L', KC_CTRL | KC_SHIFT, 1024},
                       {"Ctrl+m Microphone", 0, 'm', KC_CTRL, 1025},
                       {"Ctrl+M Microphone", 0, 'M', KC_CTRL | KC_SHIFT, 1025},
                       {"F2 has no entry", VK_F2, 0, 0, 0},
                       {"Shift+F1 is not F1", VK_F1, 0, KC_SHIFT, 0},
                       {"Ctrl+F5 is not F5", VK_F5, 0, KC_CTRL, 0},
                       {"l without Ctrl", 0, 'l', 0, 0},
                       {"Ctrl+Alt+l", 0, 'l', KC_CTRL | KC_ALT, 0},
                   });
}

TEST(WinAccelerator, PanelFrameKeysBecomeItsOwnCommandsWhicheverWindowHasTheFocus)
{
    TestFrame frame(flControlFrame, 1001);
    WinRegisterClass(WindowHab(), "MENUTESTCHILD", ChildProc, 0, 0);
    HWND hwndChild = WinCreateWindow(frame.hwndClient, "MENUTESTCHILD", "", WS_VISIBLE, 10, 10, 50, 20,
                                     frame.hwndClient, HWND_TOP, 7, nullptr, nullptr);
    // The same keys as in the display frame, but the table of frame 1001 gives them ids of its
    // own: F5 is 1051 here and 1027 there. A mix-up of the two tables would therefore show.
    const std::vector<AccelCase> cases = {
        {"F3", VK_F3, 0, 0, 1050},
        {"F5", VK_F5, 0, 0, 1051},
        {"F6", VK_F6, 0, 0, 1052},
        {"F7", VK_F7, 0, 0, 1054},
        {"F8", VK_F8, 0, 0, 1053},
        {"F1, the display's About", VK_F1, 0, 0, 1055},
        {"Ctrl+l, the display's line input", 0, 'l', KC_CTRL, 1056},
        {"Ctrl+L", 0, 'L', KC_CTRL | KC_SHIFT, 1056},
        {"Ctrl+m, the display's microphone", 0, 'm', KC_CTRL, 1057},
        {"Ctrl+M", 0, 'M', KC_CTRL | KC_SHIFT, 1057},
        {"Shift+F1 is not F1", VK_F1, 0, KC_SHIFT, 0},
        {"m without Ctrl", 0, 'm', 0, 0},
    };
    ExpectCommands(frame, cases);
    // With the focus in the child the command must still arrive at the frame's client, since
    // ExpectCommands compares the window: the frame's table is applied before the child could see
    // the key.
    WinSetFocus(HWND_DESKTOP, hwndChild);
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    ExpectCommands(frame, {{"F5 with the focus in a child", VK_F5, 0, 0, 1051}});
}

// A frame disabled under a box it owns takes no keys, even when it has the keyboard (a click on it can give it
// that): its commands would otherwise run, and F3 end the program, behind the open box.
TEST(WinAccelerator, AFrameDisabledByItsBoxTurnsNoKeyIntoACommand)
{
    TestFrame frame(flDisplayFrame, 1000);
    // WinMessageBox keeps the window thread until the box is closed, so the keys and the final
    // button press have to come from a second thread.
    std::thread answer([&] {
        vtx::win::MessageBoxSeen box;
        if (!vtx::win::WaitForMessageBox(10000, &box)) {
            return;
        }
        // Does what a click on the disabled frame could do. Without it the keys would go to the
        // box, and the test would pass without having tried the frame.
        WinSetActiveWindow(HWND_DESKTOP, frame.hwndFrame);
        // F3, F6 and then Ctrl+m are all in the table of frame 1000, as 1003, 1028 and 1025, so
        // each of them would give a command if the frame were not disabled.
        for (const USHORT vk : {VK_F3, VK_F6}) {
            vtx::win::ProbeKey(vk, 0, 0);
        }
        vtx::win::ProbeKey(0, 'm', KC_CTRL);
        vtx::win::PressMessageBoxButton(box.hwnd, MBID_OK);
    });
    const ULONG mbid = WinMessageBox(HWND_DESKTOP, frame.hwndFrame, "Open", "Fehlermeldung", 1006, MB_OK | MB_ERROR);
    answer.join();
    EXPECT_EQ(mbid, MBID_OK);
    vtx::test::PumpMessages(WindowHab(), 20);
    // The queue is pumped before this look at the log, so a command that was posted while the box
    // was open would have arrived by now.
    EXPECT_TRUE(MatchesSequence(Only(TakeLog(), {WM_COMMAND}), {})) << "no command while the box was open";

    // Enabled again with the box gone, the frame's keys are its commands once more.
    WinSetActiveWindow(HWND_DESKTOP, frame.hwndFrame);
    WinSetFocus(HWND_DESKTOP, frame.hwndClient);
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    // The counter-check: the same key does give its command now, so the silence before came from
    // the disabled frame and not from keys that went nowhere.
    ExpectCommands(frame, {{"F6 Sine Generator", VK_F6, 0, 0, 1028}});
}

// ---------------------------------------------------------------------------------------------------------
// The popup menu.

// The program's popup menu, item by item, as it shows: parent, label, mnemonic, key text.
struct ItemCase {
    USHORT id;
    USHORT idParent;
    const char* pszLabel;
    char chMnemonic;
    const char* pszKey;
    bool fSubmenu;
};
// The menu flattened in the order in which the probe reports it: a submenu item followed by its
// own items, with 0 as the parent of the top level. The trailing spaces are part of the labels and
// are compared too.
const ItemCase aMenu1000[] = {
    {1005, 0, "Options", 'O', "", true},
    {1002, 1005, "About ", 'A', "F1", false},
    {1003, 1005, "Exit ", 'E', "F3", false},
    {1026, 0, "Function", 'F', "", true},
    {1027, 1026, "Oscilloscope ", 'O', "F5", false},
    {1028, 1026, "Sine Generator ", 'S', "F6", false},
    {1031, 1026, "White Noise ", 'W', "F7", false},
    {1030, 1026, "Equalizer ", 'E', "F8", false},
    {1004, 0, "Input", 'I', "", true},
    {1024, 1004, "Line In ", 'L', "Ctrl-L", false},
    {1025, 1004, "Microphone ", 'M', "Ctrl-M", false},
};

// Frame, menu and states for one test. The frame is a member and so exists before the
// constructor's body loads the menu; the body then waits until the frame is active.
struct MenuFixture {
    TestFrame frame{flDisplayFrame, 1000};
    MenuFixture()
    {
        // Loaded under HWND_OBJECT, so it belongs to no frame and the destructor has to destroy it
        // itself.
        g_hwndMenu = WinLoadMenu(HWND_OBJECT, NULLHANDLE, 1000);
        g_initMenuStates.clear();
        // The host activates windows late; an activation change while a popup is up closes it, as it should.
        // So the frame is active before any popup opens, however busy the machine.
        for (int i = 0; i < 60 && WinQueryActiveWindow(HWND_DESKTOP) != frame.hwndFrame; ++i) {
            // The wait ends after 60 rounds even if the frame never becomes active, so a test then
            // fails in its own checks and does not hang here.
            vtx::test::PumpMessages(WindowHab(), 50);
        }
        vtx::test::PumpMessages(WindowHab(), 200);
    }
    // Clears the globals that ClientProc acts on. A handle left in g_hwndMenu would make the
    // button 2 case of the pointer test open a menu that no longer exists.
    ~MenuFixture()
    {
        WinDestroyWindow(g_hwndMenu);
        g_hwndMenu = NULLHANDLE;
        g_initMenuStates.clear();
    }
    // Button 2 at this pel of the client, as the user clicks it; the menu it opens is served meanwhile.
    POINTL ClickButton2(LONG x, LONG y) const
    {
        SWP swp{};
        WinQueryWindowPos(frame.hwndFrame, &swp);
        POINTL ptlBorder{};
        WinSendMsg(frame.hwndFrame, WM_QUERYBORDERSIZE, MPFROMP(&ptlBorder), nullptr);
        // Goes from the client's pels to the screen's: the frame's position, plus the width of its
        // border, plus the offset asked for. The sum is returned so that the caller can compare
        // the menu's place with it. Callers start their driving thread before this click, because
        // the menu opens in the course of it.
        const POINTL ptl{swp.x + ptlBorder.x + x, swp.y + ptlBorder.y + y};
        EXPECT_TRUE(vtx::win::ProbeMouse(vtx::win::ProbeMouseAction::Button2Down, ptl.x, ptl.y));
        EXPECT_TRUE(vtx::win::ProbeMouse(vtx::win::ProbeMouseAction::Button2Up, ptl.x, ptl.y));
        vtx::test::PumpMessages(WindowHab(), 50);
        return ptl;
    }
};

TEST(WinPopupMenu, OpensAtThePointerAfterInitMenuAndShowsTheProgramsItemsAndStates)
{
    MenuFixture fx;
    ASSERT_NE(g_hwndMenu, NULLHANDLE);
    g_initMenuStates = {
        {1030, MIA_CHECKED, MIA_CHECKED},
        {1024, MIA_CHECKED, MIA_CHECKED},
        {1025, MIA_DISABLED, MIA_DISABLED},
    };
    // Starts as true, so that finding false later also shows that WM_INITMENU was handled.
    g_fMenuOpenAtInit = true;
    // Waits for the menu on a second thread, because the window thread is busy serving it.
    // Choosing item 0 dismisses the menu. If no menu comes, seen is returned as it was created,
    // and the comparison of the handles below fails.
    auto opened = std::async(std::launch::async, [] {
        vtx::win::PopupMenuSeen seen;
        if (vtx::win::WaitForPopupMenu(10000, &seen)) {
            vtx::win::ChoosePopupMenuItem(seen.hwndMenu, 0);
        }
        return seen;
    });
    const POINTL ptl = fx.ClickButton2(40, 30);
    const vtx::win::PopupMenuSeen seen = opened.get();
    ASSERT_EQ(seen.hwndMenu, g_hwndMenu) << "no menu opened";

    const auto log = TakeLog();
    EXPECT_TRUE(MatchesSequence(log, {{WM_BUTTON2DOWN}, {WM_CONTEXTMENU}, {WM_INITMENU}, {WM_BUTTON2UP}}));
    EXPECT_FALSE(g_fMenuOpenAtInit) << "WM_INITMENU comes before the menu shows";
    const auto init = Only(log, {WM_INITMENU});
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].hwnd, fx.frame.hwndClient);
    EXPECT_EQ(init[0].mp2, g_hwndMenu) << "mp2 is the menu window";
    EXPECT_TRUE(Only(log, {WM_COMMAND}).empty()) << "a dismissed menu gives no command";

    EXPECT_EQ(seen.hwndOwner, fx.frame.hwndClient);
    EXPECT_EQ(seen.rcl.xLeft, ptl.x) << "the menu's top-left corner is at the pointer";
    // The upper edge of a rectangle is exclusive: a pointer at y = 130 lies in the row from 130 to
    // 131, so a menu whose top row is the pointer's has yTop 131.
    EXPECT_EQ(seen.rcl.yTop, ptl.y + 1);
    ASSERT_EQ(seen.items.size(), std::size(aMenu1000));
    for (size_t i = 0; i < std::size(aMenu1000); ++i) {
        const ItemCase& c = aMenu1000[i];
        const vtx::win::MenuItemSeen& item = seen.items[i];
        EXPECT_EQ(item.id, c.id) << i;
        EXPECT_EQ(item.idParent, c.idParent) << c.id;
        EXPECT_EQ(item.label, c.pszLabel) << c.id;
        EXPECT_EQ(item.chMnemonic, c.chMnemonic) << c.id;
        EXPECT_EQ(item.keyText, c.pszKey) << c.id << ": the text after the tab, shown right-aligned";
        EXPECT_EQ(item.fSubmenu, c.fSubmenu) << c.id;
        EXPECT_EQ(item.fChecked, c.id == 1030 || c.id == 1024) << c.id;
        EXPECT_EQ(item.fDisabled, c.id == 1025) << c.id;
    }
}

TEST(WinPopupMenu, ChoosingAnItemPostsItsCommandToTheOwner)
{
    MenuFixture fx;
    // One set of states for all the cases: 1025 is disabled for the case that must give nothing,
    // and 1030 is checked to show that a check mark does not keep an item from being chosen.
    g_initMenuStates = {{1025, MIA_DISABLED, MIA_DISABLED}, {1030, MIA_CHECKED, MIA_CHECKED}};
    const struct {
        const char* pszName;
        std::vector<USHORT> choices;  // in order; 0 dismisses
        ULONG cmd;  // 0: none
    } aCases[] = {
        {"an item of a submenu", {1027}, 1027},         {"About", {1002}, 1002}, {"a checked item", {1030}, 1030},
        {"a disabled item does nothing", {1025, 0}, 0}, {"dismissed", {0}, 0},
    };
    for (const auto& c : aCases) {
        auto driver = std::async(std::launch::async, [&c] {
            vtx::win::PopupMenuSeen seen;
            if (!vtx::win::WaitForPopupMenu(10000, &seen)) {
                return false;
            }
            // A disabled item leaves the menu open when it is chosen, so that case goes on with 0
            // to dismiss it; with 1025 alone the menu would stay up.
            for (USHORT id : c.choices) {
                vtx::win::ChoosePopupMenuItem(seen.hwndMenu, id);
            }
            return true;
        });
        fx.ClickButton2(20, 20);
        ASSERT_TRUE(driver.get()) << c.pszName;
        const auto commands = Only(TakeLog(), {WM_COMMAND});
        if (c.cmd == 0) {
            EXPECT_TRUE(MatchesSequence(commands, {})) << c.pszName;
            continue;
        }
        // The high word of mp2 is not compared here; the mnemonics test below compares the whole
        // of mp2 instead.
        ASSERT_TRUE(MatchesSequence(
            commands, {{WM_COMMAND, seqHwnd | seqMp1 | seqMp2Low, c.cmd, CMDSRC_MENU, fx.frame.hwndClient}}))
            << c.pszName;
    }
}

TEST(WinPopupMenu, MnemonicsChooseItemsFromTheKeyboard)
{
    MenuFixture fx;
    const struct {
        const char* pszName;
        std::vector<USHORT> keys;
        ULONG cmd;
    } aCases[] = {
        {"F then W: White Noise", {'f', 'w'}, 1031},
        {"I then M: Microphone", {'i', 'm'}, 1025},
        {"O then E: Exit", {'o', 'e'}, 1003},
        {"Esc twice closes without a command", {'o', VK_ESC, VK_ESC}, 0},
    };
    for (const auto& c : aCases) {
        auto driver = std::async(std::launch::async, [&c] {
            if (!vtx::win::WaitForPopupMenu(10000, nullptr)) {
                return false;
            }
            for (USHORT key : c.keys) {
                // The list mixes letters with VK_ESC, and each entry has to go into the right
                // argument of the probe. A letter is passed as a character, and VK_ESC as a
                // virtual key with the character 0.
                const bool fVk = key == VK_ESC;
                vtx::win::ProbeKey(fVk ? key : 0, fVk ? 0 : key, 0);
            }
            return true;
        });
        // The fixture has cleared the menu states, so Microphone is enabled here and its mnemonic
        // gives 1025. In the last case 'o' opens Options, the first Esc closes that submenu and
        // the second the menu itself.
        fx.ClickButton2(20, 20);
        ASSERT_TRUE(driver.get()) << c.pszName;
        vtx::test::PumpMessages(WindowHab(), 50);
        const auto commands = Only(TakeLog(), {WM_COMMAND});
        if (c.cmd == 0) {
            EXPECT_TRUE(MatchesSequence(commands, {})) << c.pszName;
            continue;
        }
        // Here mp2 must equal CMDSRC_MENU as a whole, so its high word, which tells of the
        // pointer, has to be 0.
        ASSERT_TRUE(MatchesSequence(commands, {{WM_COMMAND, seqMp1 | seqMp2, c.cmd, CMDSRC_MENU}}))
            << c.pszName << ": chosen without the pointer";
    }
}

TEST(WinPopupMenu, ConstrainedMenuStaysOnTheScreen)
{
    MenuFixture fx;
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // Bottom right, top right and bottom left, each just inside the edge. A menu hangs down to the
    // right of its point, so at y = 1 it has to be moved up and at cxScreen - 2 to the left.
    const POINTL aCorners[] = {{cxScreen - 2, 1}, {cxScreen - 2, cyScreen - 2}, {1, 1}};
    for (const POINTL& ptl : aCorners) {
        // What the host still has to do for the menu closed just before (its windows going, activation coming
        // back) is done first, as it is between two clicks of a user; otherwise it may close the next menu.
        vtx::test::PumpMessages(WindowHab(), 50);
        auto driver = std::async(std::launch::async, [] {
            vtx::win::PopupMenuSeen seen;
            if (vtx::win::WaitForPopupMenu(10000, &seen)) {
                vtx::win::ChoosePopupMenuItem(seen.hwndMenu, 0);
            }
            return seen;
        });
        // Opened directly and not by a click, because the points lie at the edges of the screen
        // and not in the client.
        EXPECT_TRUE(WinPopupMenu(HWND_DESKTOP, fx.frame.hwndClient, g_hwndMenu, ptl.x, ptl.y, 0,
                                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_KEYBOARD))
            << WinGetLastError(WindowHab());
        const vtx::win::PopupMenuSeen seen = driver.get();
        ASSERT_EQ(seen.hwndMenu, g_hwndMenu);
        EXPECT_GE(seen.rcl.xLeft, 0) << ptl.x << "," << ptl.y;
        EXPECT_GE(seen.rcl.yBottom, 0) << ptl.x << "," << ptl.y;
        EXPECT_LE(seen.rcl.xRight, cxScreen) << ptl.x << "," << ptl.y;
        EXPECT_LE(seen.rcl.yTop, cyScreen) << ptl.x << "," << ptl.y;
        // An empty rectangle would satisfy the four limits above, so the menu must also have a
        // width.
        EXPECT_GT(seen.rcl.xRight - seen.rcl.xLeft, 0);
    }
    TakeLog();
}

TEST(WinMenu, ItemAttributesAreSetAndQueriedThroughSubmenus)
{
    HWND hwndMenu = WinLoadMenu(HWND_OBJECT, NULLHANDLE, 1000);
    ASSERT_NE(hwndMenu, NULLHANDLE);
    // The high word of the first parameter says whether submenus are searched. The answer is TRUE
    // if the item was found, which is what fFound is compared with.
    const auto set = [hwndMenu](USHORT id, BOOL fSub, USHORT mask, USHORT value) {
        return LONGFROMMR(
            WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, USHORT(fSub)), MPFROM2SHORT(mask, value)));
    };
    const auto query = [hwndMenu](USHORT id, BOOL fSub, USHORT mask) {
        return LONGFROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, USHORT(fSub)), MPFROMSHORT(mask)));
    };
    // The cases build on one another, since they all change the same menu: "check keeps disabled"
    // needs the case before it, and the order must stay. In the second case the mask names
    // MIA_DISABLED and the value does not contain it, so that bit is cleared, while MIA_CHECKED
    // lies outside the mask and stays set.
    const struct {
        const char* pszName;
        USHORT id;
        BOOL fSubmenus;
        USHORT mask;
        USHORT value;
        ULONG fFound;
        ULONG attrAfter;  // MIA_CHECKED | MIA_DISABLED, searched through the submenus
    } aCases[] = {
        {"check an item of a submenu", 1030, TRUE, MIA_CHECKED, MIA_CHECKED, TRUE, MIA_CHECKED},
        {"value bits outside the mask are ignored", 1030, TRUE, MIA_DISABLED, MIA_CHECKED, TRUE, MIA_CHECKED},
        {"uncheck", 1030, TRUE, MIA_CHECKED, 0, TRUE, 0},
        {"disable", 1025, TRUE, MIA_DISABLED, MIA_DISABLED, TRUE, MIA_DISABLED},
        {"check keeps disabled", 1025, TRUE, MIA_CHECKED, MIA_CHECKED, TRUE, MIA_CHECKED | MIA_DISABLED},
        {"without the submenus only the top level is searched", 1024, FALSE, MIA_CHECKED, MIA_CHECKED, FALSE, 0},
        {"a submenu item itself at the top level", 1004, FALSE, MIA_DISABLED, MIA_DISABLED, TRUE, MIA_DISABLED},
        {"no such item", 999, TRUE, MIA_CHECKED, MIA_CHECKED, FALSE, 0},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(set(c.id, c.fSubmenus, c.mask, c.value), c.fFound) << c.pszName;
        // Searched through the submenus even if the setting was not. For 1024 this shows that the
        // failed call changed nothing: the attributes are still 0.
        EXPECT_EQ(query(c.id, TRUE, MIA_CHECKED | MIA_DISABLED), c.attrAfter) << c.pszName;
    }
    // At this point 1025 is both checked and disabled, so a query that ignored its mask would give
    // more than MIA_CHECKED.
    EXPECT_EQ(query(1025, TRUE, MIA_CHECKED), ULONG(MIA_CHECKED)) << "the query gives only the bits asked";
    EXPECT_EQ(query(1025, FALSE, MIA_CHECKED | MIA_DISABLED), 0u) << "not found without the submenus";
    EXPECT_TRUE(WinDestroyWindow(hwndMenu));
    EXPECT_EQ(WinLoadMenu(HWND_OBJECT, NULLHANDLE, 4711), NULLHANDLE);
    // The error value also carries a severity; ERRORIDERROR leaves the bare code to compare.
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(WindowHab())), PMERR_RESOURCE_NOT_FOUND);
}

// ---------------------------------------------------------------------------------------------------------
// Pointer messages and tracking.

TEST(WinPointer, ButtonsGiveTheirMessagesInOrder)
{
    // Neither a menu nor a drag frame is armed here, so ClientProc logs the messages and opens or
    // tracks nothing that could swallow the later ones.
    TestFrame frame(FCF_DLGBORDER, 4002);
    SWP swp{};
    WinQueryWindowPos(frame.hwndFrame, &swp);
    const LONG x0 = swp.x + 60;
    const LONG y0 = swp.y + 60;
    using A = vtx::win::ProbeMouseAction;
    struct Step {
        A action;
        LONG dx, dy;
    };
    // A travel of 2 by 1 pels stays a click, while 30 by 20 starts a drag. The second move of the
    // drag adds no message, as the start comes once, and the release is reported before the end of
    // the motion.
    const struct {
        const char* pszName;
        std::vector<Step> steps;
        std::vector<ULONG> msgs;
    } aCases[] = {
        {"click", {{A::Button1Down, 0, 0}, {A::Button1Up, 0, 0}}, {WM_BUTTON1DOWN, WM_BUTTON1UP}},
        {"a small wobble is no drag",
         {{A::Button1Down, 0, 0}, {A::Move, 2, 1}, {A::Button1Up, 2, 1}},
         {WM_BUTTON1DOWN, WM_BUTTON1UP}},
        {"drag",
         {{A::Button1Down, 0, 0}, {A::Move, 30, -20}, {A::Move, 40, -25}, {A::Button1Up, 40, -25}},
         {WM_BUTTON1DOWN, WM_BUTTON1MOTIONSTART, WM_BUTTON1UP, WM_BUTTON1MOTIONEND}},
        {"button 2 asks for the context menu",
         {{A::Button2Down, 0, 0}, {A::Button2Up, 0, 0}},
         {WM_BUTTON2DOWN, WM_CONTEXTMENU, WM_BUTTON2UP}},
    };
    for (const auto& c : aCases) {
        for (const Step& st : c.steps) {
            ASSERT_TRUE(vtx::win::ProbeMouse(st.action, x0 + st.dx, y0 + st.dy)) << c.pszName;
        }
        vtx::test::PumpMessages(WindowHab(), 30);
        const auto log = TakeLog();
        std::vector<ExpectedMessage> expected;
        for (const ULONG msg : c.msgs) {
            expected.push_back({msg, seqHwnd, 0, 0, frame.hwndClient});
        }
        EXPECT_TRUE(MatchesSequence(log, expected)) << c.pszName;
        // The drag starts where the button went down; the context menu comes with the pointer's place.
        for (const Seen& e : log) {
            if (e.msg == WM_BUTTON1MOTIONSTART || e.msg == WM_CONTEXTMENU) {
                // Compares the position with that of the button's press in the same log. In the
                // drag case this tells the starting point apart from the place 30 pels on, where
                // the movement was recognised.
                EXPECT_EQ(e.mp1, Only(log, {e.msg == WM_CONTEXTMENU ? WM_BUTTON2DOWN : WM_BUTTON1DOWN})[0].mp1)
                    << c.pszName;
            }
            if (e.msg == WM_CONTEXTMENU) {
                EXPECT_EQ(e.mp2 & 0xFFFF, 1u) << "from the pointer";
            }
        }
    }
}

TEST(WinTrackRect, DraggedOutlineStaysOnTheScreenAndTheFrameMovesKeepingItsSize)
{
    TestFrame frame(flDisplayFrame, 4003, 100, 100, 300, 200);
    // Arms ClientProc: from now on a drag in the client tracks this frame and then moves it.
    g_hwndDragFrame = frame.hwndFrame;
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    using A = vtx::win::ProbeMouseAction;
    // Start a drag in the client; the tracking starts once the client has the motion message, and the outline
    // follows the pointer's travel from where button 1 went down, the way to the motion message included.
    ASSERT_TRUE(vtx::win::ProbeMouse(A::Button1Down, 200, 200));
    ASSERT_TRUE(vtx::win::ProbeMouse(A::Move, 230, 200));
    struct Move {
        LONG x, y;  // pointer
        RECTL rcl;  // outline expected
    };
    // The outline is the start rectangle plus the pointer's travel from 200, 200, held on the
    // screen. At 280, 240 the travel is 80, 40 and the left bottom corner goes from 100, 100 to
    // 180, 140. At -1000 the left edge would be -1100 and stops at 0. The travel counts from the
    // press and not from the held outline, so 240, 190 gives 140, 90 again after the excursions.
    const std::vector<Move> moves = {
        {280, 240, {180, 140, 480, 340}},
        {-1000, 240, {0, 140, 300, 340}},
        {230 + 5000, -5000, {cxScreen - 300, 0, cxScreen, 200}},
        {200, 200 + 5000, {100, cyScreen - 200, 400, cyScreen}},
        {240, 190, {140, 90, 440, 290}},
    };
    // WinTrackRect holds the window thread from inside the pumping below, so the moves come from
    // this thread. It first waits for an outline, because moves made before that would not belong
    // to the tracking.
    auto driver = std::async(std::launch::async, [&moves] {
        std::vector<RECTL> outlines;
        if (!vtx::win::WaitForTrackOutline(10000, nullptr)) {
            return outlines;
        }
        for (const Move& m : moves) {
            vtx::win::ProbeMouse(A::Move, m.x, m.y);
            RECTL rcl{};
            // Reads the outline of the moment with a timeout of 0, which relies on the move having
            // taken effect when ProbeMouse returns.
            vtx::win::WaitForTrackOutline(0, &rcl);
            outlines.push_back(rcl);
        }
        vtx::win::ProbeMouse(A::Button1Up, moves.back().x, moves.back().y);
        return outlines;
    });
    vtx::test::PumpMessages(WindowHab(), 100);
    const std::vector<RECTL> outlines = driver.get();
    // Reset before the first assertion that can leave the test, so that no later test finds a
    // destroyed frame armed for dragging.
    g_hwndDragFrame = NULLHANDLE;
    ASSERT_EQ(outlines.size(), moves.size()) << "no tracking started";
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(outlines[i].xLeft, moves[i].rcl.xLeft) << i;
        EXPECT_EQ(outlines[i].yBottom, moves[i].rcl.yBottom) << i;
        EXPECT_EQ(outlines[i].xRight, moves[i].rcl.xRight) << i;
        EXPECT_EQ(outlines[i].yTop, moves[i].rcl.yTop) << i;
    }
    EXPECT_TRUE(g_fTracked);
    EXPECT_EQ(g_ti.rclTrack.xLeft, 140);
    EXPECT_EQ(g_ti.rclTrack.yBottom, 90);
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(frame.hwndFrame, &swp));
    // The frame was moved by the client on WM_BUTTON1MOTIONEND and not by the tracking, which just
    // leaves its last rectangle in g_ti.
    EXPECT_EQ(swp.x, 140);
    EXPECT_EQ(swp.y, 90);
    EXPECT_EQ(swp.cx, 300) << "the size is kept";
    EXPECT_EQ(swp.cy, 200);
    const auto msgs = TakeLog();
    EXPECT_EQ(Only(msgs, {WM_BUTTON1MOTIONEND}).size(), 1u) << "the release still reaches the window";
}

// Spells out runs of repeated keys: {VK_DOWN, 2}, {VK_RIGHT, 30}, {VK_NEWLINE, 1} becomes 33
// entries in that order.
std::vector<USHORT> Keys(std::initializer_list<std::pair<USHORT, int>> runs)
{
    std::vector<USHORT> keys;
    for (const auto& [vk, count] : runs) {
        keys.insert(keys.end(), static_cast<size_t>(count), vk);
    }
    return keys;
}

TEST(WinTrackRect, KeysStepTheOutlineEnterAcceptsEscCancels)
{
    TestFrame frame(FCF_DLGBORDER, 4004);  // holds the keyboard focus
    // A key moves the outline by 8 pels and the boundary holds it. Right and up twice take 10, 10
    // to 18, 26. Left three times goes from 10 to 2 and then stays at 0, and one step right from
    // there is 8. Thirty steps right would reach 250 but stop at 200, since the outline is 100
    // wide and the boundary ends at 300. Esc gives back 10, 10.
    const struct {
        const char* pszName;
        std::vector<USHORT> keys;  // the last one ends the tracking
        BOOL fResult;
        RECTL rclResult;
    } aCases[] = {
        {"right, up twice, Enter", {VK_RIGHT, VK_UP, VK_UP, VK_NEWLINE}, TRUE, {18, 26, 118, 76}},
        {"left past the edge stops there", {VK_LEFT, VK_LEFT, VK_LEFT, VK_ENTER}, TRUE, {0, 10, 100, 60}},
        {"back from the edge", {VK_LEFT, VK_LEFT, VK_RIGHT, VK_NEWLINE}, TRUE, {8, 10, 108, 60}},
        {"down and right into the corner",
         Keys({{VK_DOWN, 2}, {VK_RIGHT, 30}, {VK_NEWLINE, 1}}),
         TRUE,
         {200, 0, 300, 50}},
        {"Esc cancels", {VK_RIGHT, VK_UP, VK_ESC}, FALSE, {10, 10, 110, 60}},
    };
    for (const auto& c : aCases) {
        TRACKINFO ti{};
        ti.cxKeyboard = 8;
        ti.cyKeyboard = 8;
        ti.cxGrid = ti.cyGrid = 1;
        ti.fs = TF_MOVE;
        ti.rclTrack = RECTL{10, 10, 110, 60};
        ti.rclBoundary = RECTL{0, 0, 300, 250};
        // Started before WinTrackRect, which blocks this thread until the last key of the case has
        // ended the tracking.
        auto driver = std::async(std::launch::async, [&c] {
            std::vector<RECTL> outlines;
            if (!vtx::win::WaitForTrackOutline(10000, nullptr)) {
                return outlines;
            }
            for (USHORT vk : c.keys) {
                vtx::win::ProbeKey(vk, 0, 0);
                RECTL rcl{};
                // The last key ends the tracking, after which there may be no outline to read.
                // That is why a missing one is skipped here and the number of outlines is not
                // checked.
                if (vtx::win::WaitForTrackOutline(0, &rcl)) {
                    outlines.push_back(rcl);
                }
            }
            return outlines;
        });
        const BOOL fResult = WinTrackRect(HWND_DESKTOP, NULLHANDLE, &ti);
        const std::vector<RECTL> outlines = driver.get();
        EXPECT_EQ(fResult, c.fResult) << c.pszName;
        EXPECT_EQ(ti.rclTrack.xLeft, c.rclResult.xLeft) << c.pszName;
        EXPECT_EQ(ti.rclTrack.yBottom, c.rclResult.yBottom) << c.pszName;
        EXPECT_EQ(ti.rclTrack.xRight - ti.rclTrack.xLeft, 100) << c.pszName;
        EXPECT_EQ(ti.rclTrack.yTop - ti.rclTrack.yBottom, 50) << c.pszName;
        // Looks at the outlines on the way and not just at the result, so an overshoot that was
        // corrected by the end would still be found.
        for (const RECTL& rcl : outlines) {
            EXPECT_TRUE(rcl.xLeft >= 0 && rcl.yBottom >= 0 && rcl.xRight <= 300 && rcl.yTop <= 250)
                << c.pszName << ": the outline left the boundary";
        }
        vtx::test::PumpMessages(WindowHab(), 20);
        // The frame has the keyboard focus, so a key that the tracking let through would have
        // arrived as WM_CHAR during the pumping just before.
        EXPECT_TRUE(Only(TakeLog(), {WM_CHAR}).empty()) << c.pszName << ": the tracking keeps its keys";
    }
}

}  // namespace
