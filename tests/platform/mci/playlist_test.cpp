// The playlist processor on synthetic lists and chunks: order of buffers and messages, byte counts in operand 3,
// the re-read of changed opcodes, and lists that cannot run. Single-threaded; no sound server.
#include "platform/mci/playlist.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

using namespace vtx::mci;

namespace {

struct Instruction {
    ULONG_PTR ulOpcode, ulOperand1, ulOperand2, ulOperand3;
};
using List = std::array<Instruction, 10>;

ULONG_PTR* Words(List& list)
{
    return &list[0].ulOpcode;
}

ULONG_PTR Address(void* pv)
{
    return reinterpret_cast<ULONG_PTR>(pv);
}

// The posted values, in order.
void Record(void* pv, ULONG_PTR ulValue)
{
    static_cast<std::vector<ULONG_PTR>*>(pv)->push_back(ulValue);
}

// The capture form: buffer 0 once, then buffers 1 and 2 in turn.
List CaptureList(std::array<std::vector<BYTE>, 3>& abuf, size_t cbFirst)
{
    List list{};
    list[0] = {NOP_OPERATION, 0, 0, 0};
    list[1] = {DATA_OPERATION, Address(abuf[0].data()), cbFirst, 0};
    list[2] = {MESSAGE_OPERATION, 0, 2000, 0};
    list[3] = {DATA_OPERATION, Address(abuf[1].data()), abuf[1].size(), 0};
    list[4] = {MESSAGE_OPERATION, 0, 2001, 0};
    list[5] = {DATA_OPERATION, Address(abuf[2].data()), abuf[2].size(), 0};
    list[6] = {MESSAGE_OPERATION, 0, 2002, 0};
    list[7] = {BRANCH_OPERATION, 0, 3, 0};
    list[8] = {MESSAGE_OPERATION, 0, 2020, 0};
    list[9] = {EXIT_OPERATION, 0, 0, 0};
    return list;
}

// The playback form: one buffer in a loop, with a trace message at entry 1 that the program arms and disarms.
List PlaybackList(std::vector<BYTE>& buf)
{
    List list{};
    list[0] = {MESSAGE_OPERATION, 0, 2010, 0};
    list[1] = {MESSAGE_OPERATION, 0, 2011, 0};
    list[2] = {DATA_OPERATION, Address(buf.data()), buf.size(), 0};
    list[3] = {BRANCH_OPERATION, 0, 1, 0};
    for (int i = 4; i < 8; ++i) {
        list[i] = {NOP_OPERATION, 0, 0, 0};
    }
    list[8] = {MESSAGE_OPERATION, 0, 2020, 0};
    list[9] = {EXIT_OPERATION, 0, 0, 0};
    return list;
}

std::vector<BYTE> Ramp(size_t cb, BYTE bStart = 0)
{
    std::vector<BYTE> ab(cb);
    std::iota(ab.begin(), ab.end(), bStart);
    return ab;
}

}  // namespace

// However the recorded stream is cut into chunks, the buffers fill in list order with the stream's bytes, and
// each buffer's message goes out the moment its last byte is in, with its count in operand 3.
TEST(PlaylistCapture, FillsBuffersInOrderWhateverTheChunks)
{
    const size_t acbChunk[] = {1, 2, 441, 1470, 4410, 8821, 100000};
    for (const size_t cbChunk : acbChunk) {
        SCOPED_TRACE(cbChunk);
        std::array<std::vector<BYTE>, 3> abuf{std::vector<BYTE>(8820), std::vector<BYTE>(8820),
                                              std::vector<BYTE>(8820)};
        List list = CaptureList(abuf, 1470);
        PlaylistRun run;
        RewindRun(run, Words(list));
        std::vector<ULONG_PTR> aMessages;
        // 1470 + 4 full buffers, so buffers 1 and 2 are each filled twice.
        const std::vector<BYTE> stream = Ramp(1470 + 4 * 8820, 7);
        std::vector<size_t> acbAtMessage;
        size_t cbFed = 0;
        while (cbFed < stream.size()) {
            const size_t cb = std::min(cbChunk, stream.size() - cbFed);
            size_t cbTaken = 0;
            ASSERT_EQ(CaptureStep(run, stream.data() + cbFed, cb, &cbTaken, Record, &aMessages), MCIERR_SUCCESS);
            ASSERT_EQ(cbTaken, cb);
            cbFed += cb;
            while (acbAtMessage.size() < aMessages.size()) {
                acbAtMessage.push_back(cbFed);
            }
        }
        EXPECT_EQ(aMessages, (std::vector<ULONG_PTR>{2000, 2001, 2002, 2001, 2002}));
        // Each message comes with the chunk that completes its buffer, not later.
        const size_t acbEnd[] = {1470, 1470 + 8820, 1470 + 2 * 8820, 1470 + 3 * 8820, 1470 + 4 * 8820};
        for (size_t i = 0; i < acbAtMessage.size(); ++i) {
            EXPECT_GE(acbAtMessage[i], acbEnd[i]);
            EXPECT_LT(acbAtMessage[i], acbEnd[i] + cbChunk);
        }
        EXPECT_EQ(list[1].ulOperand3, 1470u);
        EXPECT_EQ(list[3].ulOperand3, 8820u);
        EXPECT_EQ(list[5].ulOperand3, 8820u);
        EXPECT_TRUE(std::equal(abuf[0].begin(), abuf[0].begin() + 1470, stream.begin()));
        // The second pass over buffers 1 and 2 holds the last two buffers' worth of the stream.
        EXPECT_TRUE(std::equal(abuf[1].begin(), abuf[1].end(), stream.begin() + 1470 + 2 * 8820));
        EXPECT_TRUE(std::equal(abuf[2].begin(), abuf[2].end(), stream.begin() + 1470 + 3 * 8820));
    }
}

TEST(PlaylistCapture, StoppedInsideABufferLeavesItsPartialCount)
{
    std::array<std::vector<BYTE>, 3> abuf{std::vector<BYTE>(8820), std::vector<BYTE>(8820), std::vector<BYTE>(8820)};
    List list = CaptureList(abuf, 8820);
    PlaylistRun run;
    RewindRun(run, Words(list));
    std::vector<ULONG_PTR> aMessages;
    const std::vector<BYTE> stream = Ramp(8820 + 1000);
    size_t cbTaken = 0;
    ASSERT_EQ(CaptureStep(run, stream.data(), stream.size(), &cbTaken, Record, &aMessages), MCIERR_SUCCESS);
    EXPECT_EQ(BytesLeftInEntry(run), 8820u - 1000u);
    EXPECT_EQ(list[3].ulOperand3, 0u);
    CloseRun(run);
    EXPECT_EQ(list[1].ulOperand3, 8820u);
    EXPECT_EQ(list[3].ulOperand3, 1000u);
}

// The loop hands out the buffer whole on every pass; the trace message goes out once per arming, because
// entry 1's opcode is read again on every pass.
TEST(PlaylistPlayback, LoopsTheBufferAndRereadsTheTraceEntry)
{
    std::vector<BYTE> buf = Ramp(8820, 3);
    List list = PlaybackList(buf);
    PlaylistRun run;
    RewindRun(run, Words(list));
    std::vector<ULONG_PTR> aMessages;
    std::vector<BYTE> out(4410);
    std::vector<BYTE> played;
    // Pass 1 is armed (as built); the program disarms on the message, re-arms once during pass 3.
    for (int iFill = 0; iFill < 10; ++iFill) {
        size_t cbGiven = 0;
        ASSERT_EQ(PlaybackStep(run, out.data(), out.size(), &cbGiven, Record, &aMessages), MCIERR_SUCCESS);
        ASSERT_EQ(cbGiven, out.size());
        played.insert(played.end(), out.begin(), out.end());
        if (!aMessages.empty() && aMessages.back() == 2011) {
            list[1].ulOpcode = NOP_OPERATION;
        }
        if (iFill == 4) {
            list[1].ulOpcode = MESSAGE_OPERATION;
        }
    }
    EXPECT_EQ(aMessages, (std::vector<ULONG_PTR>{2010, 2011, 2011}));
    ASSERT_EQ(played.size(), 5 * buf.size());
    for (size_t i = 0; i < played.size(); ++i) {
        ASSERT_EQ(played[i], buf[i % buf.size()]) << i;
    }
    EXPECT_EQ(list[2].ulOperand3, 8820u);
}

TEST(PlaylistPlayback, ExitEndsTheRunAfterTheDataBeforeIt)
{
    std::vector<BYTE> buf = Ramp(1000);
    List list{};
    list[0] = {DATA_OPERATION, Address(buf.data()), buf.size(), 0};
    list[1] = {DATA_OPERATION, Address(buf.data()), 0, 0};  // empty: skipped
    list[2] = {MESSAGE_OPERATION, 0, 7, 0};
    list[3] = {EXIT_OPERATION, 0, 0, 0};
    PlaylistRun run;
    RewindRun(run, Words(list));
    std::vector<ULONG_PTR> aMessages;
    std::vector<BYTE> out(4096);
    size_t cbGiven = 0;
    EXPECT_EQ(PlaybackStep(run, out.data(), out.size(), &cbGiven, Record, &aMessages), kRunEnded);
    EXPECT_EQ(cbGiven, 1000u);
    EXPECT_EQ(aMessages, std::vector<ULONG_PTR>{7});
    // An ended run stays ended.
    EXPECT_EQ(PlaybackStep(run, out.data(), out.size(), &cbGiven, Record, &aMessages), kRunEnded);
    EXPECT_EQ(cbGiven, 0u);
}

// Lists the processor cannot run end with an error code instead of spinning or touching a null buffer.
TEST(PlaylistErrors, RefusesListsItCannotRun)
{
    struct Case {
        const char* pszName;
        Instruction aEntries[3];
        ULONG ulRc;
    };
    const Case aCases[] = {
        {"branch to itself", {{BRANCH_OPERATION, 0, 0, 0}}, MCIERR_INVALID_PLAYLIST},
        {"messages without data", {{MESSAGE_OPERATION, 0, 1, 0}, {BRANCH_OPERATION, 0, 0, 0}}, MCIERR_INVALID_PLAYLIST},
        {"unknown opcode", {{NOP_OPERATION, 0, 0, 0}, {42, 0, 0, 0}}, MCIERR_INVALID_PLAYLIST},
        {"null buffer", {{DATA_OPERATION, 0, 100, 0}}, MCIERR_INVALID_BUFFER},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        List list{};
        std::copy(std::begin(c.aEntries), std::end(c.aEntries), list.begin());
        std::vector<BYTE> out(100);
        std::vector<ULONG_PTR> aMessages;
        PlaylistRun run;
        RewindRun(run, Words(list));
        size_t cbMoved = 0;
        EXPECT_EQ(PlaybackStep(run, out.data(), out.size(), &cbMoved, Record, &aMessages), c.ulRc);
        RewindRun(run, Words(list));
        EXPECT_EQ(CaptureStep(run, out.data(), out.size(), &cbMoved, Record, &aMessages), c.ulRc);
        EXPECT_LE(aMessages.size(), 128u);
    }
}
