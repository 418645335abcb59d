// Message sequences: what a test expects its window procedures to have seen, compared with what its MessageLog
// recorded, with every difference shown in one listing. Modelled on the expected-sequence checks of window
// system conformance suites:
//
//   EXPECT_TRUE(vtx::test::MatchesSequence(vtx::test::Only(g_log.Take(), {WM_SIZE, WM_PAINT}),
//                                          {{WM_SIZE, seqMp2, 0, cx | (cy << 16)}, {WM_PAINT}}));
//
// (with `using namespace vtx::test::seqflags;`)
#pragma once

#include "tests/support/WindowThread.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace vtx::test {

// What an expected message checks besides its number; any combination. A test takes them in with
// `using namespace vtx::test::seqflags;`.
namespace seqflags {
inline constexpr unsigned seqOptional = 0x01;  // may be missing
inline constexpr unsigned seqHwnd = 0x02;  // the window must be hwnd
inline constexpr unsigned seqMp1 = 0x04;  // mp1 must be mp1
inline constexpr unsigned seqMp2 = 0x08;  // mp2 must be mp2
inline constexpr unsigned seqMp1Low = 0x10;  // mp1's low 16 bits must be mp1
inline constexpr unsigned seqMp2Low = 0x20;  // mp2's low 16 bits must be mp2
}  // namespace seqflags
using namespace seqflags;

struct ExpectedMessage {
    ULONG msg = 0;
    unsigned fl = 0;
    ULONG mp1 = 0;
    ULONG mp2 = 0;
    HWND hwnd = NULLHANDLE;
};

// The messages of the log that are one of msgs, in their order.
std::vector<SeenMessage> Only(const std::vector<SeenMessage>& log, std::initializer_list<ULONG> msgs);

// Success when seen is the expected sequence: each expected message in order, with the parts its flags name; an
// optional one may be left out. On failure, the expected and the seen sequence side by side, with the first
// difference marked.
::testing::AssertionResult MatchesSequence(const std::vector<SeenMessage>& seen,
                                           const std::vector<ExpectedMessage>& expected);

}  // namespace vtx::test
