// The reporter with a Voltrix.MSG in the start folder that is no message file (here a FIFO, which must not hold the
// report): the program's own copy, beside this executable as beside the program, gives the texts, and the log says
// once that the folder's file was passed over. A process of its own, since the note is made once a process.
#include "CoreFixture.h"

#include "core/Report.h"
#include "platform/win/win.h"
#include "tests/support/msgbox.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

class ReportPassedOverTest : public CoreFixture {};

TEST_F(ReportPassedOverTest, TheProgramsOwnTextsAnswerAndTheLogSaysSoOnce)
{
    hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    ASSERT_EQ(mkfifo("Voltrix.MSG", 0600), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("report " + std::to_string(i + 1));
        auto box = vtx::test::AnswerNextMessageBox();
        ReportError(0x12C, 31, TRUE, TRUE);
        const vtx::test::SeenBox seen = box.get();
        ASSERT_TRUE(seen.fShown);
        EXPECT_NE(seen.text.find("\nSemaphore in use: is Voltrix already running?"), std::string::npos) << seen.text;
        EXPECT_EQ(ulLastRc.load(), NO_ERROR);
    }
    const std::string log = ReadFile("Voltrix.LOG");
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.substr(17), " RC=0x0000013E  Voltrix.MSG in this folder is unusable; skipped.  \n") << log;
}

}  // namespace
