// The command line for the toolkit and the display check before the first window: which arguments are the
// toolkit's own, and when a display counts as reachable, for the platform the toolkit would load.
#include "platform/win/session.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The expected value is 1 when the option takes its value from the next argument, 0 when it is
// complete in itself, and -1 when the argument is not the toolkit's. So "-style" gives 1, but
// "-style=Fusion" gives 0 because the value is already attached.
TEST(ToolkitOption, KnowsTheToolkitsOptionsAndWhetherTheyTakeAValue)
{
    const struct {
        const char* pszArg;
        LONG lExpected;
    } aCases[] = {
        {"-platform", 1}, {"--platform", 1},    {"-display", 1},       {"-style", 1},
        {"-geometry", 1}, {"-qwindowtitle", 1}, {"-style=Fusion", 0},  {"--stylesheet=a.qss", 0},
        {"-reverse", 0},  {"-nograb", 0},       {"-platform=xcb", -1},  // the toolkit does not take this form
        {"--help", -1},   {"-x", -1},           {"platform", -1},      {"-", -1},
        {"", -1},         {nullptr, -1},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(VtxQueryToolkitOption(c.pszArg), c.lExpected) << (c.pszArg ? c.pszArg : "(null)");
    }
}

// A listening Unix socket, as a Wayland compositor offers one.
class Listener {
public:
    // Nothing accepts connections here: once listen succeeds, the kernel completes a client's
    // connect and queues it, so a check that only connects needs no server thread.
    explicit Listener(const std::string& path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and at most size - 1 bytes are copied, so the path stays
        // terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
        EXPECT_EQ(listen(fd_, 4), 0);
    }
    // Closing ends the listening but leaves the socket's file in the directory.
    ~Listener()
    {
        close(fd_);
    }

private:
    int fd_ = -1;
};

// Each row sets up the whole situation, environment and arguments, and then asks for the verdict.
// Rows with conflicting sources fix the precedence: with "-display :9872" and DISPLAY=:9873, the
// reason must name :9872.
TEST(DisplayCheck, OpensWhatThePlatformNeedsAndSaysWhatIsMissing)
{
    // Short paths: a Unix socket's name has room for about a hundred bytes.
    const std::string runtime = vtx::test::ShortTmpName("wl");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    {
        // Must outlive the loop below, since the rows that expect an open Wayland display rely on
        // this socket listening.
        Listener compositor(runtime + "/wayland-7");
        // Never created, though its directory exists, so the socket is the only thing lacking.
        const std::string absent = runtime + "/wayland-8";
        struct Case {
            const char* pszName;
            std::vector<std::string> args;
            std::map<std::string, std::string> env;
            bool fOpen;
            // Matched as a substring, and ignored for rows that open.
            std::string reason;  // part of the reason when it does not open
        } aCases[] = {
            {"offscreen", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, true, ""},
            {"minimal", {}, {{"QT_QPA_PLATFORM", "minimal"}}, true, ""},
            {"vnc", {}, {{"QT_QPA_PLATFORM", "vnc"}}, true, ""},
            {"nothing set", {}, {}, false, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
            {"xcb with an option, nothing set", {}, {{"QT_QPA_PLATFORM", "xcb:nograb"}}, false, "DISPLAY"},
            {"DISPLAY without a server", {}, {{"DISPLAY", ":9871"}}, false, "the display :9871 (DISPLAY) could not"},
            {"-display without a server", {"-display", ":9872"}, {{"DISPLAY", ":9873"}}, false, ":9872 (-display)"},
            {"-platform over the environment", {"-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, true, ""},
            {"the last -platform wins", {"-platform", "offscreen", "-platform", "xcb"}, {}, false, "DISPLAY"},
            {"a list falls through", {}, {{"QT_QPA_PLATFORM", "wayland;offscreen"}}, true, ""},
            {"Wayland session: XWayland needed",
             {},
             {{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runtime}},
             false,
             "DISPLAY is not set"},
            {"wayland, compositor listening",
             {},
             {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runtime}},
             true,
             ""},
            {"wayland, absolute socket",
             {},
             {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", runtime + "/wayland-7"}},
             true,
             ""},
            {"wayland, nobody listening",
             {},
             {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", absent}},
             false,
             "the Wayland display " + absent + " could not be opened"},
        };
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            // The environment belongs to the process, so values from the previous row or from the
            // developer's own desktop session would otherwise decide the result.
            for (const char* pszName :
                 {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
                unsetenv(pszName);
            }
            for (const auto& [name, value] : c.env) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<std::string> args{"voltrix"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::vector<char*> argv;
            // Pointers are taken only once args is complete, because a growing vector may move its
            // strings and leave them dangling.
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            VtxSetCommandLine(static_cast<int>(argv.size()), argv.data());
            // The marker shows up in the failure output if a refusal leaves the buffer unwritten.
            CHAR szReason[300] = "untouched";
            EXPECT_EQ(VtxQueryDisplay(szReason, sizeof szReason), c.fOpen ? TRUE : FALSE);
            if (!c.fOpen) {
                EXPECT_NE(std::string(szReason).find(c.reason), std::string::npos) << szReason;
                // Every refusal must also mention this way to run without a display.
                EXPECT_NE(std::string(szReason).find("xvfb-run"), std::string::npos) << szReason;
                EXPECT_EQ(std::strchr(szReason, '\n'), nullptr) << "one line";
            }
        }
        // A reason longer than the buffer is cut to it, with its end.
        unsetenv("DISPLAY");
        // The last row left the platform at wayland. WAYLAND_DISPLAY stays set, but as in the
        // XWayland row, that does not open a display without DISPLAY.
        unsetenv("QT_QPA_PLATFORM");
        char* apsz[] = {const_cast<char*>("voltrix"), nullptr};
        VtxSetCommandLine(1, apsz);
        CHAR szShort[8];
        // With no zero byte beforehand, the terminator can only come from the call. A length of 7
        // in 8 bytes means the text fills the buffer up to its end mark.
        std::memset(szShort, 'x', sizeof szShort);
        EXPECT_EQ(VtxQueryDisplay(szShort, sizeof szShort), FALSE);
        EXPECT_EQ(std::strlen(szShort), sizeof szShort - 1);
    }
    // Runs after the inner block has destroyed the listener. The removal is recursive because the
    // socket's file is still in the directory.
    std::system(("rm -rf " + runtime).c_str());
}

}  // namespace
