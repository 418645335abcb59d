// Conformance of DosGetMessage over a message file: lookup by number, CR LF ending, the caller's buffer
// never overrun, and files that are missing or malformed.
#include "platform/msg/msg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Each test writes a message file to a path of this process's own, looks numbers up in it with
// DosGetMessage, and compares the return code and the text. Most lookups go through Get, which
// also checks that the reported length fits the buffer and that nothing past it was touched.
// TearDown deletes the file after each test, so a test starts with none until it calls WriteFile.
// Tests that need a larger buffer or a path that is no regular file call DosGetMessage themselves.
class MsgTest : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = fs::temp_directory_path() / ("msg_test_" + std::to_string(getpid()) + ".MSG");
    }
    void TearDown() override
    {
        fs::remove(path_);
    }
    void WriteFile(const std::string& text)
    {
        // Binary mode keeps CR, LF and NUL bytes exactly as the tests spell them; the temporary
        // stream closes at the end of the statement, so the file is complete before any lookup.
        std::ofstream(path_, std::ios::binary) << text;
    }

    // The lookup's code; the text lands in text_ (the buffer's bytes after it are checked untouched).
    APIRET Get(ULONG number, ULONG cbBuf = 80)
    {
        // The fill byte marks the whole array, so that a write past cbBuf shows. cbBuf must not
        // exceed the array's 200 bytes.
        std::memset(buf_, 0x5A, sizeof buf_);
        // A length that no call here can give: if the lookup left cb alone, the check against
        // cbBuf would fail.
        ULONG cb = 12345;
        APIRET rc = DosGetMessage(nullptr, 0, buf_, cbBuf, number, path_.c_str(), &cb);
        EXPECT_LE(cb, cbBuf);
        for (size_t i = cbBuf; i < sizeof buf_; ++i) {
            EXPECT_EQ(buf_[i], 0x5A) << "byte " << i << " written past the buffer";
        }
        // After either not-found code the text is emptied, so an earlier lookup's result cannot
        // linger. ERROR_MR_MSG_TOO_LONG keeps its text, because the cut part is still delivered.
        text_.assign(buf_, rc == ERROR_FILE_NOT_FOUND || rc == ERROR_MR_MID_NOT_FOUND ? 0 : cb);
        return rc;
    }

    fs::path path_;
    char buf_[200];
    std::string text_;
};

TEST_F(MsgTest, LooksUpByNumberAndEndsWithCrLf)
{
    WriteFile("; Voltrix messages\nVTX0003E: Cannot register a window class.\r\nVTX0022E: Out of memory.\nVTX0050I:\n");
    EXPECT_EQ(Get(22), NO_ERROR);
    EXPECT_EQ(text_, "Out of memory.\r\n");
    EXPECT_EQ(Get(3), NO_ERROR);
    EXPECT_EQ(text_, "Cannot register a window class.\r\n");
    EXPECT_EQ(Get(50), NO_ERROR) << "a number without text gives an empty text";
    EXPECT_EQ(text_, "\r\n");
    EXPECT_EQ(Get(4), ERROR_MR_MID_NOT_FOUND);
}

TEST_F(MsgTest, LongTextIsCutAtTheBuffer)
{
    std::string long_text(100, 'x');
    WriteFile("VTX0031E: " + long_text + "\n");
    // The 100 letters and CR LF need 102 bytes. With 80 the buffer is filled with letters and has
    // no line end; with 102 the text fits exactly.
    EXPECT_EQ(Get(31, 80), ERROR_MR_MSG_TOO_LONG);
    EXPECT_EQ(text_, std::string(80, 'x'));
    EXPECT_EQ(Get(31, 102), NO_ERROR);
}

TEST_F(MsgTest, MissingAndMalformedFiles)
{
    // Relies on running before the first WriteFile, while the path does not exist.
    EXPECT_EQ(Get(22), ERROR_FILE_NOT_FOUND);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"binary", std::string("\x00\xff\x01VTX0022E\x00: x\n", 16)},
        {"huge line hiding a message", std::string(10000, 'a') + "VTX0022E: hidden\n"},
        {"bad number", "VTX00x2E: x\nVTX22E: y\n"},
        {"no type letter", "VTX0022: x\n"},
    };
    for (const auto& c : cases) {
        WriteFile(c.text);
        EXPECT_EQ(Get(22), ERROR_MR_MID_NOT_FOUND) << c.name;
    }
    // The overlong line is skipped up to its line end and reading resumes with the next one,
    // unlike the table's case where the message sits inside the long line.
    WriteFile(std::string(10000, 'a') + "\nVTX0022W: found\n");
    EXPECT_EQ(Get(22), NO_ERROR) << "a message after a huge line";
    WriteFile("VTX0022E: last line without a line end");
    EXPECT_EQ(Get(22), NO_ERROR);
    EXPECT_EQ(text_, "last line without a line end\r\n");
}

TEST_F(MsgTest, NulBytesAndTheLongestLine)
{
    struct Case {
        const char* name;
        std::string file;
        std::string text;  // message 22's text with CR LF, or "" when it must not be found
    } cases[] = {
        {"a line with a NUL does not hide the next", "x\0y\nVTX0022E: next\n"s, "next\r\n"},
        {"a NUL inside the text is kept", "VTX0022E: a\0b\n"s, "a\0b\r\n"s},
        {"a line of 4096 bytes is read", "VTX0022E: " + std::string(4086, 'b') + "\n", std::string(4086, 'b') + "\r\n"},
        {"a line of 4097 bytes is not", "VTX0022E: " + std::string(4087, 'c') + "\n", ""},
        {"nor one of 4096 and no line end", "VTX0022E: " + std::string(4087, 'c'), ""},
    };
    for (const auto& c : cases) {
        WriteFile(c.file);
        // Get's 200-byte buffer is too small here: the longest text expected is 4086 letters plus
        // CR LF, 4088 bytes.
        std::string text(8192, '\x5A');
        ULONG cb = 0;
        APIRET rc = DosGetMessage(nullptr, 0, text.data(), static_cast<ULONG>(text.size()), 22, path_.c_str(), &cb);
        if (c.text.empty()) {
            EXPECT_EQ(rc, ERROR_MR_MID_NOT_FOUND) << c.name;
        } else {
            EXPECT_EQ(rc, NO_ERROR) << c.name;
            // Compared by length, not as a C string, since one expected text holds a NUL.
            EXPECT_EQ(text.substr(0, cb), c.text) << c.name;
        }
    }
}

TEST_F(MsgTest, WhatIsNoMessageFileIsRefusedAtOnce)
{
    // Each would either hang the lookup (a FIFO blocks the open, /dev/zero never ends) or cost it a long read.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"more than 1 MiB",
         [](const fs::path& p) {
             // The message stands in the very first line, so a lookup that read even the start of
             // the file would find it; the refusal must come from the size.
             std::ofstream(p, std::ios::binary) << "VTX0022E: found\n" << std::string(1024 * 1024, ';') << "\n";
         }},
    };
    for (const auto& c : cases) {
        // The previous case may have left a folder, a FIFO or a link. For a link this removes the
        // link itself, not what it points to.
        fs::remove_all(path_);
        c.make(path_);
        // Starts nonzero to prove that a refusal sets the length to 0.
        ULONG cb = 1;
        EXPECT_EQ(DosGetMessage(nullptr, 0, buf_, 80, 22, path_.c_str(), &cb), ERROR_MR_INV_MSGF_FORMAT) << c.name;
        EXPECT_EQ(cb, 0u) << c.name;
    }
    fs::remove_all(path_);
}

}  // namespace
