// Where DosGetMessage finds a message file named without a folder: the current folder, then beside the
// executable, then ../share/voltrix from the executable's folder, as an installed tree lays them out
// (libexec/voltrix and share/voltrix/Voltrix.MSG). A probe program is copied into each layout and run there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef MSG_LOOKUP_PROBE
#error "MSG_LOOKUP_PROBE must name the probe program"
#endif

namespace {

namespace fs = std::filesystem;

// The probe's output for message 22, run in folder cwd.
std::string RunProbe(const fs::path& exe, const fs::path& cwd)
{
    const std::string command = "cd '" + cwd.string() + "' && '" + exe.string() + "' 22";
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

}  // namespace
