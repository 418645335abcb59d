// Conformance of dialogs: WinDlgBox's modal loop and result, Esc and Close as the cancel command that
// WinDefDlgProc never acts on, Enter and mnemonics pressing buttons, and the program's About template built in
// order with its look. Runs on the main thread (the window thread, whose queue controls_test.cpp's environment
// creates) with Qt's offscreen platform; keys come through the layer's probe.
#include "platform/win/probe/probe.h"
#include "platform/win/resources.h"
#include "platform/win/win.h"
#include "tests/support/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

HAB Hab()
{
    return WinInitialize(0);
}

constexpr ULONG idTestDialog = 9100;
constexpr ULONG idOk = 101;
constexpr ULONG idApply = 102;

const DLGPRESPARAM aGray[] = {{PP_BACKGROUNDCOLORINDEX, CLR_PALEGRAY, nullptr}};
// OK comes after the static text, but the text has no WS_TABSTOP, so OK is the first tab stop.
// BS_DEFAULT makes OK the button that Enter presses. The letter after the tilde is the mnemonic,
// so 'a' presses Apply from anywhere in the dialog.
const DLGITEM aTestItems[] = {
    {WC_STATIC, 103, SS_TEXT | WS_VISIBLE, 10, 40, 100, 10, "Press a button", nullptr, 0, nullptr},
    {WC_BUTTON, idOk, BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 10, 5, 50, 15, "~OK", nullptr, 0, nullptr},
    {WC_BUTTON, idApply, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 70, 5, 50, 15, "~Apply", nullptr, 0, nullptr},
};
const DLGTEMPLATE dlgTest = {
    "Test",    FCF_TITLEBAR | FCF_SYSMENU, WS_VISIBLE | FS_DLGBORDER, 30, 30, 140, 60, 1, aGray, std::size(aTestItems),
    aTestItems};
// Registered while the program's static objects are built, so WinDlgBox can find idTestDialog as
// soon as a test runs. The size is that of the template struct alone; the items and colours are
// reached through its pointers and must live as long as it does, which is why they are static too.
const vtx::win::ResourceRegistrar registrar(vtx::win::ResourceType::Dialog, idTestDialog, &dlgTest, sizeof dlgTest);

// What the dialog procedure of a test does; set before WinDlgBox, run on the window thread.
std::function<MRESULT(HWND, ULONG, MPARAM, MPARAM)> g_script;

// WinDlgBox takes a plain function pointer, which a capturing lambda cannot be, so the call is
// passed on to g_script. The scripts capture locals of their test by reference; a test therefore
// sets its own script before it opens a dialog and never relies on one left by another test.
MRESULT TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return g_script(hwnd, msg, mp1, mp2);
}

// Ends a dialog that a broken layer would leave open, so that a failure never hangs the run.
struct Watchdog {
    // Written by the script in WM_INITDLG on the window thread and read by the watchdog's thread,
    // hence atomic. While it is still NULLHANDLE there is nothing to dismiss.
    std::atomic<HWND> hwndDlg{NULLHANDLE};
    std::atomic<bool> fDone{false};
    // Stays the last member: members are initialised in the order of declaration, and the thread
    // reads the two atomics above as soon as it starts.
    std::thread thread;
    Watchdog()
        : thread([this] {
              // The steady clock keeps the ten seconds independent of changes to the system time.
              // The loop below looks at fDone every 10 ms, so a test that ends normally waits
              // hardly longer than that in the destructor.
              const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              while (!fDone && std::chrono::steady_clock::now() < tEnd) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
              // The loop ends for either of two reasons, so fDone is looked at again: the
              // dismissal is for a dialog that ran out of time. This thread makes its own anchor
              // block and queue before it calls the window layer, and DID_ERROR then shows up as a
              // wrong result in the test's comparison.
              if (!fDone && hwndDlg != NULLHANDLE) {
                  HAB hab = WinInitialize(0);
                  HMQ hmq = WinCreateMsgQueue(hab, 0);
                  WinDismissDlg(hwndDlg, DID_ERROR);
                  WinDestroyMsgQueue(hmq);
                  WinTerminate(hab);
              }
          })
    {}
    // Sets the flag before joining; the other way round the join would last until the ten seconds
    // are over. The join itself is required, since destroying a std::thread that is still joinable
    // ends the program.
    ~Watchdog()
    {
        fDone = true;
        thread.join();
    }
};

// Guards g_otherSeen, which OtherProc fills on the window thread while the worker polls its size.
std::mutex g_otherLock;
std::vector<ULONG> g_otherSeen;  // messages the other window got while the dialog was open
std::atomic<HWND> g_hwndOpenDialog{NULLHANDLE};

// Answers a user message with the message's own number, so that a sender can tell a real answer
// from a default one: WinSendMsg with WM_USER + 2 must give WM_USER + 2. A message is recorded
// only if the dialog is visible at that moment, which is what makes the list evidence that the
// dialog's loop served this window.
MRESULT OtherProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg >= WM_USER) {
        std::lock_guard guard(g_otherLock);
        if (WinIsWindowVisible(g_hwndOpenDialog)) {
            g_otherSeen.push_back(msg);
        }
        return MRFROMLONG(msg);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST(WinDlgBox, TheLoopServesOtherWindowsAndWinDismissDlgGivesTheResult)
{
    WinRegisterClass(Hab(), "DLGTESTOTHER", OtherProc, 0, 0);
    // An object window on the window thread: while WinDlgBox blocks that thread, messages posted
    // here can be dispatched by the dialog's loop alone. Both cases share it.
    const HWND hwndOther = WinCreateWindow(HWND_OBJECT, "DLGTESTOTHER", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0,
                                           nullptr, nullptr);
    const struct {
        const char* pszName;
        bool fFromWorker;  // dismissed by the worker rather than by the procedure
        ULONG ulResult;
    } aCases[] = {
        {"dismissed by its procedure", false, 42},
        {"dismissed from another thread", true, 7},
    };
    for (const auto& c : aCases) {
        {
            // The list is global and outlasts a case. With the two entries of the first case still
            // in it, the second would pass from 2 to at least 3, and the worker's wait for a size
            // of exactly 2 would not end.
            std::lock_guard guard(g_otherLock);
            g_otherSeen.clear();
        }
        Watchdog watchdog;
        std::atomic<bool> fInitialised{false};
        std::atomic<ULONG> sendResult{0};
        std::thread worker([&] {
            HAB hab = WinInitialize(0);
            HMQ hmq = WinCreateMsgQueue(hab, 0);
            // Until WM_INITDLG has run, g_hwndOpenDialog does not hold this case's dialog. The
            // further 50 ms give the dialog time to become visible, because OtherProc does not
            // record anything before that.
            while (!fInitialised) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The two ways into another thread's window: the post returns at once, while the send
            // blocks this worker until OtherProc has answered on the window thread.
            WinPostMsg(hwndOther, WM_USER + 1, nullptr, nullptr);
            sendResult = LONGFROMMR(WinSendMsg(hwndOther, WM_USER + 2, nullptr, nullptr));
            // Both reach the other window before the dismissal, in whichever order the loop met them.
            for (bool fBoth = false; !fBoth; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
                std::lock_guard guard(g_otherLock);
                fBoth = g_otherSeen.size() == 2;
            }
            if (c.fFromWorker) {
                WinDismissDlg(g_hwndOpenDialog, c.ulResult);
            } else {
                // Makes the script call WinDismissDlg on the window thread, from inside the dialog
                // procedure; the other branch calls it right here on the worker.
                WinPostMsg(g_hwndOpenDialog, WM_USER + 9, nullptr, nullptr);
            }
            WinDestroyMsgQueue(hmq);
            WinTerminate(hab);
        });
        HWND hwndSeen = NULLHANDLE;
        g_script = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
            switch (msg) {
            case WM_INITDLG:
                hwndSeen = hwnd;
                g_hwndOpenDialog = hwnd;
                watchdog.hwndDlg = hwnd;
                // Set last, after the handles are stored, since it releases the worker that uses
                // g_hwndOpenDialog.
                fInitialised = true;
                return MRFROMLONG(FALSE);
            case WM_USER + 9: WinDismissDlg(hwnd, c.ulResult); return nullptr;
            default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
            }
        };
        const ULONG ulResult = WinDlgBox(HWND_DESKTOP, NULLHANDLE, TestDlgProc, NULLHANDLE, idTestDialog, nullptr);
        // Joined before the results are read, because the worker writes sendResult and holds
        // references to the locals of this case.
        worker.join();
        EXPECT_EQ(ulResult, c.ulResult) << c.pszName;
        EXPECT_EQ(sendResult.load(), WM_USER + 2) << c.pszName;
        {
            std::lock_guard guard(g_otherLock);
            std::sort(g_otherSeen.begin(), g_otherSeen.end());
            EXPECT_EQ(g_otherSeen, (std::vector<ULONG>{WM_USER + 1, WM_USER + 2})) << c.pszName << ": while open";
        }
        EXPECT_FALSE(WinIsWindow(Hab(), hwndSeen)) << c.pszName << ": WinDlgBox destroys the dialog";
    }
    g_hwndOpenDialog = NULLHANDLE;
    WinDestroyWindow(hwndOther);
}

TEST(WinDlgBox, CancelReachesTheProcedureAndOnlyItsOwnDismissalEndsTheDialog)
{
    Watchdog watchdog;
    struct Step {
        const char* pszName;
        std::function<void(HWND)> act;
        ULONG idCommand;  // the WM_COMMAND the procedure then gets
        USHORT usSource;
    };
    // The order matters: the script dismisses the dialog on idOk, so the step that presses OK has
    // to be the last one. The steps before it must yield a different command, or the remaining
    // ones would never run.
    const std::vector<Step> aSteps = {
        {"Esc", [](HWND) { vtx::win::ProbeKey(VK_ESC, 0, 0); }, DID_CANCEL, CMDSRC_OTHER},
        // The host's Close button (the system menu's Close) gives the dialog WM_CLOSE.
        {"Close", [](HWND hwnd) { WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr); }, DID_CANCEL, CMDSRC_OTHER},
        {"mnemonic letter", [](HWND) { vtx::win::ProbeKey(0, 'a', 0); }, idApply, CMDSRC_PUSHBUTTON},
        {"Enter", [](HWND) { vtx::win::ProbeKey(VK_NEWLINE, 0, 0); }, idOk, CMDSRC_PUSHBUTTON},
    };
    struct Got {
        ULONG idCommand;
        USHORT usSource;
        bool fVisible;
    };
    std::vector<Got> got;
    size_t iStep = 0;
    constexpr ULONG WM_NEXTSTEP = WM_USER + 1;
    g_script = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        switch (msg) {
        case WM_INITDLG:
            watchdog.hwndDlg = hwnd;
            // Posted rather than acted on here, so that the first key comes when WM_INITDLG has
            // returned and the dialog has placed its focus.
            WinPostMsg(hwnd, WM_NEXTSTEP, nullptr, nullptr);
            return MRFROMLONG(FALSE);  // the first tab stop, OK, takes the focus
        case WM_NEXTSTEP:
            vtx::test::PumpMessages(Hab(), 20);  // the focus settles before the key
            aSteps[iStep].act(hwnd);
            return nullptr;
        case WM_COMMAND:
            // Ignored as the About box ignores it: only OK ends the dialog.
            got.push_back(Got{SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), WinIsWindowVisible(hwnd) != FALSE});
            // Each command drives the next step: the one from Esc moves iStep from 0 to 1 and
            // posts WM_NEXTSTEP for Close. A step that gives no command stops the chain, and the
            // watchdog then ends the dialog.
            if (SHORT1FROMMP(mp1) == idOk) {
                WinDismissDlg(hwnd, idOk);
            } else if (++iStep < aSteps.size()) {
                WinPostMsg(hwnd, WM_NEXTSTEP, nullptr, nullptr);
            }
            return nullptr;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }
    };
    const ULONG ulResult = WinDlgBox(HWND_DESKTOP, NULLHANDLE, TestDlgProc, NULLHANDLE, idTestDialog, nullptr);
    EXPECT_EQ(ulResult, idOk);
    // An assertion that stops the test, since the loop below indexes got by the steps.
    ASSERT_EQ(got.size(), aSteps.size());
    for (size_t i = 0; i < aSteps.size(); ++i) {
        EXPECT_EQ(got[i].idCommand, aSteps[i].idCommand) << aSteps[i].pszName;
        EXPECT_EQ(got[i].usSource, aSteps[i].usSource) << aSteps[i].pszName;
        EXPECT_TRUE(got[i].fVisible) << aSteps[i].pszName << ": the dialog is still open";
    }
}

// The probe gives each dialog once, oldest first, active or not: here a second dialog opens inside the first
// one's loop, and the first, dismissed under it, stays open until the second ends.
TEST(WinDlgBox, TheProbeGivesEveryOpenDialogOnceAndANestedOneToo)
{
    Watchdog watchdog;
    constexpr ULONG WM_OPENINNER = WM_USER + 1;
    std::atomic<HWND> hwndOuter{NULLHANDLE};
    ULONG ulInner = 0;
    g_script = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        switch (msg) {
        case WM_INITDLG:
            // Both dialogs run this script from the same template. The first WM_INITDLG finds
            // hwndOuter empty and is the outer one's; the second leaves it alone, so the inner
            // dialog does not open a third.
            if (hwndOuter == NULLHANDLE) {
                hwndOuter = hwnd;
                watchdog.hwndDlg = hwnd;
                WinPostMsg(hwnd, WM_OPENINNER, nullptr, nullptr);
            }
            return MRFROMLONG(FALSE);
        case WM_OPENINNER:
            // Runs a second modal loop inside the outer dialog's message handler. The outer
            // WinDlgBox cannot return before this call does, however early its own dialog was
            // dismissed.
            ulInner = WinDlgBox(HWND_DESKTOP, hwnd, TestDlgProc, NULLHANDLE, idTestDialog, nullptr);
            return nullptr;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }
    };
    std::vector<vtx::win::DialogSeen> seen;
    bool fOuterStillOpen = false;
    bool fGivenAgain = true;
    std::thread worker([&] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        for (int i = 0; i < 2; ++i) {
            vtx::win::DialogSeen dialog;
            if (vtx::win::WaitForDialog(5000, &dialog)) {
                seen.push_back(dialog);
            }
        }
        if (seen.size() == 2) {
            // The outer dialog is dismissed first, with 1, while the inner loop is still on top of
            // it. After 100 ms its window must still exist; dismissing the inner one with 2 then
            // lets both calls return, the inner with 2 and the outer with 1.
            WinDismissDlg(seen[0].hwnd, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            fOuterStillOpen = WinIsWindow(hab, seen[0].hwnd) != FALSE;
            fGivenAgain = vtx::win::WaitForDialog(100, nullptr);
            WinDismissDlg(seen[1].hwnd, 2);
        }
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    const ULONG ulOuter = WinDlgBox(HWND_DESKTOP, NULLHANDLE, TestDlgProc, NULLHANDLE, idTestDialog, nullptr);
    worker.join();
    ASSERT_EQ(seen.size(), 2u) << "both dialogs given";
    EXPECT_EQ(seen[0].hwnd, hwndOuter.load()) << "the older first";
    EXPECT_NE(seen[1].hwnd, seen[0].hwnd);
    EXPECT_EQ(seen[1].hwndOwner, seen[0].hwnd) << "the inner one is owned by the outer";
    for (const auto& dialog : seen) {
        EXPECT_EQ(dialog.idDlg, idTestDialog);
        EXPECT_EQ(dialog.title, "Test");
    }
    EXPECT_TRUE(fOuterStillOpen) << "a dismissed dialog under an open one stays until that one ends";
    EXPECT_FALSE(fGivenAgain) << "each dialog is given once";
    EXPECT_EQ(ulOuter, 1u);
    EXPECT_EQ(ulInner, 2u);
    EXPECT_FALSE(vtx::win::WaitForDialog(0, nullptr)) << "no dialog is open once both have ended";
}

TEST(WinDlgBox, TheAboutTemplateBuildsItsItemsInOrderWithTheirLook)
{
    Watchdog watchdog;
    // The OK button, 1101, has the lowest number but stands last in the template.
    const ULONG aOrder[] = {1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1111, 1101};
    std::vector<ULONG> ids;
    std::vector<SWP> frames;
    ULONG rgbDialog = 0;
    ULONG rgbFrame1102 = 0;
    ULONG rgbFrame1104 = 0;
    HWND hwndFocus = NULLHANDLE;
    HWND hwndOkButton = NULLHANDLE;
    g_script = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        switch (msg) {
        case WM_INITDLG:
            watchdog.hwndDlg = hwnd;
            for (ULONG id : aOrder) {
                // A missing item is left out of ids, so the comparison with aOrder after the
                // dialog names it. This lookup alone says nothing about the order of creation; the
                // handles kept in frames are there for that.
                if (HWND h = WinWindowFromID(hwnd, id)) {
                    ids.push_back(id);
                    SWP swp{};
                    WinQueryWindowPos(h, &swp);
                    swp.hwnd = h;
                    frames.push_back(swp);
                }
            }
            WinQueryPresParam(hwnd, PP_BACKGROUNDCOLOR, 0, nullptr, 4, &rgbDialog, 0);
            WinQueryPresParam(WinWindowFromID(hwnd, 1102), PP_FOREGROUNDCOLOR, 0, nullptr, 4, &rgbFrame1102, 0);
            WinQueryPresParam(WinWindowFromID(hwnd, 1104), PP_FOREGROUNDCOLOR, 0, nullptr, 4, &rgbFrame1104, 0);
            hwndOkButton = WinWindowFromID(hwnd, 1101);
            // The focus is given after WM_INITDLG has returned FALSE, so it is read in a later
            // message and not here.
            WinPostMsg(hwnd, WM_USER, nullptr, nullptr);
            return MRFROMLONG(FALSE);
        case WM_USER:
            vtx::test::PumpMessages(Hab(), 20);
            hwndFocus = WinQueryFocus(HWND_DESKTOP);
            vtx::win::ProbeKey(0, 'o', 0);  // the OK button's mnemonic
            return nullptr;
        case WM_COMMAND:
            if (SHORT1FROMMP(mp1) == 1101) {
                WinDismissDlg(hwnd, 1);
            }
            return nullptr;
        default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }
    };
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, TestDlgProc, NULLHANDLE, 1100, nullptr), 1u);
    ASSERT_EQ(ids, std::vector<ULONG>(std::begin(aOrder), std::end(aOrder)));
    for (size_t i = 1; i < frames.size(); ++i) {
        // Takes a higher handle to mean a window created later, so handles that rise along aOrder
        // show the template's order.
        EXPECT_GT(frames[i].hwnd, frames[i - 1].hwnd) << "created in template order, " << ids[i];
    }
    EXPECT_EQ(rgbDialog, 0xFFFF00u);
    EXPECT_EQ(rgbFrame1102, 0x0000FFu);
    EXPECT_EQ(rgbFrame1104, 0xFFFF00u);
    EXPECT_EQ(hwndFocus, hwndOkButton) << "the dialog gives the focus to its only tab stop";
    // Frames 1104 to 1107 nest, each inset by the same 4 by 2 units (a pel either way for rounding); the picture
    // area 1103 lies inside 1102.
    for (size_t i = 3; i <= 5; ++i) {
        // frames[2] is 1104 and frames[5] is 1107. The step from 1104 to 1105 serves as the
        // measure, so i = 3 compares it with itself and i = 4 and 5 are the real checks of equal
        // insets.
        EXPECT_NEAR(frames[i].x - frames[i - 1].x, frames[3].x - frames[2].x, 1) << ids[i];
        EXPECT_NEAR(frames[i].y - frames[i - 1].y, frames[3].y - frames[2].y, 1) << ids[i];
        EXPECT_GT(frames[i].x, frames[i - 1].x) << ids[i];
        EXPECT_LT(frames[i].x + frames[i].cx, frames[i - 1].x + frames[i - 1].cx) << ids[i];
        EXPECT_LT(frames[i].y + frames[i].cy, frames[i - 1].y + frames[i - 1].cy) << ids[i];
    }
    EXPECT_GT(frames[1].x, frames[0].x);
    EXPECT_LT(frames[1].x + frames[1].cx, frames[0].x + frames[0].cx);
}

}  // namespace
