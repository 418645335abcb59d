// The command line of the real program: what it prints where, and how it ends, for what a user types; and the
// one clear line it gives where no display can be opened, before any window and without the toolkit's abort.
#include "core/Version.h"
#include "tests/support/Scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    bool fExited = false;  // ended by itself with an exit code (no signal, no core dump)
    int iCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment of a terminal without a display and without a sound server: DISPLAY and WAYLAND_DISPLAY unset,
// the toolkit's platform left to its default unless the case sets one.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes)
{
    std::map<std::string, std::string> env;
    for (char** ppsz = environ; *ppsz != nullptr; ++ppsz) {
        const std::string entry = *ppsz;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"}) {
        env.erase(pszName);
    }
    env["PULSE_SERVER"] = "unix:/nonexistent";
    for (const auto& [name, value] : changes) {
        env[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : env) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// Runs the program in the test's scratch folder, its output into files there; waits up to msWait for its end,
// and ends it (SIGKILL) when it still runs then.
Outcome RunProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                   int msWait = 10000)
{
    const std::string folder = vtx::test::ScratchFolder();
    const std::string outPath = folder + "/stdout";
    const std::string errPath = folder + "/stderr";
    std::ofstream(folder + "/client.conf") << "autospawn = no\n";  // never a sound server of its own
    std::map<std::string, std::string> changes = env;
    changes.emplace("XDG_RUNTIME_DIR", vtx::test::PrivateFolder(folder + "/run"));
    changes.emplace("PULSE_CLIENTCONFIG", folder + "/client.conf");
    std::vector<std::string> envText = Environment(changes);

    std::vector<char*> argv{const_cast<char*>(VOLTRIX_EXE)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : envText) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int iRc = posix_spawn(&pid, VOLTRIX_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (iRc != 0) {
        ADD_FAILURE() << "cannot start " << VOLTRIX_EXE;
        return outcome;
    }
    int iStatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msWait);
    pid_t done = 0;
    while ((done = waitpid(pid, &iStatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &iStatus, 0);
    } else if (WIFEXITED(iStatus)) {
        outcome.fExited = true;
        outcome.iCode = WEXITSTATUS(iStatus);
    }
    outcome.out = ReadAll(outPath);
    outcome.err = ReadAll(errPath);
    return outcome;
}

size_t Lines(const std::string& text)
{
    size_t c = 0;
    for (char ch : text) {
        c += ch == '\n' ? 1 : 0;
    }
    return c;
}

TEST(CommandLine, AnswersHelpVersionAndWrongOptionsOnTheRightStreamWithTheRightCode)
{
    const std::string kHint = "Try 'voltrix --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        int iCode;
        std::vector<std::string> outHas;  // each must be in standard output
        std::string err;  // standard error, exactly
    };
    const std::vector<std::string> kUsage = {"Usage: voltrix",
                                             "desktop session",
                                             "F1 ",
                                             "F3 ",
                                             "F5 ",
                                             "F6 ",
                                             "F7 ",
                                             "F8 ",
                                             "Ctrl+L",
                                             "Ctrl+M",
                                             "Without a mouse:",
                                             "Tab ",
                                             "Shift+Tab",
                                             "Esc ",
                                             "Page Up",
                                             "Space, Enter",
                                             "Voltrix.INI",
                                             "Voltrix.LOG",
                                             "Voltrix.MSG",
                                             "PULSE_SERVER",
                                             "QT_QPA_PLATFORM",
                                             "QT_SCALE_FACTOR",
                                             "Exit status:"};
    const Case aCases[] = {
        {{"--help"}, 0, kUsage, ""},
        {{"-h"}, 0, kUsage, ""},
        {{"--version"}, 0, {"voltrix (Voltrix) " VOLTRIX_VERSION "\n"}, ""},
        {{"-style", "Fusion", "--version"},
         0,
         {"voltrix (Voltrix) " VOLTRIX_VERSION "\n"},
         ""},  // Qt's option and its value
        {{"--bogus"}, 2, {}, "voltrix: unknown option '--bogus'\n" + kHint},
        {{"-x", "--help"}, 2, {}, "voltrix: unknown option '-x'\n" + kHint},  // the first wrong word decides
        {{"--platform=offscreen"}, 2, {}, "voltrix: unknown option '--platform=offscreen'\n" + kHint},
        {{"-platform"}, 2, {}, "voltrix: option needs a value: '-platform'\n" + kHint},
    };
    for (const Case& c : aCases) {
        std::string name;
        for (const std::string& arg : c.args) {
            name += arg + " ";
        }
        SCOPED_TRACE(name);
        const Outcome o = RunProgram(c.args);
        EXPECT_TRUE(o.fExited);
        EXPECT_EQ(o.iCode, c.iCode);
        EXPECT_EQ(o.err, c.err);
        for (const std::string& text : c.outHas) {
            EXPECT_NE(o.out.find(text), std::string::npos) << "no \"" << text << "\" in:\n" << o.out;
        }
        if (c.outHas.empty()) {
            EXPECT_EQ(o.out, "");
        }
    }
    // As GNU programs state it, which help2man reads into the manual page: the command, the package and the
    // version alone on the first line, then the rights, the licence and the warranty.
    const std::string version = RunProgram({"--version"}).out;
    EXPECT_EQ(version.rfind("voltrix (Voltrix) " VOLTRIX_VERSION "\nCopyright (C) ", 0), 0u) << version;
    for (const char* line : {"License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n",
                             "\nThis is free software: you are free to change and redistribute it.\n",
                             "\nThere is NO WARRANTY, to the extent permitted by law.\n"}) {
        EXPECT_NE(version.find(line), std::string::npos) << "no \"" << line << "\" in:\n" << version;
    }
    EXPECT_EQ(Lines(version), 5u) << version;
}

TEST(CommandLine, WithoutADisplaySaysWhatIsMissingInOneLineAndEndsWithOne)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string says;  // part of the one line
    } aCases[] = {
        {"nothing set", {}, {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"X named on the command line", {"-display", ":9876"}, {}, "the display :9876 (-display) could not be opened"},
        {"DISPLAY names no server", {}, {{"DISPLAY", ":9877"}}, "the display :9877 (DISPLAY) could not be opened"},
        {"Wayland without XWayland", {}, {{"WAYLAND_DISPLAY", "wayland-77"}}, "DISPLAY is not set"},
        {"Wayland asked for, no compositor",
         {},
         {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-77"}},
         "the Wayland display wayland-77 could not be opened"},
        {"X asked for on the command line",
         {"-platform", "xcb"},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         "neither DISPLAY nor WAYLAND_DISPLAY is set"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const Outcome o = RunProgram(c.args, c.env);
        EXPECT_TRUE(o.fExited) << "ended by a signal, not by an exit code";
        EXPECT_EQ(o.iCode, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_EQ(o.err.rfind("voltrix: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("xvfb-run"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("plugin"), std::string::npos) << o.err;
    }
}

// Qt's own options reach Qt: without a display, -platform offscreen (over QT_QPA_PLATFORM=xcb) lets the program
// start and run (it shows its windows offscreen and waits), where it would otherwise end at once.
TEST(CommandLine, QtsOwnPlatformOptionLetsItRunWithoutADisplay)
{
    const Outcome o = RunProgram({"-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, 2500);
    EXPECT_FALSE(o.fExited) << "ended with " << o.iCode << ":\n" << o.err;
    EXPECT_EQ(o.err.find("unknown option"), std::string::npos) << o.err;
}

// The folder of VOLTRIX_SETTINGS_FOLDER (the installed launcher's $XDG_CONFIG_HOME/voltrix) is made, with its
// missing parents and for the user alone, only when the program is to start: help, version, a wrong option and a
// missing display leave nothing on the disk. A folder that cannot be made ends the start with one clear line.
TEST(CommandLine, MakesTheSettingsFolderOnlyWhenItStarts)
{
    const std::string root = vtx::test::ScratchFolder() + "/settings-root";
    const std::string folder = root + "/config/voltrix";
    struct Case {
        const char* pszName;
        std::vector<std::string> args;
        bool fStarts;  // runs until it is ended
        int iCode;  // else its exit code
    } aCases[] = {
        {"help", {"--help"}, false, 0},
        {"version", {"--version"}, false, 0},
        {"wrong option", {"--bogus"}, false, 2},
        {"option without its value", {"-platform"}, false, 2},
        {"no display", {}, false, 1},
        {"started offscreen", {"-platform", "offscreen"}, true, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(root);
        const Outcome o = RunProgram(c.args, {{"VOLTRIX_SETTINGS_FOLDER", folder}}, c.fStarts ? 2500 : 10000);
        if (c.fStarts) {
            EXPECT_FALSE(o.fExited) << "ended with " << o.iCode << ":\n" << o.err;
            struct stat st {};
            ASSERT_EQ(stat(folder.c_str(), &st), 0) << "no settings folder";
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u) << "the settings folder is the user's own";
        } else {
            EXPECT_TRUE(o.fExited);
            EXPECT_EQ(o.iCode, c.iCode) << o.err;
            EXPECT_FALSE(std::filesystem::exists(root)) << "made " << root;
        }
    }

    // A file where the folder should be.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/config");
    std::ofstream(folder) << "not a folder\n";
    const Outcome o = RunProgram({"-platform", "offscreen"}, {{"VOLTRIX_SETTINGS_FOLDER", folder}});
    EXPECT_TRUE(o.fExited);
    EXPECT_EQ(o.iCode, 1);
    EXPECT_EQ(o.err, "voltrix: cannot create the settings folder " + folder + " (VOLTRIX_SETTINGS_FOLDER)\n");
    std::filesystem::remove_all(root);
}

}  // namespace
