// The message-sequence comparer; see MessageSequence.h.
#include "tests/support/MessageSequence.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace vtx::test {

namespace {

// The names of the messages the conformance tests follow; others are shown by number alone.
std::string NameOf(ULONG msg)
{
    static const struct {
        ULONG msg;
        const char* pszName;
    } aNames[] = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_SIZE, "WM_SIZE"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_CONTROL, "WM_CONTROL"},
        {WM_INITMENU, "WM_INITMENU"},
        {WM_ERASEBACKGROUND, "WM_ERASEBACKGROUND"},
        {WM_BUTTON1DOWN, "WM_BUTTON1DOWN"},
        {WM_BUTTON1UP, "WM_BUTTON1UP"},
        {WM_BUTTON2DOWN, "WM_BUTTON2DOWN"},
        {WM_BUTTON2UP, "WM_BUTTON2UP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
        {WM_BUTTON1MOTIONSTART, "WM_BUTTON1MOTIONSTART"},
        {WM_BUTTON1MOTIONEND, "WM_BUTTON1MOTIONEND"},
    };
    for (const auto& n : aNames) {
        if (n.msg == msg) {
            return n.pszName;
        }
    }
    // From WM_USER up the offset is shown, so WM_USER + 5 reads "WM_USER+5"; an unlisted number
    // below it gives an empty string, and callers print the hex number alone.
    return msg >= WM_USER ? "WM_USER+" + std::to_string(msg - WM_USER) : std::string();
}

std::string Describe(ULONG msg, HWND hwnd, ULONG mp1, ULONG mp2)
{
    char sz[128];
    std::snprintf(sz, sizeof sz, "%s 0x%04X hwnd %u mp1 0x%08X mp2 0x%08X", NameOf(msg).c_str(),
                  static_cast<unsigned>(msg), static_cast<unsigned>(hwnd), static_cast<unsigned>(mp1),
                  static_cast<unsigned>(mp2));
    return sz;
}

std::string Describe(const ExpectedMessage& e)
{
    char sz[160];
    std::snprintf(sz, sizeof sz, "%s 0x%04X", NameOf(e.msg).c_str(), static_cast<unsigned>(e.msg));
    std::string out = sz;
    // Only what the flags check is printed, so a part absent from the expected line of the listing
    // was not compared.
    if ((e.fl & seqHwnd) != 0) {
        out += " hwnd " + std::to_string(e.hwnd);
    }
    if ((e.fl & (seqMp1 | seqMp1Low)) != 0) {
        std::snprintf(sz, sizeof sz, " mp1%s 0x%08X", (e.fl & seqMp1Low) != 0 ? " low" : "",
                      static_cast<unsigned>(e.mp1));
        out += sz;
    }
    if ((e.fl & (seqMp2 | seqMp2Low)) != 0) {
        std::snprintf(sz, sizeof sz, " mp2%s 0x%08X", (e.fl & seqMp2Low) != 0 ? " low" : "",
                      static_cast<unsigned>(e.mp2));
        out += sz;
    }
    if ((e.fl & seqOptional) != 0) {
        out += " (optional)";
    }
    return out;
}

// Empty when s is what e expects, else what differs.
std::string Difference(const ExpectedMessage& e, const SeenMessage& s)
{
    // The number is compared first, since the parameters mean something only for the same message;
    // the first difference found is the one reported.
    if (s.msg != e.msg) {
        return "another message";
    }
    if ((e.fl & seqHwnd) != 0 && s.hwnd != e.hwnd) {
        return "another window";
    }
    // The low form masks only the seen value, so the expected one must fit in 16 bits: seen
    // 0x00050012 matches an expected 0x12.
    if (((e.fl & seqMp1) != 0 && s.mp1 != e.mp1) || ((e.fl & seqMp1Low) != 0 && (s.mp1 & 0xFFFF) != e.mp1)) {
        return "another mp1";
    }
    if (((e.fl & seqMp2) != 0 && s.mp2 != e.mp2) || ((e.fl & seqMp2Low) != 0 && (s.mp2 & 0xFFFF) != e.mp2)) {
        return "another mp2";
    }
    return {};
}

}  // namespace

std::vector<SeenMessage> Only(const std::vector<SeenMessage>& log, std::initializer_list<ULONG> msgs)
{
    std::vector<SeenMessage> out;
    // Entries are copied in log order, repeats included; an empty msgs gives an empty result.
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [msgs](const SeenMessage& s) { return std::find(msgs.begin(), msgs.end(), s.msg) != msgs.end(); });
    return out;
}

::testing::AssertionResult MatchesSequence(const std::vector<SeenMessage>& seen,
                                           const std::vector<ExpectedMessage>& expected)
{
    size_t iSeen = 0;
    size_t iExpected = 0;
    std::string why;
    // Walks both lists in one pass without going back. With A optional, then B expected and only B
    // seen, A is skipped while iSeen stays 0, then B matches. A message that fits an optional
    // entry is used up by it, even if a later required entry wanted it.
    while (iExpected < expected.size()) {
        const ExpectedMessage& e = expected[iExpected];
        if (iSeen < seen.size()) {
            why = Difference(e, seen[iSeen]);
            if (why.empty()) {
                ++iSeen;
                ++iExpected;
                continue;
            }
        } else {
            // Optional entries can still be skipped once the seen messages have run out; a
            // required one stops the walk here.
            why = "missing";
        }
        if ((e.fl & seqOptional) != 0) {
            ++iExpected;
            // Without this, a skipped optional entry at the end of the list would leave its
            // difference in why and fail a matching sequence.
            why.clear();
            continue;
        }
        // Both indexes stay on the mismatch for the report below.
        break;
    }
    // An empty why means the walk used up every expected entry, so anything still unseen by it is
    // surplus and fails too.
    if (why.empty() && iSeen < seen.size()) {
        why = "not expected";
    }
    if (why.empty()) {
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << "the sequence differs at expected #" << iExpected << ", seen #" << iSeen << ": " << why << "\n";
    for (size_t i = 0; i < std::max(expected.size(), seen.size()); ++i) {
        // Rows pair equal indexes, not matched messages. After a skipped optional entry the two
        // positions differ and two rows are marked: iExpected 1 and iSeen 0 mark rows 0 and 1.
        const bool fAt = i == iExpected || i == iSeen;
        result << (fAt ? "> " : "  ") << i
               << "  expected: " << (i < expected.size() ? Describe(expected[i]) : std::string("-")) << "\n"
               << "     seen:     "
               << (i < seen.size() ? Describe(seen[i].msg, seen[i].hwnd, seen[i].mp1, seen[i].mp2) : std::string("-"))
               << "\n";
    }
    return result;
}

}  // namespace vtx::test
