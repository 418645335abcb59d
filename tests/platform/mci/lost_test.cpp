// Losing the device during a recording and taking it back, against this group's private server, which the test
// kills or whose streams it kills: one MM_MCIPASSDEVICE to lose, refusals while lost, and after
// MCI_ACQUIREDEVICE the gain and a recording that runs again from the top of the list.
#include "platform/mci/mci.h"
#include "platform/win/win.h"
#include "tests/support/pulse/Inbox.h"
#include "tests/support/pulse/Monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Instruction {
    ULONG_PTR ulOpcode, ulOperand1, ulOperand2, ulOperand3;
};
Instruction g_aList[10];
int16_t g_as[2][4410];

int Server(const char* pszScript)
{
    const std::string strCommand = std::string("sh ") + std::getenv("VTX_PULSE_SUPPORT") + "/" + pszScript + " " +
        std::getenv("VTX_PULSE_DIR");
    return std::system(strCommand.c_str());
}

// The private server's process (PulseAudio is one process), or 0.
int ServerPid()
{
    int iPid = 0;
    if (FILE* pf = std::fopen((std::string(std::getenv("VTX_PULSE_DIR")) + "/pid").c_str(), "r")) {
        if (std::fscanf(pf, "%d", &iPid) != 1) {
            iPid = 0;
        }
        std::fclose(pf);
    }
    return iPid;
}

// A bound stretched by VTX_TEST_PATIENCE (the sanitizer passes run slower).
std::chrono::milliseconds Patient(std::chrono::milliseconds d)
{
    const char* psz = std::getenv("VTX_TEST_PATIENCE");
    return d * std::max(1L, psz != nullptr ? std::atol(psz) : 1L);
}

// The device on the list g_aList, telling hwnd; 0 when it does not open.
USHORT OpenDevice(HWND hwnd)
{
    MCI_OPEN_PARMS open{};
    open.hwndCallback = hwnd;
    open.pszDeviceType = reinterpret_cast<PSZ>(static_cast<ULONG_PTR>(MCI_DEVTYPE_WAVEFORM_AUDIO | (1u << 16)));
    open.pszElementName = reinterpret_cast<PSZ>(g_aList);
    const ULONG ulRc = mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_PLAYLIST | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE,
                                      &open, 0);
    return ulRc == MCIERR_SUCCESS ? open.usDeviceID : USHORT{0};
}

ULONG Send(USHORT usID, USHORT usMessage, ULONG flags, HWND hwnd = NULLHANDLE)
{
    MCI_GENERIC_PARMS parms{};
    parms.hwndCallback = hwnd;
    return mciSendCommand(usID, usMessage, flags, &parms, 0);
}

std::vector<ULONG_PTR> PassEvents()
{
    std::vector<ULONG_PTR> a;
    for (const Notice& n : NoticesOf(MM_MCIPASSDEVICE)) {
        a.push_back(n.mp2 & 0xFFFF);
    }
    return a;
}

}  // namespace

TEST(MciLost, LosesTheDeviceAndTakesItBack)
{
    struct Case {
        const char* pszName;
        bool fRestartServer;  // else the server kills our stream
    };
    const Case aCases[] = {
        {"stream killed", false},
        {"server killed", true},
    };
    const HWND hwnd = CreateInbox();
    g_aList[0] = {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(g_as[0]), 8820, 0};
    g_aList[1] = {MESSAGE_OPERATION, 0, 2000, 0};
    g_aList[2] = {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(g_as[1]), 8820, 0};
    g_aList[3] = {MESSAGE_OPERATION, 0, 2001, 0};
    g_aList[4] = {BRANCH_OPERATION, 0, 2, 0};
    const USHORT usID = OpenDevice(hwnd);
    ASSERT_NE(usID, 0);
    ASSERT_EQ(Send(usID, MCI_RECORD, MCI_NOTIFY, hwnd), MCIERR_SUCCESS);

    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Notices().clear();
        PumpMessages(350ms);
        ASSERT_GE(NoticesOf(MM_MCIPLAYLISTMESSAGE).size(), 2u);
        if (c.fRestartServer) {
            ASSERT_EQ(Server("stop.sh"), 0);
        } else {
            ASSERT_EQ(KillRecordStreams(), 1);
        }
        PumpMessages(Patient(5000ms), [] { return !NoticesOf(MM_MCIPASSDEVICE).empty(); });
        ASSERT_EQ(PassEvents(), std::vector<ULONG_PTR>{MCI_LOSING_USE}) << "the loss is told";
        EXPECT_EQ(NoticesOf(MM_MCIPASSDEVICE).front().mp1, usID);
        const size_t cBefore = NoticesOf(MM_MCIPLAYLISTMESSAGE).size();
        PumpMessages(300ms);
        EXPECT_EQ(NoticesOf(MM_MCIPLAYLISTMESSAGE).size(), cBefore) << "recording went on while lost";

        MCI_PLAY_PARMS play{};
        EXPECT_EQ(mciSendCommand(usID, MCI_PLAY, MCI_NOTIFY, &play, 0), MCIERR_DEVICE_LOST);
        if (c.fRestartServer) {
            // Nobody to take it back from yet: a bounded failure, and the device stays lost.
            const auto t0 = std::chrono::steady_clock::now();
            const ULONG ulRc = Send(usID, MCI_ACQUIREDEVICE, MCI_NOTIFY | MCI_WAIT, hwnd);
            EXPECT_GE(ulRc, MCIERR_BASE);
            EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
            PumpMessages(100ms);
            EXPECT_EQ(PassEvents(), std::vector<ULONG_PTR>{MCI_LOSING_USE});
            ASSERT_EQ(Server("start.sh"), 0);
        }
        Notices().clear();
        ASSERT_EQ(Send(usID, MCI_ACQUIREDEVICE, MCI_NOTIFY | MCI_WAIT, hwnd), MCIERR_SUCCESS);
        // A new record stream on a PipeWire monitor takes about 120 ms to bring its first audio.
        PumpMessages(Patient(5000ms), [] { return NoticesOf(MM_MCIPLAYLISTMESSAGE).size() >= 3; });
        EXPECT_EQ(PassEvents(), std::vector<ULONG_PTR>{MCI_GAINING_USE});
        const auto aMessages = NoticesOf(MM_MCIPLAYLISTMESSAGE);
        ASSERT_GE(aMessages.size(), 3u);
        EXPECT_EQ(aMessages[0].mp2, 2000u) << "the list starts over";
        EXPECT_EQ(aMessages[1].mp2, 2001u);
    }
    EXPECT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}

// The server dies while a start waits for its stream: the start says the device is lost, so that the caller starts
// the run again once it has taken the device back (a stream's failure would leave the run forgotten).
TEST(MciLost, AStartCutOffByTheServersDeathSaysTheDeviceIsLost)
{
    const int iPid = ServerPid();
    ASSERT_GT(iPid, 0);
    const HWND hwnd = CreateInbox();
    g_aList[0] = {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(g_as[0]), 8820, 0};
    g_aList[1] = {MESSAGE_OPERATION, 0, 2000, 0};
    g_aList[2] = {BRANCH_OPERATION, 0, 0, 0};
    const USHORT usID = OpenDevice(hwnd);
    ASSERT_NE(usID, 0);

    // A stopped server never answers the stream's creation; killed, it breaks the connection under the wait.
    ASSERT_EQ(kill(iPid, SIGSTOP), 0);
    std::atomic<ULONG> ulStart{0};
    std::thread starter([&] { ulStart = Send(usID, MCI_RECORD, 0); });
    std::this_thread::sleep_for(Patient(300ms));
    kill(iPid, SIGKILL);
    starter.join();
    EXPECT_EQ(ulStart.load(), MCIERR_DEVICE_LOST);

    ASSERT_EQ(Server("stop.sh"), 0);
    ASSERT_EQ(Server("start.sh"), 0);
    Notices().clear();
    ASSERT_EQ(Send(usID, MCI_ACQUIREDEVICE, MCI_NOTIFY | MCI_WAIT, hwnd), MCIERR_SUCCESS);
    ASSERT_EQ(Send(usID, MCI_RECORD, 0), MCIERR_SUCCESS) << "the caller's start again, after the take-back";
    PumpMessages(Patient(5s), [] { return !NoticesOf(MM_MCIPLAYLISTMESSAGE).empty(); });
    EXPECT_FALSE(NoticesOf(MM_MCIPLAYLISTMESSAGE).empty()) << "the run records again";
    EXPECT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}

// A server that hangs while a played list drains: the stop gives up waiting for it after its bound, and the next
// run on the device must not be ended by the old drain's late answer once the server goes on.
TEST(MciLost, ALateDrainOfAStreamClosedOnAHungServerEndsNoLaterRun)
{
    const int iPid = ServerPid();
    ASSERT_GT(iPid, 0);
    const HWND hwnd = CreateInbox();
    static int16_t s_as[44100];
    const USHORT usID = OpenDevice(hwnd);
    ASSERT_NE(usID, 0);

    // A short list that ends: its drain is asked for at once, and the null sink answers it only after its latency.
    g_aList[0] = {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(s_as), 4410, 0};
    g_aList[1] = {EXIT_OPERATION, 0, 0, 0};
    ASSERT_EQ(Send(usID, MCI_PLAY, MCI_NOTIFY, hwnd), MCIERR_SUCCESS);
    PumpMessages(300ms);
    ASSERT_EQ(kill(iPid, SIGSTOP), 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
    const auto dStop = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(kill(iPid, SIGCONT), 0);
    EXPECT_GE(dStop, 1500ms) << "the server did not hold the stop up: the case did not happen";
    EXPECT_LT(dStop, 5s) << "the stop waited for the hung server without bound";

    // A list that loops for ever: only a stop ends it. (The stop's own notice of the first run comes first.)
    PumpMessages(500ms);
    Notices().clear();
    g_aList[0] = {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(s_as), sizeof s_as, 0};
    g_aList[1] = {BRANCH_OPERATION, 0, 0, 0};
    ASSERT_EQ(Send(usID, MCI_PLAY, MCI_NOTIFY, hwnd), MCIERR_SUCCESS);
    PumpMessages(4000ms);
    for (const Notice& n : NoticesOf(MM_MCINOTIFY)) {
        ADD_FAILURE() << "the looping run was told it ended: code " << (n.mp1 & 0xFFFF);
    }
    EXPECT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}
