// The error reporter's log form, column by column, for each of its three line formats.
#include "CoreFixture.h"

#include "core/Report.h"
#include "platform/mci/mci.h"
#include "platform/win/errorinfo.h"
#include "tests/support/msgbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <regex>
#include <thread>

namespace {

// Gives each test a fresh folder holding three known messages, plus a window-system anchor that
// ReportError needs for its boxes and pending window errors. Tests that need other texts overwrite
// Voltrix.MSG themselves.
class ReportTest : public CoreFixture {
protected:
    void SetUp() override
    {
        // Must come first: it switches to the scratch folder, which the relative file names below
        // rely on, and allocates pAppState.
        CoreFixture::SetUp();
        // Static, so the anchor and its message queue are made once per process and shared by
        // every test here; only the global hab is set and cleared around each one.
        static const HAB habTest = WinInitialize(0);
        static const HMQ hmqTest = WinCreateMsgQueue(habTest, 0);
        (void)hmqTest;
        hab = habTest;
        // Message 30 is 60 characters long on purpose, ten more than the log's text column holds.
        WriteFile("Voltrix.MSG",
                  "; test texts\nVTX0022E: Out of memory.\nVTX0030E: " + std::string(60, 'L') +
                      "\nVTX0031W: Semaphore.\n");
    }
    void TearDown() override
    {
        WinGetLastError(hab);  // leaves no error behind for the next test
        WinFreeErrorInfo(WinGetErrorInfo(hab));
        hab = NULLHANDLE;
        // Last, because it frees pAppState and leaves the scratch folder.
        CoreFixture::TearDown();
    }
};

TEST_F(ReportTest, LogFormAppendsOneLineInTheFormatOfItsCase)
{
    // A log line is 83 characters before its newline: 17 of date, time and separators, 16 of code,
    // 50 of text. Code and text are blank-padded, so " RC=0x1234" is followed by six blanks to
    // fill its 16.
    struct Case {
        const char* name;
        ULONG ulRc;
        USHORT usMsg;
        BOOL fError;
        const char* pszPmError;  // a pending window error with this text, or null
        std::string code;  // columns 17 to 32
        std::string text;  // columns 33 to 82
    } cases[] = {
        {"return code", 0x1F, 22, TRUE, nullptr, " RC=0x0000001F  ", "Out of memory."},
        {"large return code", 0xDEADBEEF, 31, FALSE, nullptr, " RC=0xDEADBEEF  ", "Semaphore."},
        {"no code, information", 0, 22, FALSE, "ignored without the error style", std::string(16, ' '),
         "Out of memory."},
        {"no code, no window error", 0, 22, TRUE, nullptr, std::string(16, ' '), "Out of memory."},
        {"window error replaces the text", 0, 22, TRUE, "Window class not found.", " RC=0x1234      ",
         "Window class not found."},
        {"long text is cut", 0x1F, 30, TRUE, nullptr, " RC=0x0000001F  ", std::string(50, 'L')},
    };
    const std::regex stamp(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)");
    size_t cLines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pszPmError != nullptr) {
            // Left pending for ReportError to find. It counts only with a zero return code and the
            // error style, as the third and fifth cases show.
            vtx::win::SetLastError(hab, 0x1234, c.pszPmError);
        }
        ReportError(c.ulRc, c.usMsg, FALSE, c.fError);
        EXPECT_EQ(ulLastRc.load(), NO_ERROR) << "the lookup's code";
        // The information case leaves its window error unused; without this clearing, the next
        // case, which expects none, would pick it up.
        WinGetLastError(hab);
        WinFreeErrorInfo(WinGetErrorInfo(hab));

        std::string log = ReadFile("Voltrix.LOG");
        // The log is kept across the cases, so the third case must find three newlines. This shows
        // that reports append rather than overwrite.
        ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(++cLines)) << "exactly one line more";
        std::string line = log.substr(0, log.size() - 1);
        // For the first line rfind gives npos, and npos + 1 wraps to 0, so the whole string is
        // kept.
        line = line.substr(line.rfind('\n') + 1);
        // Stops the test on a short line, since the substr calls below throw when they start past
        // the end.
        ASSERT_EQ(line.size(), 83u) << line;
        EXPECT_TRUE(std::regex_match(line.substr(0, 17), stamp)) << line;
        EXPECT_EQ(line.substr(0, 8), std::string(pAppState->szDate));
        EXPECT_EQ(line.substr(9, 8), std::string(pAppState->szTime));
        EXPECT_EQ(line.substr(17, 16), c.code);
        // "Semaphore." has 10 characters and is followed by 40 blanks; the 60 L's are cut to 50
        // and get none.
        EXPECT_EQ(line.substr(33), c.text + std::string(50 - c.text.size(), ' '));
    }
}

// What stands where the log file should be is left as it is, and the report returns at once: a FIFO without a
// reader would hold an open for writing until one came.
TEST_F(ReportTest, UnwritableLogDropsTheReportQuietly)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        std::filesystem::file_type type;
    } cases[] = {
        {"a folder", [] { std::filesystem::create_directory("Voltrix.LOG"); }, std::filesystem::file_type::directory},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("Voltrix.LOG", 0600), 0); }, std::filesystem::file_type::fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("Voltrix.LOG");
        c.make();
        std::promise<void> done;
        std::future<void> fDone = done.get_future();
        // Runs on a thread of its own so that a report stuck on the FIFO fails the test after
        // three seconds instead of hanging it.
        std::thread reporter([&done] {
            ReportError(0x1F, 22, FALSE, TRUE);
            done.set_value();
        });
        const bool fReturned = fDone.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        if (!fReturned) {
            // Free the report: a reader takes what it writes.
            const int fd = open("Voltrix.LOG", O_RDONLY | O_NONBLOCK);
            // The reader stays open until the report is through; closing it earlier could raise
            // SIGPIPE in the writer.
            fDone.wait();
            close(fd);
        }
        // The join must precede the end of the loop body: the thread uses done by reference, and
        // destroying a joinable thread terminates the process.
        reporter.join();
        EXPECT_TRUE(fReturned) << "the report waited for the log";
        EXPECT_EQ(ulLastRc.load(), NO_ERROR);
        // Looks at the entry itself without opening it, so the check cannot block on the FIFO
        // either.
        EXPECT_EQ(std::filesystem::symlink_status("Voltrix.LOG").type(), c.type);
    }
}

// A message whose number has no text after it (nothing, blanks, or a NUL at once) is shown by its number, in the
// log and in a box alike, never as an empty text.
TEST_F(ReportTest, AMessageWithoutTextShowsItsNumber)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the embedded NUL; a plain literal would be cut there and
    // "hidden" would never reach the file.
    const std::string cases[] = {"VTX0030E:\n", "VTX0030E: \r\n", "VTX0030E:   \t \n", "VTX0030E:\0hidden\n"s,
                                 "VTX0030E: \0hidden\n"s};
    const std::string text = "Message 30: no text";
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        WriteFile("Voltrix.MSG", file);
        std::filesystem::remove("Voltrix.LOG");
        ReportError(0, 30, FALSE, FALSE);
        EXPECT_EQ(ulLastRc.load(), NO_ERROR);
        const std::string log = ReadFile("Voltrix.LOG");
        // One full line of 83 characters and its newline. The log was removed just before, so
        // nothing from an earlier case is counted.
        ASSERT_EQ(log.size(), 84u) << log;
        EXPECT_EQ(log.substr(33), text + std::string(50 - text.size(), ' ') + "\n");

        auto box = vtx::test::AnswerNextMessageBox();
        ReportError(0x1F, 30, TRUE, TRUE);
        const vtx::test::SeenBox seen = box.get();
        ASSERT_TRUE(seen.fShown);
        // Skips the heading line with date, time and code. The text below it is padded to 50 as in
        // the log: 19 characters and 31 blanks.
        EXPECT_EQ(seen.text.substr(seen.text.find('\n') + 1), text + std::string(50 - text.size(), ' '));
    }
}

TEST_F(ReportTest, BoxFormShowsDateTimeAndCodeAboveTheText)
{
    struct Case {
        const char* name;
        BOOL fError;
        const char* pszCaption;
        ULONG flIcon;
    } cases[] = {
        {"error style", TRUE, "Fehlermeldung", MB_ERROR},
        {"information style", FALSE, "Information", MB_INFORMATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = vtx::test::AnswerNextMessageBox();
        ReportError(0x1F, 22, TRUE, c.fError);
        vtx::test::SeenBox seen = box.get();
        ASSERT_TRUE(seen.fShown);
        EXPECT_EQ(seen.caption, c.pszCaption);
        EXPECT_EQ(seen.flStyle, MB_OK | c.flIcon | MB_MOVEABLE);
        EXPECT_EQ(seen.idWindow, 1006u);
        // The heading has one blank after the code where the log has two, then a line break. "Out
        // of memory." is 14 characters, so 36 blanks follow.
        EXPECT_EQ(seen.text,
                  std::string(pAppState->szDate) + " " + pAppState->szTime + " RC=0x0000001F \n" + "Out of memory." +
                      std::string(36, ' '));
    }
    EXPECT_FALSE(std::filesystem::exists("Voltrix.LOG")) << "a box report logs nothing";
}

// When the text lookup itself fails, its code replaces the report: a box appears even if the log
// form was asked for, nothing is logged, and ulLastRc keeps the code for the caller.
TEST_F(ReportTest, MissingMessageFileGivesTheLookupCodeWhateverTheForm)
{
    std::filesystem::remove("Voltrix.MSG");
    for (BOOL fBox : {TRUE, FALSE}) {
        auto box = vtx::test::AnswerNextMessageBox();
        ReportError(0x1F, 22, fBox, TRUE);
        vtx::test::SeenBox seen = box.get();
        ASSERT_TRUE(seen.fShown);
        EXPECT_EQ(seen.caption, "Fehlermeldung");
        EXPECT_EQ(seen.text, "DosGetMsg RC=2");
        EXPECT_EQ(seen.flStyle, MB_OK | MB_ERROR | MB_MOVEABLE);
        EXPECT_EQ(ulLastRc.load(), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_FALSE(std::filesystem::exists("Voltrix.LOG"));
}

TEST_F(ReportTest, MciErrorShowsTheDeviceTextOrFallsBackToMessage50)
{
    // Replaces the fixture's messages, so the fallback text can come only from message 50.
    WriteFile("Voltrix.MSG", "VTX0050E: No text for that device error.\n");
    pAppState->hwndFrame = NULLHANDLE;
    auto box = vtx::test::AnswerNextMessageBox();
    ShowMciError(MCIERR_NO_CONNECTION);
    vtx::test::SeenBox seen = box.get();
    ASSERT_TRUE(seen.fShown);
    EXPECT_EQ(seen.caption, "Fehlermeldung");
    EXPECT_EQ(seen.flStyle, MB_OK | MB_INFORMATION | MB_MOVEABLE);
    char szExpected[128];
    // The expected text is fetched from the same call that supplies device texts, so the test does
    // not depend on their wording.
    ASSERT_EQ(mciGetErrorString(MCIERR_NO_CONNECTION, szExpected, sizeof szExpected), MCIERR_SUCCESS);
    EXPECT_EQ(seen.text, szExpected);

    box = vtx::test::AnswerNextMessageBox();
    ShowMciError(4999);  // a code without a text
    seen = box.get();
    ASSERT_TRUE(seen.fShown);
    // The icon tells the two paths apart: a known device text comes with the information icon, the
    // fallback with the error icon.
    EXPECT_EQ(seen.flStyle, MB_OK | MB_ERROR | MB_MOVEABLE);
    EXPECT_NE(seen.text.find("No text for that device error."), std::string::npos) << seen.text;
}

// Settings that cannot be written are not lost silently: the Exit commands' save shows why in a box, then logs the
// failure, and says so to its caller. A profile that was never opened was reported at start-up, and is not again.
TEST_F(ReportTest, AFailedSaveIsShownWithItsReasonAndLogged)
{
    WriteFile("Voltrix.MSG", "VTX0032E: The settings could not be saved.\n");
    WindowData record{};
    pWindowData = &record;
    std::filesystem::create_directories("gone");
    pAppState->hini = PrfOpenProfile(1, "gone/Voltrix.INI");
    ASSERT_NE(pAppState->hini, NULLHANDLE);
    // The profile opens while its folder exists, and the later write fails. This remove succeeds
    // only on an empty folder, so opening must not have created the file yet.
    std::filesystem::remove("gone");  // the folder went away while the program ran

    auto box = vtx::test::AnswerNextMessageBox();
    EXPECT_FALSE(SaveWindowData());
    vtx::test::SeenBox seen = box.get();
    ASSERT_TRUE(seen.fShown);
    EXPECT_EQ(seen.caption, "Fehlermeldung");
    EXPECT_NE(seen.text.find("Voltrix.INI: No such file or directory"), std::string::npos) << seen.text;
    const std::string log = ReadFile("Voltrix.LOG");
    EXPECT_NE(log.find("The settings could not be saved."), std::string::npos) << log;

    PrfCloseProfile(pAppState->hini);
    // Stands for a profile that was never opened, and also keeps TearDown from closing the same
    // handle again.
    pAppState->hini = NULLHANDLE;
    // Clears the first save's entry, so that a log found at the end could only come from the
    // second save.
    std::filesystem::remove("Voltrix.LOG");
    box = vtx::test::AnswerNextMessageBox(MBID_OK, 1000);
    EXPECT_FALSE(SaveWindowData());
    EXPECT_FALSE(box.get().fShown) << "the unopened profile reported again";
    EXPECT_FALSE(std::filesystem::exists("Voltrix.LOG"));
    // The record is local to this test, so the global must not keep pointing at it.
    pWindowData = nullptr;
}

}  // namespace
