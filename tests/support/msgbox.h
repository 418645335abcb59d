// Test support for message boxes: catch the next box the code under test opens, read its caption and text,
// and answer it by pressing its button, as a user would. Usable from any test thread.
//
//   auto box = vtx::test::AnswerNextMessageBox();   // before the call that shows the box
//   ReportError(0, 3, TRUE, TRUE);                   // shows the box, returns once it is answered
//   vtx::test::SeenBox seen = box.get();
//   EXPECT_EQ(seen.caption, "Fehlermeldung");
#pragma once

#include "platform/win/probe/probe.h"
#include "platform/win/win.h"

#include <future>
#include <string>

namespace vtx::test {

// What the box showed: its window, owner, id, style, caption and text.
struct SeenBox : vtx::win::MessageBoxSeen {
    bool fShown = false;  // false: no box opened within the time allowed
};

// Waits on a helper thread for the next box to open (at most msTimeout), presses its button mbid, and gives
// what the box showed.
std::future<SeenBox> AnswerNextMessageBox(ULONG mbid = MBID_OK, ULONG msTimeout = 10000);

// Dispatches the calling thread's messages, painting included, until none has arrived for msQuiet.
void PumpMessages(HAB hab, ULONG msQuiet = 50);

}  // namespace vtx::test
