// Conformance of the profile store: values by application and key, atomic replacement, other content kept,
// and files that are not what they should be.
#include "platform/prf/prf.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs the Prf calls against a real file, Voltrix.INI, in a folder made afresh for each test.
// Tests write the file's raw bytes, open it, query or write values through the handle, and read
// the raw bytes back to see what became of the rest of the file. Opening succeeds for a file that
// is missing or holds nonsense, so those cases show up only in the query. The folder is looked at
// as well, since a write must leave no temporary file in it.
class PrfTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep parallel runs and neighbouring tests apart.
        dir_ = fs::temp_directory_path() /
            ("prf_test_" + std::to_string(getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "Voltrix.INI").string();
    }
    void TearDown() override
    {
        // One test takes write permission off the folder; without it back, the files inside could
        // not be deleted.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    void WriteFile(const std::string& text)
    {
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string ReadFile()
    {
        // Opened by path_, so when that is a link the content of its target is returned.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(PrfTest, WriteThenReadReturnsTheSameBytesAndKeepsOtherSections)
{
    WriteFile("; written by hand\n[OTHER]\nName=414243\n\n[VOLTRIX]\nExtra=01\n");
    HINI hini = PrfOpenProfile(1, path_.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    std::vector<BYTE> data(132);
    for (size_t i = 0; i < data.size(); ++i) {
        // Gives 132 different bytes: 7 and 256 share no factor, so the values wrap without
        // repeating. The first is 03, which the text check below looks for.
        data[i] = static_cast<BYTE>(i * 7 + 3);
    }
    ASSERT_TRUE(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", data.data(), 132));
    ASSERT_TRUE(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", data.data(), 132)) << "rewrite in place";

    std::vector<BYTE> back(132);
    ULONG cb = 132;
    ASSERT_TRUE(PrfQueryProfileData(hini, "VOLTRIX", "WindowData", back.data(), &cb));
    EXPECT_EQ(cb, 132u);
    EXPECT_EQ(back, data);

    std::string text = ReadFile();
    // Position 0 means that the hand-written part comes first and unchanged, comment and blank
    // line included, and that the new key follows the last line of its section.
    EXPECT_EQ(text.find("; written by hand\n[OTHER]\nName=414243\n\n[VOLTRIX]\nExtra=01\nWindowData=03"), 0u) << text;
    EXPECT_EQ(text.find("WindowData", text.find("WindowData") + 1), std::string::npos) << "one key line only";
    EXPECT_TRUE(PrfCloseProfile(hini));
}

TEST_F(PrfTest, MissingFileOrKeyFailsAndOpeningCreatesNothing)
{
    HINI hini = PrfOpenProfile(1, path_.c_str());
    // A missing file is no reason to refuse a handle; the file comes into being with the first
    // write.
    ASSERT_NE(hini, NULLHANDLE);
    BYTE buf[4];
    ULONG cb = sizeof buf;
    EXPECT_FALSE(PrfQueryProfileData(hini, "VOLTRIX", "WindowData", buf, &cb));
    EXPECT_FALSE(fs::exists(path_));
    ASSERT_TRUE(PrfWriteProfileData(hini, "NEW", "Key", "\x01\xAB", 2));
    // Bytes are stored as two upper-case hexadecimal digits each, and a section that is not there
    // yet is created.
    EXPECT_EQ(ReadFile(), "[NEW]\nKey=01AB\n");
    // Set again before a query because cb is both input and output: the buffer's size going in,
    // the value's size coming out.
    cb = sizeof buf;
    EXPECT_FALSE(PrfQueryProfileData(hini, "NEW", "Other", buf, &cb));
    EXPECT_FALSE(PrfQueryProfileData(hini, "OTHER", "Key", buf, &cb));
    PrfCloseProfile(hini);
}

TEST_F(PrfTest, WriteKeepsCrLfLinesAndOddBytesAsTheyWere)
{
    // Other programs' lines, with CR LF ends, a NUL, a stray CR and high bytes, survive a write byte for byte; the
    // CR LF key line itself reads like any other.
    const std::string kept = "[OTHER]\r\nName=4142\r\n\r\nBin=\x00\xff\r\r\n"s;
    // The last line has no line end, so the write must also cope with an unfinished file.
    WriteFile(kept + "[VOLTRIX]\r\nWindowData=0102\r\n[LAST]\r\nX=01");
    HINI hini = PrfOpenProfile(1, path_.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    BYTE ab[2] = {};
    ULONG cb = sizeof ab;
    ASSERT_TRUE(PrfQueryProfileData(hini, "VOLTRIX", "WindowData", ab, &cb));
    EXPECT_EQ(ab[1], 2);
    ASSERT_TRUE(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", "\x07", 1));
    // Only the rewritten line changes its ending, from CR LF to LF, and the unfinished last line
    // gains an LF. All other bytes stay.
    EXPECT_EQ(ReadFile(), kept + "[VOLTRIX]\r\nWindowData=07\n[LAST]\r\nX=01\n");
    PrfCloseProfile(hini);
}

TEST_F(PrfTest, SizeQueryAndValuesThatDoNotFit)
{
    WriteFile("[A]\nK=0102030405\n");
    HINI hini = PrfOpenProfile(1, path_.c_str());
    ULONG cb = 0;
    // Without a buffer the call just reports the size, so the incoming 0 is no obstacle.
    ASSERT_TRUE(PrfQueryProfileData(hini, "A", "K", nullptr, &cb));
    EXPECT_EQ(cb, 5u);
    BYTE buf[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // One byte less than the value needs. The call fails as a whole rather than handing over the
    // first four bytes.
    cb = 4;
    EXPECT_FALSE(PrfQueryProfileData(hini, "A", "K", buf, &cb));
    EXPECT_EQ(buf[0], 0xEE) << "nothing copied";
    cb = 8;
    ASSERT_TRUE(PrfQueryProfileData(hini, "A", "K", buf, &cb));
    EXPECT_EQ(cb, 5u);
    EXPECT_EQ(buf[4], 5);
    // The byte after the five copied ones still has its fill, although the buffer had room for
    // eight.
    EXPECT_EQ(buf[5], 0xEE);
    PrfCloseProfile(hini);
}

TEST_F(PrfTest, HostileContentCountsAsMissing)
{
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"not hexadecimal", "[A]\nK=01G2\n"},
        {"odd digit count", "[A]\nK=012\n"},
        {"binary bytes", std::string("[A]\nK=01\x00\xff\x02\n", 12)},
        {"truncated section", "[A\nK=01\n"},
        {"no section", "K=01\n"},
        {"huge line", "[A]\nK=" + std::string(300000, 'Z') + "\n"},
    };
    for (const auto& c : cases) {
        WriteFile(c.text);
        HINI hini = PrfOpenProfile(1, path_.c_str());
        // The handle is given in spite of the content; what cannot be parsed is treated like an
        // absent key when it is asked for.
        ASSERT_NE(hini, NULLHANDLE) << c.name;
        BYTE buf[4] = {};
        ULONG cb = sizeof buf;
        EXPECT_FALSE(PrfQueryProfileData(hini, "A", "K", buf, &cb)) << c.name;
        PrfCloseProfile(hini);
    }
}

TEST_F(PrfTest, FailedWriteLeavesTheOldFileIntact)
{
    WriteFile("[VOLTRIX]\nWindowData=0102\n");
    HINI hini = PrfOpenProfile(1, path_.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    if (geteuid() != 0) {
        // Root writes into read-only folders, so only an ordinary user sees this refusal.
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", "\x07", 1));
        // Restored at once, because the rest of the test writes into this folder.
        fs::permissions(dir_, fs::perms::owner_all);
        EXPECT_EQ(ReadFile(), "[VOLTRIX]\nWindowData=0102\n");
    }
    // An oversized profile is neither read nor replaced.
    std::string big = "[VOLTRIX]\nWindowData=0102\n[JUNK]\nX=" + std::string(2 * 1024 * 1024, '0') + "\n";
    WriteFile(big);
    EXPECT_FALSE(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", "\x07", 1));
    // A replacement would leave out the 2 MiB of junk or alter the length of the WindowData line,
    // so the size tells whether the file was touched.
    EXPECT_EQ(ReadFile().size(), big.size());
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename(), "Voltrix.INI") << "no temporary file left behind";
    }
    PrfCloseProfile(hini);
}

// A write that fails says why, for the reporter: the file's name and the system's reason.
TEST_F(PrfTest, FailedWriteTellsTheFileAndTheReason)
{
    const fs::path sub = dir_ / "gone";
    fs::create_directories(sub);
    HINI hini = PrfOpenProfile(1, (sub / "Voltrix.INI").c_str());
    ASSERT_NE(hini, NULLHANDLE);
    // This removes only an empty folder, so it also depends on PrfOpenProfile having created
    // nothing in there.
    fs::remove(sub);  // the folder went away while the program ran
    // Clears whatever error an earlier call left on this thread, so the code read after the write
    // belongs to the write.
    WinGetLastError(0);
    EXPECT_FALSE(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", "\x07", 1));
    EXPECT_EQ(WinGetLastError(0), MAKEERRORID(SEVERITY_ERROR, PMERR_PROFILE_NOT_WRITTEN));
    PERRINFO pInfo = WinGetErrorInfo(0);
    ASSERT_NE(pInfo, nullptr);
    ULONG offText = 0;
    // Two steps lead to the text: offaoffszMsg is the byte offset of an array of offsets, and its
    // first entry is the byte offset of the string, both counted from the start of the block. The
    // copy avoids assuming that the array is aligned.
    std::memcpy(&offText, reinterpret_cast<const BYTE*>(pInfo) + pInfo->offaoffszMsg, sizeof offText);
    // The name comes without its folder, followed by the system's wording for ENOENT, as the
    // folder is gone.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pInfo) + offText), "Voltrix.INI: "s + std::strerror(ENOENT));
    // The block belongs to the caller and must be handed back after its text has been read.
    WinFreeErrorInfo(pInfo);
    PrfCloseProfile(hini);
}

// A profile linked in from elsewhere (a dotfile folder) stays a link, and the file it names gets the write, whether
// it exists yet or not. A new file gets the mode the umask leaves; an existing one keeps its own.
TEST_F(PrfTest, WritesGoThroughLinksAndNewFilesTakeTheUmask)
{
    const fs::path dotfiles = dir_ / "dotfiles";
    fs::create_directories(dotfiles);
    const std::string absolute = (dotfiles / "voltrix.ini").string();
    struct Case {
        const char* pszName;
        std::string link;  // where Voltrix.INI points; empty: a plain file
        bool fTargetExists;
    } aCases[] = {
        {"plain new file", "", false},
        {"relative link to a file", "dotfiles/voltrix.ini", true},
        {"absolute link to a file not yet made", absolute, false},
    };
    // The mask is process-wide, hence the restore after the loop. With 027 a new file asked for as
    // 0666 becomes 0640.
    const mode_t umaskOld = umask(027);
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Removes the link and not its target, which is why the target is deleted separately.
        fs::remove(path_);
        fs::remove(dotfiles / "voltrix.ini");
        const std::string& link = c.link;
        const fs::path target = link.empty() ? fs::path(path_) : dotfiles / "voltrix.ini";
        if (c.fTargetExists) {
            std::ofstream(target) << "[OTHER]\nKey=01\n";
            // The stream would have created it as 0640 under this mask, the same as a new file.
            // Setting 0600 makes a kept mode distinguishable from a fresh one.
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        }
        if (!link.empty()) {
            fs::create_symlink(link, path_);
        }
        HINI hini = PrfOpenProfile(1, path_.c_str());
        ASSERT_NE(hini, NULLHANDLE);
        ASSERT_TRUE(PrfWriteProfileData(hini, "VOLTRIX", "WindowData", "\x07", 1));
        PrfCloseProfile(hini);
        // Renaming a new file over path_ itself would turn the link into a plain file.
        EXPECT_EQ(fs::is_symlink(path_), !link.empty()) << "the link was replaced";
        struct stat st {};
        // Looks at the target by its own name, so a write that ended up elsewhere is noticed.
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.fTargetExists ? 0600u : 0640u);
        const std::string text = ReadFile();
        EXPECT_NE(text.find("WindowData=07"), std::string::npos) << text;
        // The old section must survive in an existing target and must not turn up in a new file,
        // which would mean the previous case leaked in.
        EXPECT_EQ(text.find("[OTHER]") != std::string::npos, c.fTargetExists) << text;
    }
    umask(umaskOld);
    for (const auto& entry : fs::directory_iterator(dotfiles)) {
        EXPECT_EQ(entry.path().filename(), "voltrix.ini") << "no temporary file left behind";
    }
}

TEST_F(PrfTest, BadHandlesAndNames)
{
    BYTE b = 0;
    ULONG cb = 1;
    EXPECT_FALSE(PrfQueryProfileData(999, "A", "K", &b, &cb));
    EXPECT_FALSE(PrfWriteProfileData(999, "A", "K", &b, 1));
    EXPECT_FALSE(PrfCloseProfile(999));
    HINI hini = PrfOpenProfile(1, path_.c_str());
    // Put into the file as they are, these names would open a second section or add a second key
    // line; both are refused.
    EXPECT_FALSE(PrfWriteProfileData(hini, "A]\n[B", "K", &b, 1));
    EXPECT_FALSE(PrfWriteProfileData(hini, "A", "K=1\nL", &b, 1));
    // Still no file, so the names were turned down before anything was written.
    EXPECT_FALSE(fs::exists(path_));
    PrfCloseProfile(hini);
    EXPECT_EQ(PrfOpenProfile(1, dir_.c_str()), NULLHANDLE) << "a folder is no profile";
    // Nor is what would hang or feed a read forever.
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    EXPECT_EQ(PrfOpenProfile(1, path_.c_str()), NULLHANDLE) << "a FIFO";
    fs::remove(path_);
    fs::create_symlink("/dev/zero", path_);
    EXPECT_EQ(PrfOpenProfile(1, path_.c_str()), NULLHANDLE) << "a link to /dev/zero";
}

}  // namespace
