// make install as a packager runs it: cmake --install into a staging folder (DESTDIR) with the prefix /usr. Every
// file lands where the freedesktop conventions expect it and nothing else is installed; the menu entry passes
// desktop-file-validate; and on a virtual display the installed launcher runs the program with its settings in
// $XDG_CONFIG_HOME/voltrix (created when missing), while the program started directly keeps its current folder.
#include "Desktop.h"
#include "ProgramView.h"

#include <QImage>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace e2e;

// Output and exit code of a shell command.
std::pair<std::string, int> Shell(const std::string& command)
{
    FILE* pPipe = popen((command + " 2>&1").c_str(), "r");
    if (pPipe == nullptr) {
        return {"popen failed", -1};
    }
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pPipe)) {
        out.append(buf, n);
    }
    const int status = pclose(pPipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Executable(const fs::path& path)
{
    return access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path);
}

// The staging folder, installed once for the whole suite.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        stage_ = fs::temp_directory_path() / ("voltrix-stage-" + std::to_string(getpid()));
        fs::remove_all(stage_);
        const auto [out, rc] = Shell("DESTDIR='" + stage_.string() + "' '" VOLTRIX_CMAKE "' --install '" VOLTRIX_BUILD_DIR
                                     "' --prefix /usr");
        installOutput_ = out;
        installRc_ = rc;
    }
    static void TearDownTestSuite() { fs::remove_all(stage_); }

    void SetUp() override { ASSERT_EQ(installRc_, 0) << installOutput_; }

    static fs::path Usr() { return stage_ / "usr"; }

    static inline fs::path stage_;
    static inline std::string installOutput_;
    static inline int installRc_ = -1;
};

TEST_F(Installed, EveryFileWhereFreedesktopExpectsItAndNothingElse)
{
    enum Kind { Elf, Script, Text, Gzip, Png48, Png256 };
    const struct {
        const char* path;  // below the prefix
        Kind kind;
    } files[] = {
        {"bin/voltrix", Script},
        {"libexec/voltrix", Elf},
        {"share/voltrix/Voltrix.MSG", Text},
        {"share/applications/voltrix.desktop", Text},
        {"share/icons/hicolor/48x48/apps/voltrix.png", Png48},
        {"share/icons/hicolor/256x256/apps/voltrix.png", Png256},
        {"share/metainfo/org.example.voltrix.metainfo.xml", Text},
        {"share/doc/voltrix/copyright", Text},
        {"share/doc/voltrix/changelog.gz", Gzip},
    };
    std::set<std::string> expected;
    for (const auto& f : files) {
        const fs::path path = Usr() / f.path;
        expected.insert(path.string());
        ASSERT_TRUE(fs::is_regular_file(path)) << f.path << " is missing";
        switch (f.kind) {
        case Elf:
            EXPECT_TRUE(Executable(path)) << f.path;
            EXPECT_EQ(ReadText(path).substr(0, 4), "\x7f" "ELF") << f.path << " is the program itself";
            break;
        case Script:
            EXPECT_TRUE(Executable(path)) << f.path;
            EXPECT_EQ(ReadText(path).substr(0, 2), "#!") << f.path;
            EXPECT_EQ(ReadText(path).find("@VOLTRIX"), std::string::npos) << f.path << " has a placeholder left";
            break;
        case Text:
            EXPECT_GT(fs::file_size(path), 0u) << f.path;
            break;
        case Gzip: {
            // Debian's form: the package and the program's version in the first line.
            const auto [text, rc] = Shell("gzip -dc '" + path.string() + "'");
            EXPECT_EQ(rc, 0) << f.path << ": " << text;
            EXPECT_EQ(text.rfind("voltrix (" VOLTRIX_VERSION ") ", 0), 0u) << f.path << ":\n" << text;
            break;
        }
        case Png48:
        case Png256: {
            const int size = f.kind == Png48 ? 48 : 256;
            const QImage icon(QString::fromStdString(path.string()), "PNG");
            EXPECT_EQ(icon.size(), QSize(size, size)) << f.path;
            break;
        }
        }
    }
    // The message file the program finds from its installed folder (libexec/../share/voltrix) is the shipped one.
    EXPECT_EQ(ReadText(Usr() / "libexec/../share/voltrix/Voltrix.MSG"), ReadText(VOLTRIX_SOURCE_DIR "/resources/Voltrix.MSG"));

    for (const auto& entry : fs::recursive_directory_iterator(stage_)) {
        if (!entry.is_directory()) {
            EXPECT_TRUE(expected.count(entry.path().string()) == 1) << "installed but not expected: " << entry.path();
        }
    }
}

TEST_F(Installed, MenuEntryIsValidAndStartsTheLauncherByItsInstalledPath)
{
    const fs::path entry = Usr() / "share/applications/voltrix.desktop";
    const auto [out, rc] = Shell("desktop-file-validate '" + entry.string() + "'");
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "") << "desktop-file-validate has remarks";
    const std::string text = ReadText(entry);
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Voltrix\n", "\nExec=/usr/bin/voltrix\n",
                             "\nIcon=voltrix\n", "\nTerminal=false\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << "no line " << line << " in\n" << text;
    }
}

// Starts the executable in cwd with env, waits for the display window, saves with F3; the exit code.
int StartAndSave(const VirtualDisplay& display, const fs::path& cwd, const std::map<std::string, std::string>& env,
                 const fs::path& executable)
{
    Program program(display, cwd.string(), env, executable.string());
    const unsigned long frame = DisplayFrame(display, program);
    EXPECT_NE(frame, 0u) << "no display window from " << executable;
    if (frame == 0) {
        return -1;
    }
    PressKeys(display, frame, "F3");
    return program.WaitExit(5000);
}

TEST_F(Installed, LauncherKeepsTheSettingsInTheConfigFolderAndTheProgramInTheCurrentOne)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const fs::path root = TestFolder();
    const struct {
        const char* name;
        const char* executable;     // below the prefix
        const char* xdgConfigHome;  // below root; "" for an empty setting (HOME's .config is then used)
        const char* settingsIn;     // below root: where Voltrix.INI must appear
    } cases[] = {
        {"launcher, XDG_CONFIG_HOME set", "bin/voltrix", "config", "config/voltrix"},
        {"launcher, XDG_CONFIG_HOME empty", "bin/voltrix", "", "home/.config/voltrix"},
        {"program started directly", "libexec/voltrix", "config", "cwd"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "config");
        fs::remove_all(root / "home");
        fs::remove_all(root / "cwd");
        fs::create_directories(root / "home");
        fs::create_directories(root / "cwd");
        const std::string xdgConfigHome = *c.xdgConfigHome != '\0' ? (root / c.xdgConfigHome).string() : "";
        const int rc = StartAndSave(display, root / "cwd",
                                    {{"XDG_CONFIG_HOME", xdgConfigHome}, {"HOME", (root / "home").string()}},
                                    Usr() / c.executable);
        EXPECT_EQ(rc, 1) << c.name << ": F3 ends the program with result 1";
        EXPECT_TRUE(ReadProfile((root / c.settingsIn).string()).has_value()) << c.name << ": no settings in " << c.settingsIn;
        for (const char* other : {"cwd", "config/voltrix", "home/.config/voltrix"}) {
            if (std::string(other) != c.settingsIn) {
                EXPECT_FALSE(fs::exists(root / other / "Voltrix.INI")) << c.name << ": settings in " << other;
            }
        }
        if (std::string(c.settingsIn) != "cwd") {
            struct stat st{};
            ASSERT_EQ(stat((root / c.settingsIn).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name << ": the settings folder is the user's own";
        }
    }
}

}  // namespace
