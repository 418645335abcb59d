// Conformance of the controls: the slider's notifications, refusals, drag, scale and keys; the entry field's limit
// and EN_CHANGE; the graphic button's click, keys, animation and bitmap arrays; push-button clicks; the keyboard's
// way round a window's controls and the focus mark it leaves. Runs on the main thread
// (the window thread) with Qt's offscreen platform; input comes through the layer's probes, as a user's would.
#include "platform/win/probe/probe.h"
#include "platform/win/resources.h"
#include "platform/win/win.h"
#include "tests/support/MessageSequence.h"
#include "tests/support/Scratch.h"
#include "tests/support/WindowThread.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using vtx::test::MatchesSequence;
using vtx::test::Only;
using vtx::test::WindowHab;
using namespace vtx::test::seqflags;

// Empty until the environment's SetUp has run. WriteBmp builds its paths from it, so no bitmap may
// be written during static initialisation.
std::string g_dir;  // this process's own folder for test bitmaps

// GoogleTest runs an environment's SetUp once, before the first test, so the folder is known by
// the time a test writes a bitmap.
class ControlsEnvironment : public vtx::test::WindowThread {
public:
    void SetUp() override
    {
        // The base class is set up first, and the rest builds on it; an override that left this
        // call out would run the tests without the window thread's own preparation.
        WindowThread::SetUp();
        g_dir = vtx::test::ScratchFolder();  // the test program's own, removed at its end
    }
};
// The initialiser registers the environment before main starts. GoogleTest takes ownership of the
// object and deletes it itself, so it must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ControlsEnvironment);

using Seen = vtx::test::SeenMessage;
// Shared by all the tests: OwnerProc adds to it while messages are pumped, and the tests empty it
// through TakeLog. What one test leaves behind is seen by the next one that reads before clearing.
vtx::test::MessageLog g_log;

std::vector<Seen> TakeLog()
{
    // Taking also empties the log. Tests use this both to drop the notifications of their
    // preparation and to split one action's messages from the next one's.
    return g_log.Take();
}

// The owner of the controls: records what they tell it. Tab and Shift+Tab, which the controls pass on, go round
// them as the program's control panel has them go.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // In WM_CHAR the flags are the low half of mp1 and the virtual key is the high half of mp2.
    // The value is computed for every message but means a key only once msg is known to be
    // WM_CHAR.
    const USHORT usvk = SHORT2FROMMP(mp2);
    if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & (KC_VIRTUALKEY | KC_KEYUP)) == KC_VIRTUALKEY &&
        (usvk == VK_TAB || usvk == VK_BACKTAB)) {
        // Shift+Tab may arrive as VK_BACKTAB or as VK_TAB with the shift flag; both go backwards.
        // The test above lets key presses through and not releases, as otherwise one stroke would
        // move the focus twice.
        const bool fBack = usvk == VK_BACKTAB || (SHORT1FROMMP(mp1) & KC_SHIFT) != 0;
        // The step starts from whatever has the focus now. When that is the client itself, the
        // enumeration begins at the first or last tab item.
        WinSetFocus(HWND_DESKTOP,
                    WinEnumDlgItem(hwnd, WinQueryFocus(HWND_DESKTOP), fBack ? EDI_PREVTABITEM : EDI_NEXTTABITEM));
        // TRUE marks the key as handled.
        return MRFROMLONG(TRUE);
    }
    if (msg == WM_CONTROL || msg == WM_COMMAND) {
        // Both kinds of message are kept with their parameters unchanged, so tests can compare mp1
        // and mp2 exactly.
        g_log.Add(hwnd, msg, mp1, mp2);
        return nullptr;
    }
    if (msg == WM_CLOSE) {
        // Swallowed, because Presentation Manager's default answer to WM_CLOSE is to post WM_QUIT,
        // which would end message handling in the middle of a run.
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

constexpr ULONG flControlFrame = FCF_DLGBORDER | FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER;
// SWP_SHOW is needed because the frame is created with style 0, that is, not visible.
constexpr ULONG flSwpShow = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_RESTORE;

// A shown frame whose client owns the controls the test puts in it.
struct Panel {
    // The one window the panel destroys itself; the client and the controls are its descendants.
    HWND hwndFrame = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;

    Panel()
    {
        // Done for each panel, so the class is there whichever test runs first.
        WinRegisterClass(WindowHab(), "CTLTESTCLIENT", OwnerProc, CS_SIZEREDRAW, 0);
        ULONG fl = flControlFrame;
        // Also fills hwndClient, the window whose procedure is OwnerProc.
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "CTLTESTCLIENT", "", 0, NULLHANDLE, 1001, &hwndClient);
        WinSetWindowPos(hwndFrame, HWND_TOP, 50, 50, 400, 380, flSwpShow);
        // Lets the messages of creating, sizing and showing run out before the test puts its
        // controls in.
        vtx::test::PumpMessages(WindowHab());
    }
    ~Panel()
    {
        // Destroying a frame destroys its child windows too, so tests need not destroy the
        // controls they create. Their handles are dead once the panel goes out of scope.
        WinDestroyWindow(hwndFrame);
    }

    // Creates a visible control with the client as both parent and owner. Being the owner is what
    // brings the control's WM_CONTROL and WM_COMMAND to OwnerProc and so into the log.
    HWND Create(PCSZ pszClass, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy, ULONG id, PVOID pCtlData = nullptr,
                PCSZ pszText = "")
    {
        return WinCreateWindow(hwndClient, pszClass, pszText, flStyle | WS_VISIBLE, x, y, cx, cy, hwndClient, HWND_TOP,
                               id, pCtlData, nullptr);
    }

    // A point of a control in screen pels.
    POINTL Screen(HWND hwnd, LONG x, LONG y) const
    {
        // Each window's position is relative to its parent, so adding up the three levels gives
        // the desktop position. Point (3, 3) of a control at (30, 185) becomes (33, 188) in the
        // client, to which the client's and the frame's own positions are added. This holds for
        // direct children of the client.
        POINTL ptl{x, y};
        for (HWND h : {hwnd, hwndClient, hwndFrame}) {
            SWP swp{};
            WinQueryWindowPos(h, &swp);
            ptl.x += swp.x;
            ptl.y += swp.y;
        }
        return ptl;
    }

    // One step of a mouse action: translate the point, inject it, then let the window thread
    // handle it. Pumping after each step keeps a move from being judged before the press that
    // precedes it.
    void Mouse(vtx::win::ProbeMouseAction action, HWND hwnd, LONG x, LONG y) const
    {
        const POINTL ptl = Screen(hwnd, x, y);
        // A failed ASSERT leaves this helper, not the test that called it; the test is still
        // marked as failed and runs on.
        ASSERT_TRUE(vtx::win::ProbeMouse(action, ptl.x, ptl.y));
        vtx::test::PumpMessages(WindowHab(), 20);
    }
};

ULONG Pel(HWND hwnd, LONG x, LONG y)
{
    // Colours here are 0xRRGGBB, so this start value equals none of them. If the read stores
    // nothing, a comparison with an expected colour fails instead of passing by chance.
    ULONG rgb = 0xFFFFFFFF;
    vtx::win::ReadSurfacePel(hwnd, x, y, &rgb);
    return rgb;
}

// ---------------------------------------------------------------------------------------------------------
// Slider.

SLDCDATA ScaleOf101()
{
    // 101 increments are numbered 0 to 100, so 100 is the highest position and 101 is already
    // refused. The zero spacing leaves it to the slider to spread them along its shaft.
    return SLDCDATA{sizeof(SLDCDATA), 101, 0, 0, 0};
}

// Sends the position as an increment and hands back the slider's answer, TRUE when taken and FALSE
// when refused. A negative position travels as a large unsigned number: -1 becomes 0xFFFFFFFF,
// which lies beyond any scale.
MRESULT SetArm(HWND hwnd, LONG lPos)
{
    return WinSendMsg(hwnd, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
                      MPFROMLONG(static_cast<ULONG>(lPos)));
}

ULONG QueryArm(HWND hwnd)
{
    return LONGFROMMR(
        WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), nullptr));
}

TEST(WinSlider, SetPositionNotifiesOnlyWhenTheArmMoves)
{
    Panel panel;
    SLDCDATA sld = ScaleOf101();
    const HWND hwnd = panel.Create(WC_SLIDER, SLS_HORIZONTAL | SLS_BOTTOM | SLS_BUTTONSLEFT | SLS_RIBBONSTRIP, 15, 53,
                                   162, 32, 1035, &sld);
    ASSERT_NE(hwnd, NULLHANDLE);
    vtx::test::PumpMessages(WindowHab());
    // Drops whatever creation may have told the owner, so that the first case counts only its own
    // notification.
    TakeLog();
    // The cases are a chain, each starting from the arm position the one before left. "The same
    // position again" is silent only because 50 was set just before, and the refusals must leave
    // 50 standing.
    const struct {
        const char* pszName;
        LONG lPos;
        bool fWorker;  // set from another thread, as the sweep does
        BOOL fResult;
        bool fNotified;
        ULONG ulArm;  // afterwards
    } aCases[] = {
        {"a new position", 50, false, TRUE, true, 50},
        {"the same position again", 50, false, TRUE, false, 50},
        {"beyond the scale", 201, false, FALSE, false, 50},
        {"just beyond the scale", 101, false, FALSE, false, 50},
        {"below the scale", -1, false, FALSE, false, 50},
        {"home", 0, false, TRUE, true, 0},
        {"the top, from a worker thread", 100, true, TRUE, true, 100},
        {"beyond the scale, from a worker thread", 201, true, FALSE, false, 100},
    };
    for (const auto& c : aCases) {
        // Atomic because the worker thread may write it while this thread runs.
        std::atomic<BOOL> fResult{FALSE};
        if (c.fWorker) {
            std::atomic<bool> fDone{false};
            std::thread worker([&] {
                // A thread needs its own anchor block and message queue before it may send window
                // messages.
                HAB hab = WinInitialize(0);
                HMQ hmq = WinCreateMsgQueue(hab, 0);
                fResult = LONGFROMMR(SetArm(hwnd, c.lPos));
                WinDestroyMsgQueue(hmq);
                WinTerminate(hab);
                fDone = true;
            });
            // The slider belongs to this thread, so the worker's send is answered only while
            // messages are pumped here. Joining straight away would leave both threads waiting for
            // each other.
            while (!fDone) {
                vtx::test::PumpMessages(WindowHab(), 5);
            }
            worker.join();
        } else {
            fResult = LONGFROMMR(SetArm(hwnd, c.lPos));
        }
        // Taken after the send has returned and without pumping again, so the owner must have been
        // told by then.
        const auto notes = Only(TakeLog(), {WM_CONTROL});
        EXPECT_EQ(fResult.load(), c.fResult) << c.pszName;
        // An assertion that ends the test, since the lines below index notes[0].
        ASSERT_EQ(notes.size(), c.fNotified ? 1u : 0u) << c.pszName;
        if (c.fNotified) {
            EXPECT_EQ(notes[0].hwnd, panel.hwndClient) << c.pszName;
            // WM_CONTROL carries the control's id in the low half of mp1 and the notification code
            // in the high half; mp2 is the new position.
            EXPECT_EQ(notes[0].mp1, 1035u | (ULONG(SLN_CHANGE) << 16)) << c.pszName;
            EXPECT_EQ(notes[0].mp2, c.ulArm) << c.pszName;
            // Matters for the worker cases: the change is asked for on another thread, but the
            // owner's procedure must run on the thread that owns the window.
            EXPECT_EQ(notes[0].thread, std::this_thread::get_id()) << c.pszName << ": told on the window thread";
        }
        // Checked for refused positions as well: a refusal must leave the arm where it was.
        EXPECT_EQ(QueryArm(hwnd), c.ulArm) << c.pszName;
    }
}

TEST(WinSlider, DragTracksWhileMovingAndChangesWhenItRests)
{
    Panel panel;
    SLDCDATA sld = ScaleOf101();
    const HWND hwnd = panel.Create(WC_SLIDER, SLS_VERTICAL | SLS_LEFT | SLS_BUTTONSBOTTOM | SLS_RIBBONSTRIP, 30, 185,
                                   55, 140, 1009, &sld);
    // Makes the arm 10 pels long, along the shaft, and 15 broad, across it. The pointer positions
    // below are worked out from these two numbers.
    WinSendMsg(hwnd, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMDIMENSIONS, 0), MPFROM2SHORT(10, 15));
    SetArm(hwnd, 10);
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    // Where increment i lies: where the slider says its arm stands when set there.
    const ULONG shaftPos = LONGFROMMR(
        WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SHAFTPOSITION, 0), nullptr));
    // Halfway across the arm's breadth: 15 / 2 gives 7.
    const LONG x = 15 / 2;
    // Finds the height of an increment by moving the arm there and asking how far it stands from
    // home, in the low half of the answer. Added to the shaft's bottom and half the arm's length
    // this is the arm's middle: a shaft at 20 and an offset of 30 give 20 + 5 + 30 = 55. Calling
    // it moves the arm and causes notifications.
    auto yOf = [&](LONG i) {
        SetArm(hwnd, i);
        const ULONG range = LONGFROMMR(
            WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE), nullptr));
        return static_cast<LONG>(shaftPos >> 16) + 10 / 2 + static_cast<LONG>(range & 0xFFFF);
    };
    const LONG y30 = yOf(30);
    const LONG y60 = yOf(60);
    const LONG y40 = yOf(40);
    // Measured last on purpose: yOf leaves the arm at the increment it measured, and the press
    // must land on the arm at 10 for the drag to begin.
    const LONG y10 = yOf(10);  // where the drag starts
    ASSERT_LT(y30, y60) << "home is at the bottom";
    // The measuring moved the arm four times; those changes are not part of the drag.
    TakeLog();

    using vtx::win::ProbeMouseAction;
    panel.Mouse(ProbeMouseAction::Button1Down, hwnd, x, y10);
    panel.Mouse(ProbeMouseAction::Move, hwnd, x, y30);
    panel.Mouse(ProbeMouseAction::Move, hwnd, x, y60);
    // Taken while the button is still down, which separates what is told during the drag from what
    // is told on letting go.
    const auto whileMoving = Only(TakeLog(), {WM_CONTROL});
    panel.Mouse(ProbeMouseAction::Button1Up, hwnd, x, y60);
    const auto atRest = Only(TakeLog(), {WM_CONTROL});

    const ULONG ulTrack = 1009u | (ULONG(SLN_SLIDERTRACK) << 16);
    // One track notification for each move, carrying the increment under the pointer, and no
    // SLN_CHANGE yet.
    ASSERT_TRUE(MatchesSequence(
        whileMoving, {{WM_CONTROL, seqMp1 | seqMp2, ulTrack, 30}, {WM_CONTROL, seqMp1 | seqMp2, ulTrack, 60}}));
    // The final change comes once, on release, with the resting position rather than one for each
    // increment passed.
    ASSERT_TRUE(MatchesSequence(atRest, {{WM_CONTROL, seqMp1 | seqMp2, 1009u | (ULONG(SLN_CHANGE) << 16), 60}}));
    EXPECT_EQ(QueryArm(hwnd), 60u);

    // Dragged back to where it started: it tracked, but its place did not change.
    panel.Mouse(ProbeMouseAction::Button1Down, hwnd, x, y60);
    panel.Mouse(ProbeMouseAction::Move, hwnd, x, y40);
    panel.Mouse(ProbeMouseAction::Move, hwnd, x, y60);
    panel.Mouse(ProbeMouseAction::Button1Up, hwnd, x, y60);
    // Any SLN_CHANGE among these fails the test: the arm rests at 60, where it stood at the press,
    // although it passed 40 on the way.
    for (const Seen& s : Only(TakeLog(), {WM_CONTROL})) {
        EXPECT_EQ(s.mp1 >> 16, ULONG(SLN_SLIDERTRACK));
    }
}

TEST(WinSlider, ScaleTextsAndTicksAreDrawnBesideTheShaftAtTheirIncrements)
{
    Panel panel;
    SLDCDATA sld = ScaleOf101();
    const ULONG flStyle = SLS_HORIZONTAL | SLS_BOTTOM | SLS_BUTTONSLEFT | SLS_RIBBONSTRIP;
    // Two sliders alike in style, size and settings, of which the first alone gets a scale. Every
    // pel that differs between them must then belong to the scale.
    const HWND hwndScaled = panel.Create(WC_SLIDER, flStyle, 15, 200, 162, 40, 1032, &sld);
    const HWND hwndPlain = panel.Create(WC_SLIDER, flStyle, 15, 100, 162, 40, 1033, &sld);
    for (HWND h : {hwndScaled, hwndPlain}) {
        // The length counts the terminating null: six characters of "8.Helv" and one more.
        WinSetPresParam(h, PP_FONTNAMESIZE, 7, const_cast<char*>("8.Helv"));
        WinSendMsg(h, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0), MPFROMLONG(8));
        WinSendMsg(h, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMDIMENSIONS, 0), MPFROM2SHORT(8, 12));
    }
    const struct {
        USHORT usIncrement;
        const char* pszText;
    } aScale[] = {{0, "0"}, {50, "500"}, {100, "1000 ms"}};
    for (const auto& s : aScale) {
        ASSERT_TRUE(
            LONGFROMMR(WinSendMsg(hwndScaled, SLM_SETSCALETEXT, MPFROMSHORT(s.usIncrement), MPFROMP(s.pszText))));
        // The tick length is 5 pels, which the split between the tick rows and the text rows below
        // relies on.
        ASSERT_TRUE(LONGFROMMR(WinSendMsg(hwndScaled, SLM_SETTICKSIZE, MPFROM2SHORT(s.usIncrement, 5), nullptr)));
    }
    vtx::test::PumpMessages(WindowHab());
    // The log is not cleared at the start of this test, so creation must be silent too, and
    // earlier tests must have left nothing behind.
    EXPECT_TRUE(Only(TakeLog(), {WM_CONTROL}).empty()) << "scale texts and ticks move no arm";

    const ULONG shaftPos = LONGFROMMR(
        WinSendMsg(hwndScaled, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SHAFTPOSITION, 0), nullptr));
    const ULONG range = LONGFROMMR(
        WinSendMsg(hwndScaled, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE), nullptr));
    // The arm's middle at home: the shaft's left end plus half the arm's length of 8. Increments
    // are measured from the arm's middle, not from its edge.
    const LONG xHome = static_cast<LONG>(shaftPos & 0xFFFF) + 8 / 2;
    // The high half of the answer is the whole way the arm can travel, in pels.
    const LONG cRange = static_cast<LONG>(range >> 16);
    const LONG yAboveArm = 12;  // the shaft lies at the bottom; the scale above the arm's band
    // Columns of pels where the two pictures differ, below and above the ticks' top.
    std::set<LONG> tickColumns;
    std::set<LONG> textColumns;
    for (LONG y = 0; y < 40; ++y) {
        for (LONG x = 0; x < 162; ++x) {
            // Compares the two windows pel by pel over the full 162 by 40.
            if (Pel(hwndScaled, x, y) != Pel(hwndPlain, x, y)) {
                // Differing rows from 12 up to 18 count as ticks (12 + 2 + 5 = 19 is the first
                // text row), the rows above as text. A difference below row 12 would mean that the
                // scale had disturbed the shaft or the arm.
                ASSERT_GE(y, yAboveArm) << "the shaft and arm are the same in both (" << x << ", " << y << ")";
                (y < yAboveArm + 2 + 5 ? tickColumns : textColumns).insert(x);
            }
        }
    }
    for (const auto& s : aScale) {
        // With a travel of 130 pels, increment 50 lies 50 * 130 / 100 = 65 pels to the right of
        // home. The multiplication comes first, as integer division would otherwise turn 50 / 100
        // into 0.
        const LONG xPel = xHome + s.usIncrement * cRange / 100;
        EXPECT_TRUE(tickColumns.count(xPel) == 1) << "tick at increment " << s.usIncrement;
        // A text is centred on its increment, kept inside the window.
        const bool fText = std::any_of(textColumns.begin(), textColumns.end(),
                                       [&](LONG x) { return x >= xPel - 40 && x <= xPel + 20; });
        EXPECT_TRUE(fText) << "text of increment " << s.usIncrement;
    }
    // Three ticks must give exactly three columns; a wider tick, or a text reaching down into
    // these rows, would add more.
    EXPECT_EQ(tickColumns.size(), std::size(aScale)) << "one pel wide ticks, nothing else in their rows";
}

TEST(WinSlider, QueryGivesTheIncrementAndTheDimensionsSet)
{
    Panel panel;
    SLDCDATA sld = ScaleOf101();
    const HWND hwnd = panel.Create(WC_SLIDER, SLS_VERTICAL | SLS_LEFT, 135, 185, 65, 140, 1020, &sld);
    SetArm(hwnd, 5);
    WinSendMsg(hwnd, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0), MPFROMLONG(10));
    WinSendMsg(hwnd, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMDIMENSIONS, 0), MPFROM2SHORT(10, 15));
    EXPECT_EQ(QueryArm(hwnd), 5u);
    // The answer packs the breadth in the high half and the length in the low half.
    const ULONG shaft = LONGFROMMR(
        WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0), nullptr));
    EXPECT_EQ(shaft >> 16, 10u) << "shaft breadth";
    EXPECT_GT(shaft & 0xFFFF, 100u) << "a shaft along most of the window's 140 pels";
    const ULONG arm = LONGFROMMR(
        WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMDIMENSIONS, 0), nullptr));
    // Length 10 in the low half and breadth 15 in the high half, just as they were set.
    EXPECT_EQ(arm, 10u | (15u << 16));
    // Leaves the log empty, as the scale test reads it without clearing it first.
    TakeLog();
}

// ---------------------------------------------------------------------------------------------------------
// Entry field.

TEST(WinEntryField, TextChangesAreAnnouncedAndTheLimitHolds)
{
    Panel panel;
    const HWND hwnd = panel.Create(WC_ENTRYFIELD, WS_GROUP | WS_TABSTOP | ES_RIGHT | ES_AUTOSCROLL | ES_MARGIN, 155,
                                   133, 55, 15, 1029, nullptr, "100");
    ASSERT_NE(hwnd, NULLHANDLE);
    // Sent through the owner by id, which also checks that the field can be found under 1029.
    EXPECT_TRUE(LONGFROMMR(WinSendDlgItemMsg(panel.hwndClient, 1029, EM_SETTEXTLIMIT, MPFROMSHORT(5), nullptr)));
    // The probe's keys go to the window with the focus, so the field must have it before any
    // typing case.
    WinSetFocus(HWND_DESKTOP, hwnd);
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    enum Kind { Type, Key, SetText, SetTextFromWorker };
    // The cases build on one another. Backspace turns 44012 into 4401, Left puts the cursor before
    // the final 1, and typing 9 there gives 44091. Reordering or removing one changes what the
    // later ones must expect.
    const struct {
        const char* pszName;
        Kind kind;
        USHORT usKey;  // Type: a character; Key: a VK_
        const char* pszText;
        const char* pszExpected;
        // How many EN_CHANGE the step causes. Setting a text counts as one change however many
        // characters it replaces; a refused character or a cursor move counts as none.
        ULONG cChanges;
    } aCases[] = {
        {"set", SetText, 0, "", "", 1},
        {"typed 4", Type, '4', nullptr, "4", 1},
        {"typed 4 again", Type, '4', nullptr, "44", 1},
        {"typed 0", Type, '0', nullptr, "440", 1},
        {"typed 1", Type, '1', nullptr, "4401", 1},
        {"typed 2, the fifth", Type, '2', nullptr, "44012", 1},
        {"a sixth is refused", Type, '3', nullptr, "44012", 0},
        {"backspace", Key, VK_BACKSPACE, nullptr, "4401", 1},
        {"a key that changes no text", Key, VK_LEFT, nullptr, "4401", 0},
        {"typed at the cursor", Type, '9', nullptr, "44091", 1},
        {"set from the sweep's thread", SetTextFromWorker, 0, "20100", "20100", 1},
        {"set longer than the limit", SetText, 0, "1234567", "12345", 1},
    };
    for (const auto& c : aCases) {
        switch (c.kind) {
        // A character goes in the second argument with no virtual key; the next case does the
        // reverse.
        case Type: ASSERT_TRUE(vtx::win::ProbeKey(0, c.usKey, 0)) << c.pszName; break;
        case Key: ASSERT_TRUE(vtx::win::ProbeKey(c.usKey, 0, 0)) << c.pszName; break;
        case SetText: ASSERT_TRUE(WinSetWindowText(hwnd, c.pszText)) << c.pszName; break;
        case SetTextFromWorker: {
            std::atomic<bool> fDone{false};
            std::thread worker([&] {
                HAB hab = WinInitialize(0);
                HMQ hmq = WinCreateMsgQueue(hab, 0);
                WinSetWindowText(hwnd, c.pszText);
                WinDestroyMsgQueue(hmq);
                WinTerminate(hab);
                fDone = true;
            });
            // Pumping goes on until the worker has finished, as the field can answer another
            // thread only through this one.
            while (!fDone) {
                vtx::test::PumpMessages(WindowHab(), 5);
            }
            worker.join();
            break;
        }
        }
        // Injected keys are handled while pumping, so the log and the text are read after it.
        vtx::test::PumpMessages(WindowHab(), 20);
        const auto notes = Only(TakeLog(), {WM_CONTROL});
        ASSERT_EQ(notes.size(), c.cChanges) << c.pszName;
        for (const Seen& s : notes) {
            EXPECT_EQ(s.mp1, 1029u | (ULONG(EN_CHANGE) << 16)) << c.pszName;
            // For the entry field mp2 is the field's own handle, unlike the slider, which puts its
            // position there.
            EXPECT_EQ(s.mp2, hwnd) << c.pszName;
        }
        // Holds the limit of five characters and the terminating null.
        char sz[6] = {};
        WinQueryWindowText(hwnd, sizeof sz, sz);
        EXPECT_STREQ(sz, c.pszExpected) << c.pszName;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Graphic button and push button.

// Writes a w x h BMP file of one colour; gives its path.
std::string WriteBmp(const std::string& name, int w, int h, ULONG rgb)
{
    const std::string path = g_dir + "/" + name + ".bmp";
    // BMP rows are padded to a multiple of four bytes. A width of 29 needs 87 bytes and takes (87
    // + 3) & ~3 = 88; a width of 20 needs 60 and gets no padding.
    const int cbRow = (w * 3 + 3) & ~3;
    const ULONG cbImage = static_cast<ULONG>(cbRow * h);
    // 54 is the 14-byte file header plus the 40-byte info header. Starting from zeros leaves the
    // padding and the header fields not set below at 0, including the compression field, which
    // means uncompressed.
    std::vector<BYTE> bytes(54 + cbImage, 0);
    // Writes a number with its lowest byte first, as BMP wants, whatever the machine's own byte
    // order: 54 becomes 36 00 00 00 in hex.
    auto put32 = [&](size_t off, ULONG v) {
        for (int i = 0; i < 4; ++i)
            bytes[off + i] = static_cast<BYTE>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<ULONG>(bytes.size()));
    // Where the pels begin, right after the two headers; the next field is the size of the info
    // header.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<ULONG>(w));
    // A positive height means that rows run from the bottom up, which makes no difference to a
    // picture of one colour.
    put32(22, static_cast<ULONG>(h));
    // One plane and 24 bits per pel. Both are two-byte fields whose upper bytes stay 0.
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, cbImage);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            BYTE* p = &bytes[54 + y * cbRow + x * 3];
            // BMP stores blue, green, red, so 0xFF0000 is written as 00 00 FF.
            p[0] = static_cast<BYTE>(rgb);
            p[1] = static_cast<BYTE>(rgb >> 8);
            p[2] = static_cast<BYTE>(rgb >> 16);
        }
    }
    FILE* pf = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), pf);
    std::fclose(pf);
    return path;
}

// The graphic data record of the program's buttons, with room for five ids.
struct GraphicData {
    USHORT usReserved;
    PSZ pszText;
    HMODULE hmod;
    // How many entries of aid count; it may not exceed 5, the size of the array.
    USHORT cBitmaps;
    USHORT aid[5];
} __attribute__((packed, aligned(2)));
// The record is passed where a GBTNCDATA is expected, so the ids must begin at the same offset. A
// change in packing or in a field's type stops the build here instead of giving the button wrong
// ids.
static_assert(offsetof(GraphicData, aid) == offsetof(GBTNCDATA, aidBitmap));

// All five differ, so a pel's colour tells which frame is showing. The last must differ from the
// first as well, or the step round to the start would go unnoticed.
const ULONG aFrameRgb[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

HWND CreateGraphicButton(Panel& panel, ULONG id, USHORT idFirst, USHORT cBitmaps)
{
    // Registers the class before its first use. The checks in this helper are EXPECT because it
    // returns a value, and GoogleTest's ASSERT works only in functions returning void.
    EXPECT_TRUE(WinRegisterGraphicButton());
    const HWND hwnd = panel.Create(WC_GRAPHICBUTTON, WS_TABSTOP | GBS_ANIMATION, 20, 12, 50, 20, id);
    GraphicData data{1, const_cast<PSZ>(""), NULLHANDLE, cBitmaps, {}};
    for (USHORT i = 0; i < cBitmaps; ++i) {
        // The ids run on from idFirst: 9200 with five bitmaps gives 9200 to 9204. The caller
        // registers them beforehand and keeps cBitmaps at 5 or less, since aid has no more room.
        data.aid[i] = static_cast<USHORT>(idFirst + i);
    }
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(hwnd, GBM_SETGRAPHICDATA, MPFROMP(&data), nullptr)));
    vtx::test::PumpMessages(WindowHab());
    return hwnd;
}

TEST(WinGraphicButton, AnimationCyclesItsBitmapsWhileOnAndStopsWhenOff)
{
    static std::vector<std::string> s_paths;
    for (int i = 0; i < 5; ++i) {
        s_paths.push_back(WriteBmp("frame" + std::to_string(i), 20, 10, aFrameRgb[i]));
        vtx::win::RegisterBitmapFile(9200 + i, s_paths.back().c_str());
    }
    Panel panel;
    const HWND hwnd = CreateGraphicButton(panel, 1033, 9200, 5);
    // The middle of the 50 by 20 button, which the 20 by 10 bitmap covers.
    auto centre = [&] { return Pel(hwnd, 25, 10); };
    EXPECT_EQ(centre(), aFrameRgb[0]) << "the first bitmap before the animation";

    ASSERT_TRUE(LONGFROMMR(WinSendMsg(hwnd, GBM_ANIMATE, MPFROMLONG(TRUE), MPFROMLONG(TRUE))));
    // Starts with the picture showing as the animation begins, so that the list opens with the
    // first frame.
    std::vector<ULONG> shown{centre()};
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < tEnd) {
        vtx::test::PumpMessages(WindowHab(), 10);
        // Records changes rather than samples, so a frame that stays for several rounds of pumping
        // is listed once.
        if (centre() != shown.back()) {
            shown.push_back(centre());
        }
    }
    // Five frames and at least one more, which must be the first again; five alone would not show
    // that the cycle wraps.
    ASSERT_GE(shown.size(), 6u) << "every bitmap, and round again";
    for (size_t i = 0; i < shown.size(); ++i) {
        // The sixth entry, i = 5, is compared with colour 5 % 5 = 0. A skipped frame would shift
        // the order and fail.
        EXPECT_EQ(shown[i], aFrameRgb[i % 5]) << "in order, frame " << i;
    }

    ASSERT_TRUE(LONGFROMMR(WinSendMsg(hwnd, GBM_ANIMATE, MPFROMLONG(FALSE), MPFROMLONG(TRUE))));
    vtx::test::PumpMessages(WindowHab(), 20);
    const ULONG stopped = centre();
    // Gives a timer that was still running time to come due; the pumping afterwards would deliver
    // it and change the picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    vtx::test::PumpMessages(WindowHab(), 50);
    EXPECT_EQ(centre(), stopped) << "stopped where it was";
    TakeLog();
}

TEST(WinGraphicButton, BitmapArrayGivesTheMemberForTheScreen)
{
    // Both cases are built around the actual screen width, so the test does not depend on the size
    // of the screen it runs on.
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    // Static, so the path strings handed over as bare pointers stay alive after the test has
    // ended.
    static const std::string s_small = WriteBmp("small", 29, 15, 0xFF0000);
    static const std::string s_large = WriteBmp("large", 58, 30, 0x0000FF);
    const struct {
        const char* pszName;
        USHORT id;
        LONG cxLarge;  // the screen width the large member is for
        ULONG rgbExpected;
    } aCases[] = {
        {"a screen as wide as the large member's", 9210, cxScreen, 0x0000FF},
        {"a screen narrower than the large member's", 9211, cxScreen + 1, 0xFF0000},
    };
    Panel panel;
    for (const auto& c : aCases) {
        // The large member comes first with the screen width it needs; the small one asks for 0
        // and fits any screen. With cxLarge equal to the screen width the large one is due, and
        // with one pel more the small one.
        const vtx::win::BitmapArrayMember aMembers[] = {{c.cxLarge, s_large.c_str()}, {0, s_small.c_str()}};
        vtx::win::RegisterBitmapArray(c.id, aMembers, 2);
        const HWND hwnd = CreateGraphicButton(panel, 1034, c.id, 1);
        EXPECT_EQ(Pel(hwnd, 25, 10), c.rgbExpected) << c.pszName;
        // The next case creates its button at the same place with the same id, so this one is
        // removed first.
        WinDestroyWindow(hwnd);
    }
}

TEST(WinButtons, AClickTellsTheOwnerOnlyWhenLetGoOverTheButton)
{
    static const std::string s_path = WriteBmp("stop", 15, 15, 0xFF0000);
    vtx::win::RegisterBitmapFile(9220, s_path.c_str());
    Panel panel;
    const HWND hwndGraphic = CreateGraphicButton(panel, 1034, 9220, 1);
    const HWND hwndPush = panel.Create(WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 100, 12, 60, 20, 1101, nullptr, "~OK");
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    const struct {
        const char* pszName;
        HWND hwnd;
        // 200 lies outside both buttons, which are 50 and 60 pels wide; 25 and 30 lie inside.
        LONG xUp;  // where button 1 is let go, in the button's pels
        ULONG msg;  // 0: nothing told
        ULONG mp1;
        // For WM_COMMAND the low half is the source, and a 1 in the high half says that the
        // pointer was used.
        ULONG mp2;
    } aCases[] = {
        {"graphic button clicked", hwndGraphic, 25, WM_CONTROL, 1034u | (ULONG(GBN_BUTTONUP) << 16), 0},
        {"graphic button left before letting go", hwndGraphic, 200, 0, 0, 0},
        {"push button clicked", hwndPush, 30, WM_COMMAND, 1101, CMDSRC_PUSHBUTTON | (1u << 16)},
        {"push button left before letting go", hwndPush, 200, 0, 0, 0},
    };
    using vtx::win::ProbeMouseAction;
    for (const auto& c : aCases) {
        // (20, 10) lies inside either button, so each case begins with a proper press.
        panel.Mouse(ProbeMouseAction::Button1Down, c.hwnd, 20, 10);
        panel.Mouse(ProbeMouseAction::Move, c.hwnd, c.xUp, 10);
        panel.Mouse(ProbeMouseAction::Button1Up, c.hwnd, c.xUp, 10);
        // Not narrowed to one kind of message: a push button that sent WM_CONTROL besides its
        // WM_COMMAND would fail the count.
        const auto log = TakeLog();
        ASSERT_EQ(log.size(), c.msg != 0 ? 1u : 0u) << c.pszName;
        if (c.msg != 0) {
            EXPECT_EQ(log[0].msg, c.msg) << c.pszName;
            EXPECT_EQ(log[0].hwnd, panel.hwndClient) << c.pszName;
            EXPECT_EQ(log[0].mp1, c.mp1) << c.pszName;
            EXPECT_EQ(log[0].mp2, c.mp2) << c.pszName;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The keyboard's way.

// The program's control panel as its controls lie: titles, sliders, read-outs, the field and its label, the sweep's
// sliders with their read-outs over their ends, and the two buttons.
struct PanelControls {
    // Plain handles with no cleanup of their own; the windows live as long as the Panel they were
    // made in.
    HWND hwndVolumeTitle, hwndVolume, hwndFrequency, hwndVolumeReadout, hwndLabel, hwndField, hwndDelay,
        hwndDelayReadout, hwndStep, hwndStart, hwndStop;

    explicit PanelControls(Panel& panel)
    {
        EXPECT_TRUE(WinRegisterGraphicButton());
        SLDCDATA sld = ScaleOf101();
        const ULONG flVertical = SLS_VERTICAL | SLS_LEFT | SLS_BUTTONSBOTTOM | SLS_RIBBONSTRIP;
        const ULONG flHorizontal = SLS_HORIZONTAL | SLS_BOTTOM | SLS_BUTTONSLEFT | SLS_RIBBONSTRIP;
        // Made in another order than the screen's, as the program makes them.
        hwndStart = panel.Create(WC_GRAPHICBUTTON, 0x80024000, 20, 12, 50, 20, 1033);
        hwndDelay = panel.Create(WC_SLIDER, flHorizontal, 15, 87, 162, 32, 1032, &sld);
        hwndStep = panel.Create(WC_SLIDER, flHorizontal, 15, 53, 162, 32, 1035, &sld);
        // The right-hand slider is made before the left-hand one, and Start before all the others,
        // so a tab order that followed creation would fail the tests below.
        hwndFrequency = panel.Create(WC_SLIDER, flVertical, 135, 185, 65, 140, 1020, &sld);
        hwndVolume = panel.Create(WC_SLIDER, flVertical, 30, 185, 55, 140, 1009, &sld);
        hwndVolumeTitle = panel.Create(WC_STATIC, SS_TEXT | DT_VCENTER, 20, 335, 55, 12, 1063, nullptr, "Volume");
        hwndVolumeReadout = panel.Create(WC_STATIC, SS_TEXT | DT_RIGHT, 30, 162, 40, 12, 1022, nullptr, "50 %");
        hwndField = panel.Create(WC_ENTRYFIELD, WS_TABSTOP | ES_RIGHT | ES_MARGIN, 155, 133, 55, 15, 1029, nullptr,
                                 "100");
        hwndLabel = panel.Create(WC_STATIC, SS_TEXT, 20, 133, 95, 15, 1062, nullptr, "manual freq.:");
        hwndDelayReadout = panel.Create(WC_STATIC, SS_TEXT | DT_RIGHT, 160, 87, 50, 12, 1071, nullptr, "1000 ms");
        hwndStop = panel.Create(WC_GRAPHICBUTTON, 0x80024000, 80, 12, 50, 20, 1034);
        vtx::test::PumpMessages(WindowHab());
    }
};

TEST(WinKeyboardWay, TabItemsGoInScreenOrderPassingStaticsAndHiddenControlsAndWrap)
{
    Panel panel;
    PanelControls c(panel);
    SLDCDATA sld = ScaleOf101();
    // Made without WS_VISIBLE, and placed between the volume and the frequency slider on their
    // row. If hidden windows were counted, it would come up right after the volume slider.
    const HWND hwndHidden = WinCreateWindow(panel.hwndClient, WC_SLIDER, "", 0, 90, 185, 40, 140, panel.hwndClient,
                                            HWND_TOP, 1099, &sld, nullptr);
    vtx::test::PumpMessages(WindowHab());
    const HWND hwndClient = panel.hwndClient;
    // The expected order is by rows from the top down and from left to right within a row. The
    // steps form a full circle, with a few taken backwards and some from windows that are not tab
    // items.
    const struct {
        const char* pszName;
        HWND hwndFrom;
        ULONG code;
        HWND hwndExpected;
    } aCases[] = {
        {"first: the top left one", NULLHANDLE, EDI_FIRSTTABITEM, c.hwndVolume},
        {"last: the bottom right one", NULLHANDLE, EDI_LASTTABITEM, c.hwndStop},
        {"beside it on the same row", c.hwndVolume, EDI_NEXTTABITEM, c.hwndFrequency},
        {"down to the field, past the read-outs and the label", c.hwndFrequency, EDI_NEXTTABITEM, c.hwndField},
        {"the delay slider", c.hwndField, EDI_NEXTTABITEM, c.hwndDelay},
        {"the step slider", c.hwndDelay, EDI_NEXTTABITEM, c.hwndStep},
        {"Start", c.hwndStep, EDI_NEXTTABITEM, c.hwndStart},
        {"Stop", c.hwndStart, EDI_NEXTTABITEM, c.hwndStop},
        {"after the last, the first", c.hwndStop, EDI_NEXTTABITEM, c.hwndVolume},
        {"before the first, the last", c.hwndVolume, EDI_PREVTABITEM, c.hwndStop},
        {"back from the field", c.hwndField, EDI_PREVTABITEM, c.hwndFrequency},
        {"back from Start", c.hwndStart, EDI_PREVTABITEM, c.hwndStep},
        {"on from a static: the first", c.hwndLabel, EDI_NEXTTABITEM, c.hwndVolume},
        {"on from the window itself: the first", hwndClient, EDI_NEXTTABITEM, c.hwndVolume},
        {"back from the window itself: the last", hwndClient, EDI_PREVTABITEM, c.hwndStop},
        {"an unknown code", NULLHANDLE, 99, NULLHANDLE},
    };
    for (const auto& k : aCases) {
        EXPECT_EQ(WinEnumDlgItem(hwndClient, k.hwndFrom, k.code), k.hwndExpected) << k.pszName;
    }
    // The title is a static control without children, so there is nothing to find and the answer
    // is a null handle.
    EXPECT_EQ(WinEnumDlgItem(c.hwndVolumeTitle, NULLHANDLE, EDI_FIRSTTABITEM), NULLHANDLE) << "a window without any";

    WinDestroyWindow(hwndHidden);
}

// The pels of the window's edges and of the edges of the rectangle inset from them, clockwise from the top left,
// in the window's surface: what a focus mark there would change.
struct Ring {
    LONG inset;
    // Used for the bottom edge as well as the right one.
    LONG insetRight;  // more inset at the right and bottom, where a bevel leaves one more pel
};

// Gives the pels in a fixed order, so two results for the same window and ring can be compared as
// whole vectors. Corners appear twice, which does no harm to such a comparison.
std::vector<ULONG> RingPels(HWND hwnd, const Ring& ring)
{
    RECTL rcl{};
    WinQueryWindowRect(hwnd, &rcl);
    const LONG x0 = ring.inset;
    // xRight is one past the last column, hence the 1 taken off. For the 50 by 20 Start button
    // with insets 1 and 2 the ring runs from column 1 to 47 and from row 18 down to row 2.
    const LONG x1 = rcl.xRight - 1 - ring.insetRight;
    const LONG yTop = rcl.yTop - 1 - ring.inset;  // bottom-left pels
    const LONG yBottom = ring.insetRight;
    std::vector<ULONG> pels;
    for (LONG x = x0; x <= x1; ++x) {
        pels.push_back(Pel(hwnd, x, yTop));
        pels.push_back(Pel(hwnd, x, yBottom));
    }
    for (LONG y = yBottom; y <= yTop; ++y) {
        pels.push_back(Pel(hwnd, x0, y));
        pels.push_back(Pel(hwnd, x1, y));
    }
    return pels;
}

// Whether every other pel of the ring, from its top left corner, is black: the dotted mark whole.
bool MarkWhole(HWND hwnd, const Ring& ring)
{
    RECTL rcl{};
    WinQueryWindowRect(hwnd, &rcl);
    const LONG x0 = ring.inset;
    const LONG x1 = rcl.xRight - 1 - ring.insetRight;
    const LONG yTop = rcl.yTop - 1 - ring.inset;
    const LONG yBottom = ring.insetRight;
    bool fWhole = true;
    // Opposite edges are tested in step, both counted from the top left corner. The pels between
    // the dots are not looked at, since their colour is the control's own.
    for (LONG x = x0; x <= x1; x += 2) {
        fWhole = fWhole && Pel(hwnd, x, yTop) == 0 && Pel(hwnd, x, yBottom) == 0;
    }
    for (LONG y = yTop; y >= yBottom; y -= 2) {
        fWhole = fWhole && Pel(hwnd, x0, y) == 0 && Pel(hwnd, x1, y) == 0;
    }
    return fWhole;
}

TEST(WinKeyboardWay, TheFocusAKeyMovesShowsItsMarkAndThePointersDoesNot)
{
    static const std::string s_path = WriteBmp("start", 29, 15, 0xFF0000);
    vtx::win::RegisterBitmapFile(9230, s_path.c_str());
    Panel panel;
    PanelControls c(panel);
    // The button was created without a picture; it gets one here, before its normal looks are
    // recorded.
    GraphicData data{1, const_cast<PSZ>(""), NULLHANDLE, 1, {9230}};
    WinSendMsg(c.hwndStart, GBM_SETGRAPHICDATA, MPFROMP(&data), nullptr);
    // A known arm position, because the arm is part of the picture compared below.
    SetArm(c.hwndVolume, 50);
    vtx::test::PumpMessages(WindowHab());
    const struct {
        const char* pszName;
        HWND hwnd;
        Ring ring;
    } aControls[] = {
        {"volume slider", c.hwndVolume, {0, 0}},
        {"frequency field", c.hwndField, {1, 1}},
        {"Start button", c.hwndStart, {1, 2}},
    };
    // Each control's ring before any of them has had the focus, the reference for both later
    // comparisons.
    std::vector<std::vector<ULONG>> aBefore;
    for (const auto& k : aControls) {
        aBefore.push_back(RingPels(k.hwnd, k.ring));
    }
    using vtx::win::ProbeKey;
    for (size_t i = 0; i < std::size(aControls); ++i) {
        const auto& k = aControls[i];
        // Given the focus with the pointer, or by the program: the control looks as it did.
        const POINTL ptl = panel.Screen(k.hwnd, 3, 3);
        // No messages are pumped until the focus has been set as well, so press, release and focus
        // are handled together below.
        ASSERT_TRUE(vtx::win::ProbeMouse(vtx::win::ProbeMouseAction::Button1Down, ptl.x, ptl.y));
        ASSERT_TRUE(vtx::win::ProbeMouse(vtx::win::ProbeMouseAction::Button1Up, ptl.x, ptl.y));
        // Makes sure that the control has the focus even if the click alone did not give it.
        WinSetFocus(HWND_DESKTOP, k.hwnd);
        vtx::test::PumpMessages(WindowHab(), 20);
        ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), k.hwnd) << k.pszName;
        if (k.hwnd == c.hwndVolume) {
            SetArm(c.hwndVolume, 50);  // the click stepped the arm
            vtx::test::PumpMessages(WindowHab(), 20);
        }
        EXPECT_EQ(RingPels(k.hwnd, k.ring), aBefore[i]) << k.pszName << ": no mark for the pointer's focus";
        // Tab there and back: the keyboard brought the focus, and the mark shows, whole.
        ASSERT_TRUE(ProbeKey(VK_TAB, 0, 0));
        vtx::test::PumpMessages(WindowHab(), 20);
        ASSERT_NE(WinQueryFocus(HWND_DESKTOP), k.hwnd) << k.pszName;
        ASSERT_TRUE(ProbeKey(VK_BACKTAB, 0, KC_SHIFT));
        vtx::test::PumpMessages(WindowHab(), 20);
        ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), k.hwnd) << k.pszName << ": Shift+Tab came back";
        EXPECT_TRUE(MarkWhole(k.hwnd, k.ring)) << k.pszName << ": the mark";
        // The focus given away by the program: the mark goes with it, and the control is as it was.
        WinSetFocus(HWND_DESKTOP, panel.hwndClient);
        vtx::test::PumpMessages(WindowHab(), 20);
        EXPECT_EQ(RingPels(k.hwnd, k.ring), aBefore[i]) << k.pszName << ": the mark gone";
    }
    // The clicks and the arm settings were recorded by the owner; they are dropped here for the
    // tests that follow.
    TakeLog();
}

TEST(WinSlider, ArrowPageHomeAndEndKeysMoveTheArm)
{
    Panel panel;
    SLDCDATA sld = ScaleOf101();
    const HWND hwnd = panel.Create(WC_SLIDER, SLS_VERTICAL | SLS_LEFT | SLS_BUTTONSBOTTOM | SLS_RIBBONSTRIP, 30, 185,
                                   55, 140, 1009, &sld);
    // Needed because the probe's keys go to the window with the focus.
    WinSetFocus(HWND_DESKTOP, hwnd);
    vtx::test::PumpMessages(WindowHab());
    // Each case sets its own starting position, so unlike the chained tables these can be
    // reordered or extended freely.
    const struct {
        const char* pszName;
        LONG lFrom;
        USHORT vk;
        ULONG ulArm;  // afterwards; told as SLN_CHANGE when it moved
    } aCases[] = {
        {"Up", 50, VK_UP, 51},
        {"Right", 50, VK_RIGHT, 51},
        {"Down", 50, VK_DOWN, 49},
        {"Left", 50, VK_LEFT, 49},
        {"Page Up: a tenth of the scale", 50, VK_PAGEUP, 60},
        {"Page Down", 50, VK_PAGEDOWN, 40},
        {"Home", 50, VK_HOME, 0},
        {"End", 50, VK_END, 100},
        {"Page Up near the top stops there", 95, VK_PAGEUP, 100},
        {"Page Down near home stops there", 5, VK_PAGEDOWN, 0},
        {"Up at the top", 100, VK_UP, 100},
        {"Down at home", 0, VK_DOWN, 0},
        {"Page Up at the top", 100, VK_PAGEUP, 100},
    };
    for (const auto& k : aCases) {
        SetArm(hwnd, k.lFrom);
        vtx::test::PumpMessages(WindowHab());
        // Drops the notification of moving the arm to the start, leaving only what the key causes.
        TakeLog();
        ASSERT_TRUE(vtx::win::ProbeKey(k.vk, 0, 0)) << k.pszName;
        vtx::test::PumpMessages(WindowHab(), 20);
        const auto notes = Only(TakeLog(), {WM_CONTROL});
        EXPECT_EQ(QueryArm(hwnd), k.ulArm) << k.pszName;
        // A key that cannot move the arm must stay silent. Page Up from 95 stops at 100 and is
        // told once; from 100 it is not told at all.
        ASSERT_EQ(notes.size(), k.ulArm != static_cast<ULONG>(k.lFrom) ? 1u : 0u) << k.pszName;
        if (!notes.empty()) {
            EXPECT_EQ(notes[0].mp1, 1009u | (ULONG(SLN_CHANGE) << 16)) << k.pszName;
            EXPECT_EQ(notes[0].mp2, k.ulArm) << k.pszName;
        }
    }
}

TEST(WinGraphicButton, SpaceAndEnterPressItWhileItHasTheFocus)
{
    static const std::string s_path = WriteBmp("stop-key", 15, 15, 0xFF0000);
    vtx::win::RegisterBitmapFile(9240, s_path.c_str());
    Panel panel;
    const HWND hwnd = CreateGraphicButton(panel, 1034, 9240, 1);
    WinSetFocus(HWND_DESKTOP, hwnd);
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    // Space comes with its character and the two Enter keys with a virtual key alone. The last two
    // cases show that other keys do not press the button.
    const struct {
        const char* pszName;
        USHORT vk;
        USHORT ch;
        bool fPressed;
    } aCases[] = {
        {"Space", VK_SPACE, ' ', true}, {"Enter", VK_NEWLINE, 0, true}, {"keypad Enter", VK_ENTER, 0, true},
        {"a letter", 0, 'a', false},    {"Down", VK_DOWN, 0, false},
    };
    for (const auto& k : aCases) {
        ASSERT_TRUE(vtx::win::ProbeKey(k.vk, k.ch, 0)) << k.pszName;
        vtx::test::PumpMessages(WindowHab(), 20);
        const auto notes = Only(TakeLog(), {WM_CONTROL});
        ASSERT_EQ(notes.size(), k.fPressed ? 1u : 0u) << k.pszName;
        if (k.fPressed) {
            // The same notification as a mouse click gives, so the owner need not tell the two
            // apart.
            EXPECT_EQ(notes[0].mp1, 1034u | (ULONG(GBN_BUTTONUP) << 16)) << k.pszName;
        }
    }
}

}  // namespace
