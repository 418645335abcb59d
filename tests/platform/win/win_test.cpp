// Conformance of the window services: anchor blocks and queues, sends across threads, classes and frames, the
// order of the messages the layer sends, positions, border sizes, message boxes and the last-error record.
// Runs on the main thread (the window thread) with Qt's offscreen platform.
#include "platform/dos/dos.h"
#include "platform/win/probe/probe.h"
#include "platform/win/win.h"
#include "tests/support/MessageSequence.h"
#include "tests/support/WindowThread.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using vtx::test::MatchesSequence;
using vtx::test::Only;
using vtx::test::WindowHab;
using namespace vtx::test::seqflags;

// GoogleTest takes ownership of the environment, so nothing here deletes it. The initializer runs
// during static initialization, which registers the environment before the first test starts.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new vtx::test::WindowThread);

using Seen = vtx::test::SeenMessage;
// Shared by the tests that use RecordingProc. Messages pile up here until TakeLog fetches them, so
// a test empties the log just before the step it wants to measure.
vtx::test::MessageLog g_log;

// Called with its result ignored, it drops what earlier steps such as window creation left behind;
// called again after the step, it gives just that step's messages.
std::vector<Seen> TakeLog()
{
    return g_log.Take();
}

constexpr ULONG WM_TEST = WM_USER + 1;

// Logs each message before handling it, so messages that the handling itself sends come later in
// the log. The log entry is made for every message, including those passed on to WinDefWindowProc.
MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    g_log.Add(hwnd, msg, mp1, mp2);
    switch (msg) {
    // The reply depends on the parameter, so a sender can tell a real answer from a failed send:
    // 41 comes back as 42, while an abandoned send gives 0.
    case WM_TEST: return MRFROMLONG(LONGFROMMP(mp1) + 1);
    // mp1 carries the presentation space and mp2 the rectangle to fill. FALSE tells the sender
    // that the background has been dealt with here.
    case WM_ERASEBACKGROUND:
        WinFillRect(HPS(LONGFROMMP(mp1)), static_cast<PRECTL>(PVOIDFROMMP(mp2)), CLR_PALEGRAY);
        return MRFROMLONG(FALSE);
    // Kept away from WinDefWindowProc, so no default close handling runs. The frame test relies on
    // this when it expects the frame to exist after WM_CLOSE.
    case WM_CLOSE: return nullptr;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Each test registers the same name again, so repeated registration in one process has to succeed.
// ASSERT_TRUE leaves only this helper, not the calling test; a failure shows up there as a window
// that could not be created.
void RegisterRecordingClass(ULONG flStyle = CS_SIZEREDRAW | CS_MOVENOTIFY)
{
    ASSERT_TRUE(WinRegisterClass(WindowHab(), "TESTCLIENT", RecordingProc, flStyle, 0));
}

HWND CreateObjectWindow()
{
    RegisterRecordingClass();
    // A child of HWND_OBJECT has no place on the screen, so sizing and painting do not add
    // messages to the log, and tests can count exact entries.
    return WinCreateWindow(HWND_OBJECT, "TESTCLIENT", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
}

TEST(WinQueue, AnchorBlockAndQueueArePerThread)
{
    EXPECT_EQ(WinInitialize(0), WindowHab()) << "a second WinInitialize gives the thread's anchor block again";
    // The window thread already owns a queue, so a second one must be refused. The next two lines
    // read the error record in order: first the code, then zero because the first read consumed
    // it.
    EXPECT_EQ(WinCreateMsgQueue(WindowHab(), 0), NULLHANDLE);
    EXPECT_EQ(WinGetLastError(WindowHab()), MAKEERRORID(SEVERITY_ERROR, PMERR_MSG_QUEUE_ALREADY_EXISTS));
    EXPECT_EQ(WinGetLastError(WindowHab()), 0u) << "WinGetLastError clears the record";

    HAB habWorker = NULLHANDLE;
    HMQ hmqWorker = NULLHANDLE;
    BOOL fTerminated = FALSE;
    // The worker only stores its results; the checks come after join, which also makes the plain
    // variables safe to read without atomics.
    std::thread worker([&] {
        habWorker = WinInitialize(0);
        hmqWorker = WinCreateMsgQueue(habWorker, 0);
        // The queue belongs to the worker's anchor block, so it is destroyed before WinTerminate
        // gives that anchor block up.
        WinDestroyMsgQueue(hmqWorker);
        fTerminated = WinTerminate(habWorker);
    });
    worker.join();
    EXPECT_NE(habWorker, NULLHANDLE);
    EXPECT_NE(habWorker, WindowHab());
    EXPECT_NE(hmqWorker, NULLHANDLE);
    EXPECT_TRUE(fTerminated);
}

TEST(WinQueue, PostedMessagesKeepOrderAndQuitEndsTheLoop)
{
    HWND hwnd = CreateObjectWindow();
    ASSERT_NE(hwnd, NULLHANDLE);
    // Drops the creation messages, since the size check below expects exactly the four posted
    // ones.
    TakeLog();
    // WM_TEST appears twice, so the message number alone would not reveal a swap of those two. The
    // index travelling in mp1 does.
    const ULONG aPosted[] = {WM_TEST, WM_USER + 7, WM_TEST, WM_USER + 3};
    for (ULONG i = 0; i < std::size(aPosted); ++i) {
        ASSERT_TRUE(WinPostMsg(hwnd, aPosted[i], MPFROMLONG(i), nullptr));
    }
    ASSERT_TRUE(WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr));
    ASSERT_TRUE(WinPostMsg(hwnd, WM_USER + 9, nullptr, nullptr)) << "posted after WM_QUIT: stays queued";
    QMSG qmsg;
    int cLoops = 0;
    // WinGetMsg returns FALSE for WM_QUIT but still fills qmsg, which is why the message can be
    // checked after the loop. WM_QUIT is not dispatched and not counted, leaving four rounds.
    while (WinGetMsg(WindowHab(), &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(WindowHab(), &qmsg);
        ++cLoops;
    }
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    EXPECT_EQ(cLoops, 4);
    auto log = TakeLog();
    // An assertion rather than an expectation, because the loop below indexes the log by the
    // posted count.
    ASSERT_EQ(log.size(), std::size(aPosted));
    for (ULONG i = 0; i < std::size(aPosted); ++i) {
        EXPECT_EQ(log[i].msg, aPosted[i]) << i;
        EXPECT_EQ(log[i].mp1, i) << i;
    }
    // Shows that WM_QUIT ends the loop without emptying the queue. Fetching the message also keeps
    // it from turning up in a later test's loop.
    ASSERT_TRUE(WinGetMsg(WindowHab(), &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_USER + 9);
    WinDestroyWindow(hwnd);
}

// The worker's send blocks until this thread enters WinGetMsg, which runs the window procedure
// here and hands the reply back. The worker then posts WM_QUIT, and that ends this thread's loop.
TEST(WinQueue, SendFromWorkerRunsOnTheWindowThreadAndWaits)
{
    HWND hwnd = CreateObjectWindow();
    TakeLog();
    std::atomic<ULONG> result{0};
    std::atomic<bool> fReturned{false};
    std::thread worker([&] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        result = LONGFROMMR(WinSendMsg(hwnd, WM_TEST, MPFROMLONG(41), nullptr));
        fReturned = true;
        // Must follow the send: posted earlier, WM_QUIT could end the window thread's loop before
        // the send was served, and join would then wait forever.
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    // The worker cannot return before this thread serves its send.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The sleep gives the worker time to reach its send. A worker that starts late has not
    // returned either, so slow scheduling cannot make this check fail.
    EXPECT_FALSE(fReturned.load());
    QMSG qmsg;
    while (WinGetMsg(WindowHab(), &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(WindowHab(), &qmsg);
    }
    worker.join();
    EXPECT_EQ(result.load(), 42u);
    auto log = TakeLog();
    // One entry only: the sent message is served inside WinGetMsg, and WM_QUIT ends the loop
    // without reaching the window procedure.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, WM_TEST);
    // The log keeps the thread on which the procedure ran, which must be the window's owner and
    // not the sender.
    EXPECT_EQ(log[0].thread, std::this_thread::get_id());
    WinDestroyWindow(hwnd);
}

TEST(WinQueue, SendIsServedInsideAModalLoop)
{
    HWND hwnd = CreateObjectWindow();
    TakeLog();
    std::atomic<ULONG> result{0};
    std::thread worker([&] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        // Sent while the window thread sits in the box; the box is answered only once the send returned.
        vtx::win::MessageBoxSeen box;
        // Waiting for the box first proves that the window thread is in the modal loop when the
        // send arrives. Without a box nothing is sent, and result stays 0 instead of 7.
        if (vtx::win::WaitForMessageBox(10000, &box)) {
            result = LONGFROMMR(WinSendMsg(hwnd, WM_TEST, MPFROMLONG(6), nullptr));
            // Reached only after the send has been answered. A modal loop that served no sends
            // would leave the worker blocked here and the box open.
            vtx::win::PressMessageBoxButton(box.hwnd, MBID_OK);
        }
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    // Blocks this thread until the worker presses OK, so no message loop of the test's own is
    // running while the send is served.
    const ULONG mbid = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Send me", "Modal", 7, MB_OK | MB_INFORMATION);
    worker.join();
    EXPECT_EQ(mbid, MBID_OK);
    EXPECT_EQ(result.load(), 7u);
    WinDestroyWindow(hwnd);
}

TEST(WinMessageBox, WorkerBoxIsShownByTheWindowThreadWhichKeepsDispatching)
{
    HWND hwnd = CreateObjectWindow();
    TakeLog();
    std::atomic<ULONG> mbid{0};
    std::atomic<bool> fReturned{false};
    // Set up before the worker starts, so the answer is already waiting whenever the box opens.
    // The outcome is collected later through box.get().
    auto box = vtx::test::AnswerNextMessageBox(MBID_CANCEL, 10000);
    std::thread worker([&] {
        // This worker creates no message queue: an anchor block is enough to ask for a box,
        // because the window thread shows it.
        HAB hab = WinInitialize(0);
        mbid = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "15.01.24 12:00:00\nThe text", "Fehlermeldung", 1006,
                             MB_OKCANCEL | MB_ERROR | MB_MOVEABLE);
        fReturned = true;
        // Posted once the box has been answered, so the window thread keeps dispatching for as
        // long as the box is up.
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        WinTerminate(hab);
    });
    // While the box is up, posted messages still reach the window.
    WinPostMsg(hwnd, WM_USER + 5, nullptr, nullptr);
    QMSG qmsg;
    while (WinGetMsg(WindowHab(), &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(WindowHab(), &qmsg);
    }
    worker.join();
    const vtx::test::SeenBox seen = box.get();
    // The caption, text and id below describe a box that was seen, so they are checked only if
    // there was one.
    ASSERT_TRUE(seen.fShown);
    EXPECT_EQ(seen.caption, "Fehlermeldung");
    EXPECT_EQ(seen.text, "15.01.24 12:00:00\nThe text") << "the line feed is kept";
    EXPECT_EQ(seen.idWindow, 1006u);
    EXPECT_EQ(mbid.load(), MBID_CANCEL);
    // The sequence must match in full, so the posted message has to arrive exactly once.
    EXPECT_TRUE(MatchesSequence(Only(TakeLog(), {WM_USER + 5}), {{WM_USER + 5}}));
    WinDestroyWindow(hwnd);
}

constexpr ULONG flDisplayFrame = FCF_SIZEBORDER | FCF_TASKLIST | FCF_NOBYTEALIGN | FCF_ACCELTABLE;
constexpr ULONG flControlFrame = FCF_DLGBORDER | FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER | FCF_ACCELTABLE;
constexpr ULONG flSwpShow = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_RESTORE;
constexpr ULONG flSwpHide = SWP_SIZE | SWP_MOVE | SWP_HIDE;
// Pins the numeric values at compile time, so a changed flag in the header stops the build. The
// first is 0x8 + 0x800 + 0x1000 + 0x8000 = 0x9808.
static_assert(flDisplayFrame == 0x9808 && flControlFrame == 0xB100);
// Showing adds up to 0x1 + 0x2 + 0x8 + 0x80 + 0x1000 = 0x108B, hiding to 0x1 + 0x2 + 0x10 = 0x13.
static_assert(flSwpShow == 0x108B && flSwpHide == 0x0013);

// Follows one frame from creation to destruction. Each stage empties the log, so the sequences
// checked later hold nothing from the stage before, and the stages cannot be reordered.
TEST(WinFrame, CreationShowingAndSizingSendTheirMessagesInOrder)
{
    RegisterRecordingClass();
    TakeLog();
    ULONG fl = flDisplayFrame;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "TESTCLIENT", "", 0, NULLHANDLE, 1000,
                                        &hwndClient);
    ASSERT_NE(hwndFrame, NULLHANDLE);
    ASSERT_NE(hwndClient, NULLHANDLE);
    EXPECT_EQ(WinWindowFromID(hwndFrame, FID_CLIENT), hwndClient);
    {
        auto log = TakeLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0].msg, WM_CREATE) << "WM_CREATE runs inside WinCreateStdWindow";
        EXPECT_EQ(log[0].hwnd, hwndClient);
    }
    // The window procedure writes the answer through the pointer in mp1 and returns TRUE. The
    // sizes computed below build on these values instead of assuming a border width.
    POINTL ptlBorder{};
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(hwndFrame, WM_QUERYBORDERSIZE, MPFROMP(&ptlBorder), nullptr)));
    EXPECT_EQ(ptlBorder.x, WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER));

    // A frame of zero size is not on the screen; placing it shows it.
    ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, 100, 50, 512, 384, flSwpShow));
    vtx::test::PumpMessages(WindowHab());
    // The frame has a border but no title bar or menu, so the client is the frame less one border
    // on each side.
    const ULONG cxClient = 512 - 2 * ptlBorder.x;
    const ULONG cyClient = 384 - 2 * ptlBorder.y;
    std::vector<Seen> shown;
    for (const Seen& s : Only(TakeLog(), {WM_SIZE, WM_ERASEBACKGROUND, WM_PAINT})) {
        if (s.hwnd == hwndClient) {
            shown.push_back(s);
        }
    }
    // seqMp2 makes the matcher compare mp2, where WM_SIZE packs the new width in the low 16 bits
    // and the new height in the high 16 bits. The other two messages are matched by number and
    // order.
    ASSERT_TRUE(
        MatchesSequence(shown, {{WM_SIZE, seqMp2, 0, cxClient | (cyClient << 16)}, {WM_ERASEBACKGROUND}, {WM_PAINT}}));

    // The border WM_SETBORDERSIZE sets is what WM_QUERYBORDERSIZE gives, and the client grows into it.
    WinSendMsg(hwndFrame, WM_SETBORDERSIZE, MPFROMLONG(5), MPFROMLONG(5));
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(hwndFrame, WM_QUERYBORDERSIZE, MPFROMP(&ptlBorder), nullptr)));
    EXPECT_EQ(ptlBorder.x, 5);
    EXPECT_EQ(ptlBorder.y, 5);
    vtx::test::PumpMessages(WindowHab());
    RECTL rclClient{};
    ASSERT_TRUE(WinQueryWindowRect(hwndClient, &rclClient));
    // With a border of 5 on each side, the 512 by 384 frame leaves 512 - 10 = 502 and 384 - 10 =
    // 374. The rectangle starts at 0, so its right and top edges equal the size.
    EXPECT_EQ(rclClient.xRight, 502);
    EXPECT_EQ(rclClient.yTop, 374);
    auto resized = TakeLog();
    EXPECT_TRUE(MatchesSequence(Only(resized, {WM_SIZE, WM_ERASEBACKGROUND, WM_PAINT}),
                                {{WM_SIZE}, {WM_ERASEBACKGROUND}, {WM_PAINT}}))
        << "CS_SIZEREDRAW repaints the whole client on a size change";

    // Closing the frame asks the client; the window stays.
    WinPostMsg(hwndFrame, WM_CLOSE, nullptr, nullptr);
    vtx::test::PumpMessages(WindowHab());
    EXPECT_TRUE(MatchesSequence(Only(TakeLog(), {WM_CLOSE}), {{WM_CLOSE}}));
    EXPECT_TRUE(WinIsWindow(WindowHab(), hwndFrame));

    WinDestroyWindow(hwndFrame);
    // One entry, the client's: the frame itself does not run RecordingProc and so leaves nothing
    // in the log.
    EXPECT_TRUE(MatchesSequence(Only(TakeLog(), {WM_DESTROY}), {{WM_DESTROY}}));
    EXPECT_FALSE(WinIsWindow(WindowHab(), hwndClient)) << "the client goes with its frame";
}

TEST(WinPaint, PaintComesOnlyOnceTheQueueIsEmpty)
{
    RegisterRecordingClass();
    ULONG fl = flControlFrame;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "TESTCLIENT", "", 0, NULLHANDLE, 1001, &hwndClient);
    ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, 10, 10, 200, 100, flSwpShow));
    vtx::test::PumpMessages(WindowHab());
    // The first showing brings its own paint and erase messages. They are pumped out and dropped,
    // so that what follows stems from the invalidations below.
    TakeLog();

    RECTL rcl{5, 5, 20, 20};
    // Invalidated before the two posts, so a layer that queued WM_PAINT in order of arrival would
    // deliver it first and fail the sequence.
    ASSERT_TRUE(WinInvalidateRect(hwndClient, &rcl, FALSE));
    WinPostMsg(hwndClient, WM_USER + 1, nullptr, nullptr);
    WinPostMsg(hwndClient, WM_USER + 2, nullptr, nullptr);
    WinInvalidateRect(hwndClient, nullptr, FALSE);  // a second invalidation: still one WM_PAINT
    vtx::test::PumpMessages(WindowHab());
    // WM_ERASEBACKGROUND is in the filter though it is not in the expected sequence; filtered out,
    // a stray one would go unnoticed.
    EXPECT_TRUE(MatchesSequence(Only(TakeLog(), {WM_USER + 1, WM_USER + 2, WM_PAINT, WM_ERASEBACKGROUND}),
                                {{WM_USER + 1}, {WM_USER + 2}, {WM_PAINT}}))
        << "the program's own invalidation gives no WM_ERASEBACKGROUND";
    // RecordingProc leaves WM_PAINT to WinDefWindowProc, which must validate the window. Otherwise
    // the paint would come back in this second pump.
    vtx::test::PumpMessages(WindowHab());
    EXPECT_TRUE(MatchesSequence(Only(TakeLog(), {WM_PAINT}), {})) << "a valid window gets no WM_PAINT";
    WinDestroyWindow(hwndFrame);
}

TEST(WinPosition, SetWindowPosAndQueryWindowPosAgreeInBottomLeftCoordinates)
{
    RegisterRecordingClass();
    ULONG fl = flDisplayFrame;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "TESTCLIENT", "", 0, NULLHANDLE, 1000, &hwndClient);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    ASSERT_GT(cxScreen, 0);
    ASSERT_GT(cyScreen, 0);
    // The third case puts the frame's top edge at y + cy = cyScreen, flush with the top of the
    // screen, where an error in turning bottom-left into top-left coordinates would show. The last
    // one hides the frame at zero size and must still read back as set.
    const struct {
        LONG x, y, cx, cy;
        ULONG fl;
    } aCases[] = {
        {144, 108, 512, 384, flSwpShow},
        {0, 0, 300, 200, flSwpShow},
        {10, cyScreen - 200, 300, 200, SWP_MOVE | SWP_SIZE},
        {0, 0, 0, 0, flSwpHide},
    };
    for (const auto& c : aCases) {
        ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, c.x, c.y, c.cx, c.cy, c.fl));
        // Pumping before the query lets messages caused by the placement run first, so a late
        // change of the position would be caught.
        vtx::test::PumpMessages(WindowHab(), 20);
        SWP swp{};
        ASSERT_TRUE(WinQueryWindowPos(hwndFrame, &swp));
        EXPECT_EQ(swp.x, c.x);
        EXPECT_EQ(swp.y, c.y);
        EXPECT_EQ(swp.cx, c.cx);
        EXPECT_EQ(swp.cy, c.cy);
        EXPECT_EQ(swp.hwnd, hwndFrame);
        // Compared with the actual visibility and not with the flags of the case: the third case
        // passes no SWP_SHOW, yet the frame stays visible from the second.
        EXPECT_EQ((swp.fl & SWP_SHOW) != 0, WinIsWindowVisible(hwndFrame) != FALSE);
    }
    // A visible frame's record puts it back as it is.
    ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, 30, 40, 320, 240, flSwpShow));
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(hwndFrame, &swp));
    EXPECT_EQ(swp.fl & (SWP_SIZE | SWP_MOVE | SWP_SHOW), SWP_SIZE | SWP_MOVE | SWP_SHOW);
    EXPECT_TRUE(WinIsWindowShowing(hwndClient));
    ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, flSwpHide));
    // Nothing was done to the client itself; it stops showing because its frame is hidden.
    EXPECT_FALSE(WinIsWindowShowing(hwndClient)) << "a hidden frame's client";
    EXPECT_FALSE(WinIsWindowShowing(NULLHANDLE)) << "no window is no window showing";
    EXPECT_FALSE(WinIsWindowVisible(NULLHANDLE));
    WinDestroyWindow(hwndFrame);
}

// A child that fills itself with the colour index its text names.
MRESULT SolidProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
        // Replaces the update rectangle from WinBeginPaint with the whole window, so the fill does
        // not depend on which part was invalid.
        WinQueryWindowRect(hwnd, &rcl);
        char szColor[8] = {};
        WinQueryWindowText(hwnd, sizeof szColor, szColor);
        // The text is a decimal colour index, as the test writes it with std::to_string. A text
        // without digits would give index 0.
        WinFillRect(hps, &rcl, std::atoi(szColor));
        // Pairs with WinBeginPaint, which validated the window; the presentation space must not be
        // used after this.
        WinEndPaint(hps);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST(WinPosition, ZOrderStacksAChildAmongItsSiblingsAndPaintingFollows)
{
    RegisterRecordingClass();
    ASSERT_TRUE(WinRegisterClass(WindowHab(), "TESTSOLID", SolidProc, 0, 0));
    ULONG fl = flControlFrame;
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "TESTCLIENT", "", 0, NULLHANDLE, 1001, &hwndClient);
    ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, 10, 10, 200, 100, flSwpShow));
    // Red and blue overlap from x 40 to 60; blue, made later, starts on top.
    const HWND hwndRed = WinCreateWindow(hwndClient, "TESTSOLID", std::to_string(CLR_RED).c_str(), WS_VISIBLE, 10, 10,
                                         50, 30, hwndClient, HWND_TOP, 1, nullptr, nullptr);
    const HWND hwndBlue = WinCreateWindow(hwndClient, "TESTSOLID", std::to_string(CLR_BLUE).c_str(), WS_VISIBLE, 40, 10,
                                          50, 30, hwndClient, HWND_TOP, 2, nullptr, nullptr);
    ASSERT_NE(hwndRed, NULLHANDLE);
    ASSERT_NE(hwndBlue, NULLHANDLE);
    // Pumps first, so that pending paints are done before the pel is read. The start value has its
    // top byte set and so equals no expected colour if the read fails.
    const auto shown = [&](LONG x, LONG y) {
        vtx::test::PumpMessages(WindowHab(), 20);
        ULONG rgb = 0xFFFFFFFF;
        EXPECT_TRUE(vtx::win::ReadShownPel(hwndClient, x, y, &rgb));
        return rgb;
    };
    EXPECT_EQ(vtx::win::ChildrenTopFirst(hwndClient), (std::vector<HWND>{hwndBlue, hwndRed}));
    EXPECT_EQ(shown(50, 20), 0x0000FFu) << "the later child on top";

    // The cases build on each other: from blue on top, the top child becomes red, blue, red and
    // blue again. Each case therefore has to change something, and reordering them would weaken
    // the test.
    const struct {
        HWND hwnd;
        HWND hwndInsertBehind;
        HWND hwndTop;
    } aCases[] = {
        {hwndRed, HWND_TOP, hwndRed},
        {hwndRed, HWND_BOTTOM, hwndBlue},
        {hwndBlue, hwndRed, hwndRed},  // blue just behind red
        {hwndBlue, HWND_TOP, hwndBlue},
    };
    for (const auto& c : aCases) {
        // With SWP_ZORDER alone the zero position and size are ignored; the probes below would
        // fail if the child had moved or shrunk.
        ASSERT_TRUE(WinSetWindowPos(c.hwnd, c.hwndInsertBehind, 0, 0, 0, 0, SWP_ZORDER));
        const HWND hwndUnder = c.hwndTop == hwndRed ? hwndBlue : hwndRed;
        EXPECT_EQ(vtx::win::ChildrenTopFirst(hwndClient), (std::vector<HWND>{c.hwndTop, hwndUnder}))
            << c.hwnd << " behind " << c.hwndInsertBehind;
        EXPECT_EQ(shown(50, 20), c.hwndTop == hwndRed ? 0xFF0000u : 0x0000FFu) << "the overlap shows the top child";
        EXPECT_EQ(shown(20, 20), 0xFF0000u) << "red where it lies alone";
        EXPECT_EQ(shown(80, 20), 0x0000FFu) << "blue where it lies alone";
    }
    // Placed with the z-order as the control panel places its controls: moved, sized and on top at once.
    ASSERT_TRUE(WinSetWindowPos(hwndRed, HWND_TOP, 30, 10, 50, 30, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER));
    EXPECT_EQ(vtx::win::ChildrenTopFirst(hwndClient), (std::vector<HWND>{hwndRed, hwndBlue}));
    EXPECT_EQ(shown(75, 20), 0xFF0000u);
    EXPECT_EQ(shown(85, 20), 0x0000FFu);
    WinDestroyWindow(hwndFrame);
}

TEST(WinSysValue, ScreenAndBorderValues)
{
    // Lower bounds instead of exact values, since the sizes depend on the screen and style in use.
    const struct {
        LONG iValue;
        LONG lMin;
    } aCases[] = {
        {SV_CXSCREEN, 100},   {SV_CYSCREEN, 100}, {SV_CXSIZEBORDER, 1},
        {SV_CYSIZEBORDER, 1}, {SV_CXDLGFRAME, 1}, {SV_CYDLGFRAME, 1},
    };
    for (const auto& c : aCases) {
        EXPECT_GE(WinQuerySysValue(HWND_DESKTOP, c.iValue), c.lMin) << c.iValue;
    }
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, 9999), 0);
    // ERRORIDERROR drops the severity and keeps the code. It tells this 0 for an unknown index
    // apart from a genuine value of 0.
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(WindowHab())), PMERR_PARAMETER_OUT_OF_RANGE);
}

// Each entry's call returns true when the service failed as it should, so one loop can check
// return values of different types. The error record is read right after the call, before another
// service could replace it.
TEST(WinError, FailedCallsLeaveTheirCodeAndText)
{
    const struct {
        const char* pszName;
        std::function<bool()> call;
        ULONG code;
    } aCases[] = {
        {"post to no window", [] { return WinPostMsg(0x7FFFFFF0, WM_USER, nullptr, nullptr) == FALSE; },
         PMERR_INVALID_HWND},
        {"unregistered class",
         [] {
             ULONG fl = FCF_SIZEBORDER;
             HWND hwndClient;
             return WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "NOSUCHCLASS", "", 0, NULLHANDLE, 1, &hwndClient) ==
                 NULLHANDLE;
         },
         PMERR_INVALID_CLASS},
        {"class without procedure", [] { return WinRegisterClass(WindowHab(), "X", nullptr, 0, 0) == FALSE; },
         PMERR_INVALID_PARAMETER},
    };
    for (const auto& c : aCases) {
        ASSERT_TRUE(c.call()) << c.pszName;
        // A reporter takes the id, then the details.
        EXPECT_EQ(WinGetLastError(WindowHab()), MAKEERRORID(SEVERITY_ERROR, c.code)) << c.pszName;
        // The details must still be available although the id has just been taken. The block
        // belongs to the caller until WinFreeErrorInfo.
        PERRINFO pInfo = WinGetErrorInfo(WindowHab());
        ASSERT_NE(pInfo, nullptr) << c.pszName;
        const auto* pby = reinterpret_cast<const BYTE*>(pInfo);
        ULONG offText = 0;
        ULONG code = 0;
        // Two steps lead to the text: offaoffszMsg locates an array of offsets, and its first
        // entry is the offset of the string. Both count bytes from the start of the block, and
        // memcpy reads them without relying on alignment.
        std::memcpy(&offText, pby + pInfo->offaoffszMsg, sizeof offText);
        std::memcpy(&code, pby + pInfo->offBinaryData, sizeof code);
        EXPECT_EQ(code, c.code) << c.pszName;
        EXPECT_LE(code, 0xFFFFu);
        EXPECT_GT(std::strlen(reinterpret_cast<const char*>(pby + offText)), 0u) << c.pszName;
        WinFreeErrorInfo(pInfo);
    }
}

TEST(WinQueue, KilledWorkerLeavesItsBlockingSendWhichIsNeverServed)
{
    HWND hwnd = CreateObjectWindow();
    TakeLog();
    // Static because the thread function is a lambda without captures and can reach only such
    // variables.
    static std::atomic<ULONG> s_result{0};
    static HWND s_hwnd;
    s_hwnd = hwnd;
    // A start value that neither outcome produces: 0 means the send was abandoned, 2 that it was
    // served, and 99 that the worker never got past it.
    s_result = 99;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(
                  &tid,
                  [](ULONG) {
                      HAB hab = WinInitialize(0);
                      HMQ hmq = WinCreateMsgQueue(hab, 0);
                      s_result = LONGFROMMR(WinSendMsg(s_hwnd, WM_TEST, MPFROMLONG(1), nullptr));
                      WinDestroyMsgQueue(hmq);
                      WinTerminate(hab);
                  },
                  0, 0, 65536),
              NO_ERROR);
    // This thread serves no messages: only the kill can end the worker's send.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The kill releases the worker from its send, after which it still stores the result and
    // cleans up. The wait below makes sure this has happened before the result is read.
    ASSERT_EQ(DosKillThread(tid), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(s_result.load(), 0u);
    // Its parameters may have pointed into the worker's stack, which is gone: the abandoned send is dropped.
    vtx::test::PumpMessages(WindowHab(), 20);
    EXPECT_TRUE(MatchesSequence(Only(TakeLog(), {WM_TEST}), {}));
    WinDestroyWindow(hwnd);
}

// A thread that goes on after its kill (its delay ended with an error) may still send and ask for a box; both
// are dropped on the spot, never queued: the window thread, serving its queue meanwhile, must not run a send
// whose sender no longer waits, nor open a box that nobody will answer.
TEST(WinQueue, AKilledThreadsLaterSendsAndBoxesNeverReachTheWindowThread)
{
    HWND hwnd = CreateObjectWindow();
    TakeLog();
    static HWND s_hwnd;
    // Counts finished threads; the rounds run one after another, so it equals i when round i
    // begins.
    static std::atomic<int> s_cDone{0};
    s_hwnd = hwnd;
    s_cDone = 0;
    constexpr int cThreads = 50;
    // A box that wrongly opened would be answered with OK, so the test would report it through
    // fShown instead of sitting in the modal loop.
    auto box = vtx::test::AnswerNextMessageBox(MBID_OK, 3000);
    for (int i = 0; i < cThreads; ++i) {
        TID tid = 0;
        ASSERT_EQ(DosCreateThread(
                      &tid,
                      [](ULONG) {
                          HAB hab = WinInitialize(0);
                          HMQ hmq = WinCreateMsgQueue(hab, 0);
                          // An error means that the kill cut the delay short. Only then are the
                          // two calls made, so they come from a thread already marked as killed.
                          if (DosSleep(10000) != NO_ERROR) {
                              WinSendMsg(s_hwnd, WM_TEST, MPFROMLONG(2), nullptr);
                              WinMessageBox(HWND_DESKTOP, s_hwnd, "text", "caption", 0, MB_OK);
                          }
                          WinDestroyMsgQueue(hmq);
                          WinTerminate(hab);
                          ++s_cDone;
                      },
                      0, 0, 65536),
                  NO_ERROR);
        // Gives the thread time to reach its delay before the kill.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(DosKillThread(tid), NO_ERROR);
        // Serve at once, while the killed thread makes its calls.
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Earlier rounds left the count at i, so the loop runs until this round's thread raises it
        // to i + 1. The time limit keeps a stuck thread from holding the loop forever.
        while (s_cDone <= i && std::chrono::steady_clock::now() < tEnd) {
            vtx::test::PumpMessages(WindowHab(), 1);
        }
        ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    }
    EXPECT_FALSE(box.get().fShown) << "a killed thread's box was shown";
    vtx::test::PumpMessages(WindowHab(), 20);
    EXPECT_TRUE(MatchesSequence(Only(TakeLog(), {WM_TEST}), {})) << "a killed thread's send was served";
    WinDestroyWindow(hwnd);
}

}  // namespace
