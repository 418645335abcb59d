// Conformance of the controls: the slider's notifications, refusals, drag and scale; the entry field's limit and
// EN_CHANGE; the graphic button's click, animation and bitmap arrays; push-button clicks. Runs on the main thread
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

// Drives sliders, entry fields and buttons as a program and its user would, and checks what they
// tell their owner and what they draw. A Panel supplies the frame and the owning client, whose
// OwnerProc puts each WM_CONTROL and WM_COMMAND into one shared log. A test sets its controls up,
// empties the log with TakeLog, acts through messages or probes, pumps messages and then compares
// the log, the control's state or single pels. The log outlives the tests, so leftovers must be
// taken out before the next check. Whenever a worker thread sends to a control, the main thread
// has to keep pumping until the worker is done.
std::string g_dir;  // this process's own folder for test bitmaps

class ControlsEnvironment : public vtx::test::WindowThread {
public:
    void SetUp() override
    {
        // The window thread must be up before any test makes a window, so the base class goes
        // first.
        WindowThread::SetUp();
        g_dir = vtx::test::ScratchFolder();  // the test program's own, removed at its end
    }
};
// Registered during static initialisation, ahead of the test run. GoogleTest takes over the object
// and deletes it; the pointer just gives the call a place to stand.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ControlsEnvironment);

using Seen = vtx::test::SeenMessage;
// Filled by OwnerProc. Each entry keeps the window, message, parameters and thread, so a test can
// also check on which thread the owner was told.
vtx::test::MessageLog g_log;

std::vector<Seen> TakeLog()
{
    // Taking empties the log, so each call returns just what arrived since the one before.
    return g_log.Take();
}

// The owner of the controls: records what they tell it.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CONTROL || msg == WM_COMMAND) {
        // The log keeps the parameter values only; a pointer in mp2 is not followed.
        g_log.Add(hwnd, msg, mp1, mp2);
        return nullptr;
    }
    if (msg == WM_CLOSE) {
        // Swallowed, so closing does not go on to the default handling and the frame lives until
        // Panel's destructor.
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

constexpr ULONG flControlFrame = FCF_DLGBORDER | FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER;
constexpr ULONG flSwpShow = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_RESTORE;

// A shown frame whose client owns the controls the test puts in it.
struct Panel {
    HWND hwndFrame = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;

    Panel()
    {
        // Runs for each Panel with the same name and procedure, and its result is not looked at.
        WinRegisterClass(WindowHab(), "CTLTESTCLIENT", OwnerProc, CS_SIZEREDRAW, 0);
        ULONG fl = flControlFrame;
        // The frame is created without the visible style and gets its place, size and visibility
        // in the next call. The client's handle comes back through the last argument.
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "CTLTESTCLIENT", "", 0, NULLHANDLE, 1001, &hwndClient);
        WinSetWindowPos(hwndFrame, HWND_TOP, 50, 50, 400, 380, flSwpShow);
        // Lets the showing and sizing messages through before a test adds controls.
        vtx::test::PumpMessages(WindowHab());
    }
    ~Panel()
    {
        // Takes the client and the controls in it along, as they are its descendants.
        WinDestroyWindow(hwndFrame);
    }

    HWND Create(PCSZ pszClass, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy, ULONG id, PVOID pCtlData = nullptr,
                PCSZ pszText = "")
    {
        // The client is both parent and owner: as parent it places and clips the control, as owner
        // it receives the notifications that OwnerProc logs. WS_VISIBLE is added here, so callers
        // pass only the control's own styles.
        return WinCreateWindow(hwndClient, pszClass, pszText, flStyle | WS_VISIBLE, x, y, cx, cy, hwndClient, HWND_TOP,
                               id, pCtlData, nullptr);
    }

    // A point of a control in screen pels.
    POINTL Screen(HWND hwnd, LONG x, LONG y) const
    {
        POINTL ptl{x, y};
        // Each window's position is relative to its parent, so the three offsets add up. For a
        // control at (15, 53) in a frame at (50, 50), the point (7, 10) becomes (72, 113) plus the
        // client's own offset. Presentation Manager counts y upwards from the bottom edge.
        for (HWND h : {hwnd, hwndClient, hwndFrame}) {
            SWP swp{};
            WinQueryWindowPos(h, &swp);
            ptl.x += swp.x;
            ptl.y += swp.y;
        }
        return ptl;
    }

    void Mouse(vtx::win::ProbeMouseAction action, HWND hwnd, LONG x, LONG y) const
    {
        const POINTL ptl = Screen(hwnd, x, y);
        // A failed assertion leaves this helper only; the test is marked as failed but runs on.
        ASSERT_TRUE(vtx::win::ProbeMouse(action, ptl.x, ptl.y));
        // The pumping lets the control react before the caller looks at the log or at the pels.
        vtx::test::PumpMessages(WindowHab(), 20);
    }
};

ULONG Pel(HWND hwnd, LONG x, LONG y)
{
    // None of the colours the tests expect, so a read that stores nothing cannot pass for a match.
    ULONG rgb = 0xFFFFFFFF;
    vtx::win::ReadSurfacePel(hwnd, x, y, &rgb);
    return rgb;
}

// ---------------------------------------------------------------------------------------------------------
// Slider.

SLDCDATA ScaleOf101()
{
    // 101 increments are numbered 0 to 100, which makes 101 the first position to be refused.
    return SLDCDATA{sizeof(SLDCDATA), 101, 0, 0, 0};
}

MRESULT SetArm(HWND hwnd, LONG lPos)
{
    // The cast turns -1 into the largest ULONG, so a negative position reaches the slider as one
    // far beyond the scale. The reply is TRUE when the position was accepted, even if the arm
    // already stood there.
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
    // Drops whatever creating the slider may have told the owner.
    TakeLog();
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
    // The order of the cases matters, since each starts with the arm where the one before left it.
    // The second 50 is a repeat only because the first was accepted, and a refused value must
    // leave the earlier position standing.
    for (const auto& c : aCases) {
        // Atomic because in some cases the worker writes it and the main thread reads it.
        std::atomic<BOOL> fResult{FALSE};
        if (c.fWorker) {
            std::atomic<bool> fDone{false};
            std::thread worker([&] {
                // A thread needs its own anchor block and message queue before it can send to a
                // window of another thread.
                HAB hab = WinInitialize(0);
                HMQ hmq = WinCreateMsgQueue(hab, 0);
                fResult = LONGFROMMR(SetArm(hwnd, c.lPos));
                WinDestroyMsgQueue(hmq);
                WinTerminate(hab);
                fDone = true;
            });
            // The worker's WinSendMsg returns only after the window thread has handled the
            // message. Joining without pumping would leave both threads waiting for each other.
            while (!fDone) {
                vtx::test::PumpMessages(WindowHab(), 5);
            }
            worker.join();
        } else {
            fResult = LONGFROMMR(SetArm(hwnd, c.lPos));
        }
        const auto notes = Only(TakeLog(), {WM_CONTROL});
        EXPECT_EQ(fResult.load(), c.fResult) << c.pszName;
        // An assertion, since notes[0] is read right after it.
        ASSERT_EQ(notes.size(), c.fNotified ? 1u : 0u) << c.pszName;
        if (c.fNotified) {
            EXPECT_EQ(notes[0].hwnd, panel.hwndClient) << c.pszName;
            // The control's id is in the low half and the notification code in the high half; the
            // new position travels in mp2.
            EXPECT_EQ(notes[0].mp1, 1035u | (ULONG(SLN_CHANGE) << 16)) << c.pszName;
            EXPECT_EQ(notes[0].mp2, c.ulArm) << c.pszName;
            // The slider must tell its owner from the window thread even if the position was set
            // by the worker.
            EXPECT_EQ(notes[0].thread, std::this_thread::get_id()) << c.pszName << ": told on the window thread";
        }
        EXPECT_EQ(QueryArm(hwnd), c.ulArm) << c.pszName;
    }
}

TEST(WinSlider, DragTracksWhileMovingAndChangesWhenItRests)
{
    Panel panel;
    SLDCDATA sld = ScaleOf101();
    const HWND hwnd = panel.Create(WC_SLIDER, SLS_VERTICAL | SLS_LEFT | SLS_BUTTONSBOTTOM | SLS_RIBBONSTRIP, 30, 185,
                                   55, 140, 1009, &sld);
    // For this vertical slider the arm is 10 pels long along the shaft and 15 broad across it. The
    // coordinates below are worked out from these two numbers.
    WinSendMsg(hwnd, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMDIMENSIONS, 0), MPFROM2SHORT(10, 15));
    SetArm(hwnd, 10);
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    // Where increment i lies: where the slider says its arm stands when set there.
    const ULONG shaftPos = LONGFROMMR(
        WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SHAFTPOSITION, 0), nullptr));
    // Half the arm's breadth, which puts the pointer in the middle of an arm that lies at the
    // window's left edge.
    const LONG x = 15 / 2;
    // Returns the height of the arm's centre at increment i by placing it there and asking. The
    // high half of the shaft position is its y, and the low half of the range value is the arm's
    // distance from home in pels. A shaft at y 20 and a distance of 30 would give 20 + 5 + 30 =
    // 55. Calling it moves the arm and so causes notifications.
    auto yOf = [&](LONG i) {
        SetArm(hwnd, i);
        const ULONG range = LONGFROMMR(
            WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE), nullptr));
        return static_cast<LONG>(shaftPos >> 16) + 10 / 2 + static_cast<LONG>(range & 0xFFFF);
    };
    const LONG y30 = yOf(30);
    const LONG y60 = yOf(60);
    const LONG y40 = yOf(40);
    // Must be the last of these calls: it leaves the arm at 10, where the button goes down next.
    const LONG y10 = yOf(10);  // where the drag starts
    ASSERT_LT(y30, y60) << "home is at the bottom";
    // The measuring itself moved the arm; its notifications are not part of the drag.
    TakeLog();

    using vtx::win::ProbeMouseAction;
    panel.Mouse(ProbeMouseAction::Button1Down, hwnd, x, y10);
    panel.Mouse(ProbeMouseAction::Move, hwnd, x, y30);
    panel.Mouse(ProbeMouseAction::Move, hwnd, x, y60);
    // Taken before the button is let go, so a change announced too early would appear here as an
    // extra entry.
    const auto whileMoving = Only(TakeLog(), {WM_CONTROL});
    panel.Mouse(ProbeMouseAction::Button1Up, hwnd, x, y60);
    const auto atRest = Only(TakeLog(), {WM_CONTROL});

    const ULONG ulTrack = 1009u | (ULONG(SLN_SLIDERTRACK) << 16);
    // One track message for each move and nothing for pressing the button; both the code with the
    // id and the increment are compared.
    ASSERT_TRUE(MatchesSequence(
        whileMoving, {{WM_CONTROL, seqMp1 | seqMp2, ulTrack, 30}, {WM_CONTROL, seqMp1 | seqMp2, ulTrack, 60}}));
    ASSERT_TRUE(MatchesSequence(atRest, {{WM_CONTROL, seqMp1 | seqMp2, 1009u | (ULONG(SLN_CHANGE) << 16), 60}}));
    EXPECT_EQ(QueryArm(hwnd), 60u);

    // Dragged back to where it started: it tracked, but its place did not change.
    panel.Mouse(ProbeMouseAction::Button1Down, hwnd, x, y60);
    panel.Mouse(ProbeMouseAction::Move, hwnd, x, y40);
    panel.Mouse(ProbeMouseAction::Move, hwnd, x, y60);
    panel.Mouse(ProbeMouseAction::Button1Up, hwnd, x, y60);
    for (const Seen& s : Only(TakeLog(), {WM_CONTROL})) {
        // How many track messages come is left open. What must not appear is SLN_CHANGE, as the
        // arm ends at 60 where it began.
        EXPECT_EQ(s.mp1 >> 16, ULONG(SLN_SLIDERTRACK));
    }
}

TEST(WinSlider, ScaleTextsAndTicksAreDrawnBesideTheShaftAtTheirIncrements)
{
    Panel panel;
    SLDCDATA sld = ScaleOf101();
    const ULONG flStyle = SLS_HORIZONTAL | SLS_BOTTOM | SLS_BUTTONSLEFT | SLS_RIBBONSTRIP;
    const HWND hwndScaled = panel.Create(WC_SLIDER, flStyle, 15, 200, 162, 40, 1032, &sld);
    // A twin of the same size and style that gets no scale. Comparing the two pel by pel leaves
    // just the texts and ticks.
    const HWND hwndPlain = panel.Create(WC_SLIDER, flStyle, 15, 100, 162, 40, 1033, &sld);
    // Font, shaft and arm must be equal in both, or the comparison would find differences that
    // have nothing to do with the scale.
    for (HWND h : {hwndScaled, hwndPlain}) {
        // The length 7 counts the six characters and the closing NUL.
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
        // The second number is the tick's length, 5 pels, which sets the height of the tick rows
        // below.
        ASSERT_TRUE(LONGFROMMR(WinSendMsg(hwndScaled, SLM_SETTICKSIZE, MPFROM2SHORT(s.usIncrement, 5), nullptr)));
    }
    vtx::test::PumpMessages(WindowHab());
    EXPECT_TRUE(Only(TakeLog(), {WM_CONTROL}).empty()) << "scale texts and ticks move no arm";

    const ULONG shaftPos = LONGFROMMR(
        WinSendMsg(hwndScaled, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SHAFTPOSITION, 0), nullptr));
    const ULONG range = LONGFROMMR(
        WinSendMsg(hwndScaled, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE), nullptr));
    // The arm's centre at increment 0: the shaft's left end plus half of the arm's 8 pels.
    const LONG xHome = static_cast<LONG>(shaftPos & 0xFFFF) + 8 / 2;
    // The high half of the range value is the distance in pels between the first and the last
    // increment.
    const LONG cRange = static_cast<LONG>(range >> 16);
    // Equal to the arm's breadth of 12 set above, so rows 0 to 11 belong to the arm.
    const LONG yAboveArm = 12;  // the shaft lies at the bottom; the scale above the arm's band
    // Columns of pels where the two pictures differ, below and above the ticks' top.
    std::set<LONG> tickColumns;
    std::set<LONG> textColumns;
    for (LONG y = 0; y < 40; ++y) {
        for (LONG x = 0; x < 162; ++x) {
            if (Pel(hwndScaled, x, y) != Pel(hwndPlain, x, y)) {
                // A difference in the arm's rows means that the scale changed the slider itself,
                // and the column sets would then mean nothing.
                ASSERT_GE(y, yAboveArm) << "the shaft and arm are the same in both (" << x << ", " << y << ")";
                (y < yAboveArm + 2 + 5 ? tickColumns : textColumns).insert(x);
            }
        }
    }
    for (const auto& s : aScale) {
        // Spreads the increments evenly over the range. With a range of 130 pels, increment 50
        // would lie 65 pels right of home and increment 100 at the full 130.
        const LONG xPel = xHome + s.usIncrement * cRange / 100;
        EXPECT_TRUE(tickColumns.count(xPel) == 1) << "tick at increment " << s.usIncrement;
        // A text is centred on its increment, kept inside the window.
        const bool fText = std::any_of(textColumns.begin(), textColumns.end(),
                                       [&](LONG x) { return x >= xPel - 40 && x <= xPel + 20; });
        EXPECT_TRUE(fText) << "text of increment " << s.usIncrement;
    }
    // Exactly three columns for three ticks: a wider tick or a text reaching down into these rows
    // would add more.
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
    // Length and breadth share one value, the length in the low half and the breadth in the high
    // half. Only the breadth was set, so the length is the slider's own choice and just gets a
    // lower bound.
    const ULONG shaft = LONGFROMMR(
        WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SHAFTDIMENSIONS, 0), nullptr));
    EXPECT_EQ(shaft >> 16, 10u) << "shaft breadth";
    EXPECT_GT(shaft & 0xFFFF, 100u) << "a shaft along most of the window's 140 pels";
    const ULONG arm = LONGFROMMR(
        WinSendMsg(hwnd, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMDIMENSIONS, 0), nullptr));
    // Comes back packed as it was set, 10 along the shaft and 15 across it.
    EXPECT_EQ(arm, 10u | (15u << 16));
    // Nothing here examines the notification from SetArm; it is dropped so that it does not show
    // up in a later test.
    TakeLog();
}

// ---------------------------------------------------------------------------------------------------------
// Entry field.

TEST(WinEntryField, TextChangesAreAnnouncedAndTheLimitHolds)
{
    Panel panel;
    // Starts with the text 100, so the first case, which sets an empty text, is a real change and
    // is announced.
    const HWND hwnd = panel.Create(WC_ENTRYFIELD, WS_GROUP | WS_TABSTOP | ES_RIGHT | ES_AUTOSCROLL | ES_MARGIN, 155,
                                   133, 55, 15, 1029, nullptr, "100");
    ASSERT_NE(hwnd, NULLHANDLE);
    // Sent by id through the owner, which also shows that the control can be found under 1029.
    EXPECT_TRUE(LONGFROMMR(WinSendDlgItemMsg(panel.hwndClient, 1029, EM_SETTEXTLIMIT, MPFROMSHORT(5), nullptr)));
    // Probed keys carry no window, so the field must have the focus to receive them.
    WinSetFocus(HWND_DESKTOP, hwnd);
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    // Type sends a character and Key a virtual key. The two SetText kinds replace the whole text,
    // from the window thread or from another one.
    enum Kind { Type, Key, SetText, SetTextFromWorker };
    const struct {
        const char* pszName;
        Kind kind;
        USHORT usKey;  // Type: a character; Key: a VK_
        const char* pszText;
        const char* pszExpected;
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
    // Each case builds on the text and the cursor left by the one before. At 4401, the left key
    // puts the cursor before the 1, so a typed 9 gives 44091; this fits because the backspace had
    // made room for a fifth character.
    for (const auto& c : aCases) {
        switch (c.kind) {
        case Type: ASSERT_TRUE(vtx::win::ProbeKey(0, c.usKey, 0)) << c.pszName; break;
        // Same probe as for a character, but with the value in the first place, where the virtual
        // key goes.
        case Key: ASSERT_TRUE(vtx::win::ProbeKey(c.usKey, 0, 0)) << c.pszName; break;
        case SetText: ASSERT_TRUE(WinSetWindowText(hwnd, c.pszText)) << c.pszName; break;
        case SetTextFromWorker: {
            std::atomic<bool> fDone{false};
            std::thread worker([&] {
                // Like the slider's worker, this thread needs a queue of its own to reach the
                // field's window.
                HAB hab = WinInitialize(0);
                HMQ hmq = WinCreateMsgQueue(hab, 0);
                WinSetWindowText(hwnd, c.pszText);
                WinDestroyMsgQueue(hmq);
                WinTerminate(hab);
                fDone = true;
            });
            // Setting the text is completed by the window thread, so it has to pump until the
            // worker reports back.
            while (!fDone) {
                vtx::test::PumpMessages(WindowHab(), 5);
            }
            worker.join();
            break;
        }
        }
        vtx::test::PumpMessages(WindowHab(), 20);
        const auto notes = Only(TakeLog(), {WM_CONTROL});
        // Counts exactly: a text cut to the limit is announced once and not per character, and a
        // refused character or a mere cursor movement is not announced.
        ASSERT_EQ(notes.size(), c.cChanges) << c.pszName;
        for (const Seen& s : notes) {
            EXPECT_EQ(s.mp1, 1029u | (ULONG(EN_CHANGE) << 16)) << c.pszName;
            // For the entry field mp2 carries the control's window, where the slider puts its
            // position.
            EXPECT_EQ(s.mp2, hwnd) << c.pszName;
        }
        // Room for the five characters of the limit and the NUL.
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
    // BMP rows are padded to a multiple of four bytes. A width of 15 needs 45 bytes and takes 48;
    // a width of 20 needs 60 and gets no padding.
    const int cbRow = (w * 3 + 3) & ~3;
    const ULONG cbImage = static_cast<ULONG>(cbRow * h);
    // 54 is the 14-byte file header plus the 40-byte info header. Starting from zeros settles the
    // padding and every header field not set below.
    std::vector<BYTE> bytes(54 + cbImage, 0);
    auto put32 = [&](size_t off, ULONG v) {
        // BMP numbers are little-endian, so the lowest byte goes first whatever the machine's own
        // order.
        for (int i = 0; i < 4; ++i)
            bytes[off + i] = static_cast<BYTE>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<ULONG>(bytes.size()));
    // Where the pels start, directly after both headers.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<ULONG>(w));
    put32(22, static_cast<ULONG>(h));
    // One plane and 24 bits per pel. Both are 16-bit fields whose high bytes stay zero.
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, cbImage);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            BYTE* p = &bytes[54 + y * cbRow + x * 3];
            // Pels are stored blue, green, red, while rgb holds red highest, so its low byte comes
            // first. The order of the rows makes no difference in a picture of one colour.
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
    // The packing puts this pointer right behind the two-byte field, without the padding a
    // compiler would otherwise insert.
    PSZ pszText;
    HMODULE hmod;
    USHORT cBitmaps;
    // Five is the limit for CreateGraphicButton, which fills one entry per bitmap.
    USHORT aid[5];
} __attribute__((packed, aligned(2)));
// The button is handed this struct as if it were a GBTNCDATA, so the ids have to start at the same
// offset; any difference stops the build.
static_assert(offsetof(GraphicData, aid) == offsetof(GBTNCDATA, aidBitmap));

// Neighbours differ, the last and the first included, so each step of the animation changes the
// colour that is read.
const ULONG aFrameRgb[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

HWND CreateGraphicButton(Panel& panel, ULONG id, USHORT idFirst, USHORT cBitmaps)
{
    // The class has to exist before the window is created. Checks in this function do not abort,
    // because it must return a handle.
    EXPECT_TRUE(WinRegisterGraphicButton());
    const HWND hwnd = panel.Create(WC_GRAPHICBUTTON, WS_TABSTOP | GBS_ANIMATION, 20, 12, 50, 20, id);
    GraphicData data{1, const_cast<PSZ>(""), NULLHANDLE, cBitmaps, {}};
    // The bitmaps must be registered under consecutive ids from idFirst, and cBitmaps must not
    // exceed 5.
    for (USHORT i = 0; i < cBitmaps; ++i) {
        data.aid[i] = static_cast<USHORT>(idFirst + i);
    }
    // The record is a local variable, which is enough because WinSendMsg returns only after the
    // button has processed the message.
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
    // The middle of the 50 x 20 button, which the bitmaps cover although they are smaller.
    auto centre = [&] { return Pel(hwnd, 25, 10); };
    EXPECT_EQ(centre(), aFrameRgb[0]) << "the first bitmap before the animation";

    ASSERT_TRUE(LONGFROMMR(WinSendMsg(hwnd, GBM_ANIMATE, MPFROMLONG(TRUE), MPFROMLONG(TRUE))));
    // Starts with the frame visible right after switching on, which must still be the first one.
    std::vector<ULONG> shown{centre()};
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < tEnd) {
        vtx::test::PumpMessages(WindowHab(), 10);
        // Only changes are recorded, so the list gives the order of the frames and not how long
        // each stayed.
        if (centre() != shown.back()) {
            shown.push_back(centre());
        }
    }
    // Five bitmaps and the first once more. Six entries within 1500 ms also mean that a frame
    // lasts less than 300 ms on average.
    ASSERT_GE(shown.size(), 6u) << "every bitmap, and round again";
    for (size_t i = 0; i < shown.size(); ++i) {
        // The index wraps, so entry 5 must be the first colour again.
        EXPECT_EQ(shown[i], aFrameRgb[i % 5]) << "in order, frame " << i;
    }

    ASSERT_TRUE(LONGFROMMR(WinSendMsg(hwnd, GBM_ANIMATE, MPFROMLONG(FALSE), MPFROMLONG(TRUE))));
    vtx::test::PumpMessages(WindowHab(), 20);
    const ULONG stopped = centre();
    // Longer than the average frame time shown above. A timer still running would have come due by
    // now, and the pumping that follows would let it change the picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    vtx::test::PumpMessages(WindowHab(), 50);
    EXPECT_EQ(centre(), stopped) << "stopped where it was";
    TakeLog();
}

TEST(WinGraphicButton, BitmapArrayGivesTheMemberForTheScreen)
{
    // The cases are built around the actual width, so the test holds on a screen of any size.
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    // Static, so the path outlasts the test along with the registration that was given a pointer
    // to it.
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
        // The first member needs a screen of at least cxLarge, and one pel more than the screen
        // has rules it out. The 0 of the second suits every screen, so the small bitmap is what
        // remains.
        const vtx::win::BitmapArrayMember aMembers[] = {{c.cxLarge, s_large.c_str()}, {0, s_small.c_str()}};
        vtx::win::RegisterBitmapArray(c.id, aMembers, 2);
        const HWND hwnd = CreateGraphicButton(panel, 1034, c.id, 1);
        EXPECT_EQ(Pel(hwnd, 25, 10), c.rgbExpected) << c.pszName;
        // The next case creates a button with the same id at the same place, so this one has to go
        // first.
        WinDestroyWindow(hwnd);
    }
}

TEST(WinButtons, AClickTellsTheOwnerOnlyWhenLetGoOverTheButton)
{
    static const std::string s_path = WriteBmp("stop", 15, 15, 0xFF0000);
    vtx::win::RegisterBitmapFile(9220, s_path.c_str());
    Panel panel;
    const HWND hwndGraphic = CreateGraphicButton(panel, 1034, 9220, 1);
    // The tilde marks the mnemonic. At x 100 to 160 this button stays clear of the graphic one at
    // 20 to 70.
    const HWND hwndPush = panel.Create(WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 100, 12, 60, 20, 1101, nullptr, "~OK");
    vtx::test::PumpMessages(WindowHab());
    TakeLog();
    const struct {
        const char* pszName;
        HWND hwnd;
        LONG xUp;  // where button 1 is let go, in the button's pels
        ULONG msg;  // 0: nothing told
        ULONG mp1;
        ULONG mp2;
    } aCases[] = {
        {"graphic button clicked", hwndGraphic, 25, WM_CONTROL, 1034u | (ULONG(GBN_BUTTONUP) << 16), 0},
        {"graphic button left before letting go", hwndGraphic, 200, 0, 0, 0},
        {"push button clicked", hwndPush, 30, WM_COMMAND, 1101, CMDSRC_PUSHBUTTON | (1u << 16)},
        {"push button left before letting go", hwndPush, 200, 0, 0, 0},
    };
    using vtx::win::ProbeMouseAction;
    for (const auto& c : aCases) {
        // The point (20, 10) lies inside both buttons. Letting go at x 200 is outside the button
        // pressed and, in either case, not over the other one.
        panel.Mouse(ProbeMouseAction::Button1Down, c.hwnd, 20, 10);
        panel.Mouse(ProbeMouseAction::Move, c.hwnd, c.xUp, 10);
        panel.Mouse(ProbeMouseAction::Button1Up, c.hwnd, c.xUp, 10);
        const auto log = TakeLog();
        // The log is compared unfiltered, so a WM_CONTROL in place of a WM_COMMAND, or in addition
        // to it, would fail too.
        ASSERT_EQ(log.size(), c.msg != 0 ? 1u : 0u) << c.pszName;
        if (c.msg != 0) {
            EXPECT_EQ(log[0].msg, c.msg) << c.pszName;
            EXPECT_EQ(log[0].hwnd, panel.hwndClient) << c.pszName;
            EXPECT_EQ(log[0].mp1, c.mp1) << c.pszName;
            // For the push button the low half names the source of the command and the high half
            // says that the pointer was used; the graphic button sends 0.
            EXPECT_EQ(log[0].mp2, c.mp2) << c.pszName;
        }
    }
}

}  // namespace
