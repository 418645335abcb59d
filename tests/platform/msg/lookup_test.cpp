// Where DosGetMessage finds a message file named without a folder: the current folder, then beside the
// executable, then ../share/voltrix from the executable's folder, as an installed tree lays them out
// (libexec/voltrix and share/voltrix/Voltrix.MSG); and a file in the current folder that is no message file, passed
// over as a missing one is. A probe program is copied into each layout and run there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#ifndef MSG_LOOKUP_PROBE
#error "MSG_LOOKUP_PROBE must name the probe program"
#endif

namespace {

namespace fs = std::filesystem;

// The probe's output for message 22, run in folder cwd, with its arguments after the number. A lookup that hangs
// ends after ten seconds and prints nothing more.
std::string RunProbe(const fs::path& exe, const fs::path& cwd, const std::string& more = "")
{
    const std::string command = "cd '" + cwd.string() + "' && timeout 10 '" + exe.string() + "' 22" + more;
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr) {
        return "popen failed";
    }
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, pPipe)) {
        out.append(buf, n);
    }
    pclose(pPipe);
    return out;
}

void WriteMessage(const fs::path& folder, const std::string& text)
{
    fs::create_directories(folder);
    std::ofstream(folder / "Voltrix.MSG") << "; test\nVTX0022E: " << text << "\n";
}

TEST(MessageFileLookup, CurrentFolderThenBesideTheExecutableThenTheInstalledDataFolder)
{
    enum Where { Cwd = 1, Beside = 2, Share = 4, ShareOfParent = 8 };
    const struct {
        const char* name;
        int where;
        const char* expected;  // the probe's output
    } cases[] = {
        {"all three: the current folder's", Cwd | Beside | Share, "0 from cwd\r\n"},
        {"beside and share: beside's", Beside | Share, "0 from beside\r\n"},
        {"the installed data folder alone", Share, "0 from share\r\n"},
        {"a share folder one level too high is not looked in", ShareOfParent, "2 "},
        {"none", 0, "2 "},
    };
    const fs::path root = fs::temp_directory_path() / ("msg_lookup_" + std::to_string(getpid()));
    for (const auto& c : cases) {
        fs::remove_all(root);
        const fs::path prefix = root / "prefix";
        const fs::path cwd = root / "cwd";
        fs::create_directories(prefix / "libexec");
        fs::create_directories(cwd);
        const fs::path exe = prefix / "libexec" / "voltrix";
        fs::copy_file(MSG_LOOKUP_PROBE, exe);
        if (c.where & Cwd)
            WriteMessage(cwd, "from cwd");
        if (c.where & Beside)
            WriteMessage(prefix / "libexec", "from beside");
        if (c.where & Share)
            WriteMessage(prefix / "share" / "voltrix", "from share");
        if (c.where & ShareOfParent)
            WriteMessage(root / "share" / "voltrix", "from above");
        EXPECT_EQ(RunProbe(exe, cwd), c.expected) << c.name;
    }
    fs::remove_all(root);
}

// A Voltrix.MSG in the current folder that is there but cannot be read as a message file is passed over like a
// missing one: the copy beside the program answers, and the lookup notes it once, with the code the file gave. A
// message file that lacks the number is a message file all the same, and answers.
TEST(MessageFileLookup, WhatIsNoMessageFileInTheCurrentFolderIsPassedOverAndNotedOnce)
{
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool fBeside;
        const char* expected;  // the probe's output for two lookups
    } cases[] = {
        {"none", [](const fs::path&) {}, true, "0 from beside\r\n0 from beside\r\n"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, true,
         "0 from beside\r\n(passed over: 318)0 from beside\r\n"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, true,
         "0 from beside\r\n(passed over: 318)0 from beside\r\n"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, true,
         "0 from beside\r\n(passed over: 318)0 from beside\r\n"},
        {"more than 1 MiB",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "VTX0022E: from cwd\n" << std::string(1024 * 1024, ';') << "\n";
         },
         true, "0 from beside\r\n(passed over: 318)0 from beside\r\n"},
        {"random bytes",
         [](const fs::path& p) {
             std::string bytes;
             unsigned state = 12345;
             for (int i = 0; i < 4096; ++i) {
                 state = state * 1103515245u + 12345u;
                 bytes += static_cast<char>(state >> 24);
             }
             std::ofstream(p, std::ios::binary) << bytes;
         },
         true, "0 from beside\r\n(passed over: 317)0 from beside\r\n"},
        {"empty", [](const fs::path& p) { std::ofstream(p, std::ios::binary); }, true,
         "0 from beside\r\n(passed over: 317)0 from beside\r\n"},
        {"a FIFO and nothing beside", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, false,
         "318 (passed over: 318)318 "},
        {"a message file without the number",
         [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "VTX0031E: other\n"; }, true, "317 317 "},
        {"a message file with it",
         [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "VTX0022E: from cwd\n"; }, true,
         "0 from cwd\r\n0 from cwd\r\n"},
    };
    const fs::path root = fs::temp_directory_path() / ("msg_lookup_" + std::to_string(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        const fs::path bin = root / "bin";
        const fs::path cwd = root / "cwd";
        fs::create_directories(bin);
        fs::create_directories(cwd);
        const fs::path exe = bin / "voltrix";
        fs::copy_file(MSG_LOOKUP_PROBE, exe);
        if (c.fBeside) {
            WriteMessage(bin, "from beside");
        }
        c.make(cwd / "Voltrix.MSG");
        EXPECT_EQ(RunProbe(exe, cwd, " 2"), c.expected);
    }
    fs::remove_all(root);
}

}  // namespace
