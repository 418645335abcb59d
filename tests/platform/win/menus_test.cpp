// Conformance of the keyboard, accelerator, menu and tracking services: WM_CHAR for keys as the host delivers
// them, the program's accelerator tables turning keys into commands, the popup menu's messages and states, the
// drag messages, and WinTrackRect's outline. Runs on the main thread (the window thread) with Qt's offscreen
// platform; the input comes through the layer's probes, as a user's would.
#include "platform/win/probe.h"
#include "platform/win/win.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <vector>

namespace {

HAB g_hab;

class WindowThreadEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_hab = WinInitialize(0);
        ASSERT_NE(g_hab, NULLHANDLE);
        ASSERT_NE(WinCreateMsgQueue(g_hab, 0), NULLHANDLE);
    }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new WindowThreadEnvironment);

struct Seen {
    HWND hwnd;
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
};

std::mutex g_logLock;
std::vector<Seen> g_log;

std::vector<Seen> TakeLog()
{
    std::lock_guard guard(g_logLock);
    std::vector<Seen> log;
    log.swap(g_log);
    return log;
}

std::vector<Seen> Only(const std::vector<Seen>& log, ULONG msg)
{
    std::vector<Seen> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out), [msg](const Seen& s) { return s.msg == msg; });
    return out;
}

// Messages that tell what the user did: the ones these tests look at.
bool Interesting(ULONG msg)
{
    switch (msg) {
    case WM_CHAR:
    case WM_COMMAND:
    case WM_INITMENU:
    case WM_CONTEXTMENU:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON1MOTIONSTART:
    case WM_BUTTON1MOTIONEND:
        return true;
    default:
        return false;
    }
}

// The client answers WM_CHAR itself (TRUE), as a window that takes keys does.
MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (Interesting(msg)) {
        std::lock_guard guard(g_logLock);
        g_log.push_back(Seen{hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
    }
    switch (msg) {
    case WM_CHAR:
        return MRFROMLONG(TRUE);
    case WM_CLOSE:
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// A child that leaves every key to the default procedure.
MRESULT ChildProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (Interesting(msg)) {
        std::lock_guard guard(g_logLock);
        g_log.push_back(Seen{hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

constexpr ULONG flDisplayFrame = FCF_SIZEBORDER | FCF_TASKLIST | FCF_NOBYTEALIGN | FCF_ACCELTABLE;
constexpr ULONG flControlFrame = FCF_DLGBORDER | FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER | FCF_ACCELTABLE;
constexpr ULONG flSwpShow = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_RESTORE;

// A shown frame of the test's client class with the keyboard focus in its client.
struct TestFrame {
    HWND hwndFrame = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;

    TestFrame(ULONG flFrame, ULONG id, LONG x = 100, LONG y = 100, LONG cx = 300, LONG cy = 200)
    {
        WinRegisterClass(g_hab, "MENUTESTCLIENT", ClientProc, CS_SIZEREDRAW, 0);
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flFrame, "MENUTESTCLIENT", "", 0, NULLHANDLE, id, &hwndClient);
        WinSetWindowPos(hwndFrame, HWND_TOP, x, y, cx, cy, flSwpShow);
        WinSetFocus(HWND_DESKTOP, hwndClient);
        vtx::test::PumpMessages(g_hab);
        TakeLog();
    }
    ~TestFrame() { WinDestroyWindow(hwndFrame); }
};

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
        vtx::test::PumpMessages(g_hab, 20);
        const auto chars = Only(TakeLog(), WM_CHAR);
        ASSERT_EQ(chars.size(), 2u) << c.pszName << ": one press, one release";
        const Seen& down = chars[0];
        const Seen& up = chars[1];
        EXPECT_EQ(down.hwnd, frame.hwndClient) << c.pszName;
        EXPECT_EQ(down.mp1 & 0xFFFF & ~KC_SCANCODE, c.fsExpected) << c.pszName;
        EXPECT_EQ((down.mp1 >> 16) & 0xFF, 1u) << c.pszName << ": repeat count";
        EXPECT_EQ(down.mp2 & 0xFFFF, c.chExpected) << c.pszName;
        EXPECT_EQ(down.mp2 >> 16, c.vkExpected) << c.pszName;
        EXPECT_EQ(up.mp1 & 0xFFFF & ~KC_SCANCODE, c.fsExpected | KC_KEYUP) << c.pszName;
        EXPECT_EQ(up.mp2, down.mp2) << c.pszName;
    }
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), frame.hwndClient) << "Tab moved no focus by itself";
}

TEST(WinChar, AnUnhandledKeyGoesToTheOwnerWhoseAnswerItGets)
{
    TestFrame frame(FCF_DLGBORDER, 4001);
    WinRegisterClass(g_hab, "MENUTESTCHILD", ChildProc, 0, 0);
    HWND hwndChild = WinCreateWindow(frame.hwndClient, "MENUTESTCHILD", "", WS_VISIBLE, 10, 10, 50, 20,
                                     frame.hwndClient, HWND_TOP, 7, nullptr, nullptr);
    ASSERT_NE(hwndChild, NULLHANDLE);
    WinSetFocus(HWND_DESKTOP, hwndChild);
    vtx::test::PumpMessages(g_hab);
    TakeLog();

    ASSERT_TRUE(vtx::win::ProbeKey(0, 'q', 0));
    vtx::test::PumpMessages(g_hab, 20);
    const auto chars = Only(TakeLog(), WM_CHAR);
    ASSERT_EQ(chars.size(), 4u) << "press and release, each at the child and then at its owner";
    const HWND aExpected[] = {hwndChild, frame.hwndClient, hwndChild, frame.hwndClient};
    for (size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(chars[i].hwnd, aExpected[i]) << i;
        EXPECT_EQ(chars[i].mp2 & 0xFFFF, ULONG('q')) << i;
    }
    // The default procedure gives the owner's answer; a window without owner or parent gets FALSE.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndChild, WM_CHAR, MPFROMSH2CH(KC_CHAR, 1, 0), MPFROM2SHORT('q', 0))), TRUE);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(frame.hwndFrame, WM_CHAR, MPFROMSH2CH(KC_CHAR, 1, 0), MPFROM2SHORT('q', 0))), FALSE);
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
    for (const AccelCase& c : cases) {
        ASSERT_TRUE(vtx::win::ProbeKey(c.vk, c.ch, c.fsHeld)) << c.pszName;
        vtx::test::PumpMessages(g_hab, 20);
        const auto log = TakeLog();
        const auto commands = Only(log, WM_COMMAND);
        const auto presses = std::count_if(log.begin(), log.end(), [](const Seen& s) {
            return s.msg == WM_CHAR && (s.mp1 & KC_KEYUP) == 0;
        });
        if (c.cmd != 0) {
            ASSERT_EQ(commands.size(), 1u) << c.pszName;
            EXPECT_EQ(commands[0].hwnd, frame.hwndClient) << c.pszName;
            EXPECT_EQ(commands[0].mp1 & 0xFFFF, c.cmd) << c.pszName;
            EXPECT_EQ(commands[0].mp2 & 0xFFFF, CMDSRC_ACCELERATOR) << c.pszName;
            EXPECT_EQ(presses, 0) << c.pszName << ": the press is the command, not a character";
        } else {
            EXPECT_TRUE(commands.empty()) << c.pszName;
            EXPECT_GE(presses, 1) << c.pszName;
        }
    }
}

TEST(WinAccelerator, DisplayFrameKeysBecomeTheMenuCommands)
{
    TestFrame frame(flDisplayFrame, 1000);
    ExpectCommands(frame, {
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
    WinRegisterClass(g_hab, "MENUTESTCHILD", ChildProc, 0, 0);
    HWND hwndChild = WinCreateWindow(frame.hwndClient, "MENUTESTCHILD", "", WS_VISIBLE, 10, 10, 50, 20,
                                     frame.hwndClient, HWND_TOP, 7, nullptr, nullptr);
    const std::vector<AccelCase> cases = {
        {"F3", VK_F3, 0, 0, 1050},
        {"F5", VK_F5, 0, 0, 1051},
        {"F6", VK_F6, 0, 0, 1052},
        {"F7", VK_F7, 0, 0, 1054},
        {"F8", VK_F8, 0, 0, 1053},
        {"F1 is only the display's", VK_F1, 0, 0, 0},
        {"Ctrl+l is only the display's", 0, 'l', KC_CTRL, 0},
    };
    ExpectCommands(frame, cases);
    WinSetFocus(HWND_DESKTOP, hwndChild);
    vtx::test::PumpMessages(g_hab);
    TakeLog();
    ExpectCommands(frame, {{"F5 with the focus in a child", VK_F5, 0, 0, 1051}});
}

}  // namespace
