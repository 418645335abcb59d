// The command line for the toolkit and the display check before the first window. Main routine's thread, before
// WinInitialize; StartQt reads the stored command line on the same thread.
//
// Without a display the toolkit does not fail softly: it prints advice about its plugins and aborts with a core
// dump. So the main routine asks first, the same way the toolkit would connect: to the X server named by -display
// or DISPLAY, or to the Wayland socket, for the platform the toolkit is going to load.
#include "platform/win/session.h"
#include "platform/win/winstate.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vtx::win {

namespace {

std::vector<char*> g_args;  // the command line as handed over, with its closing null pointer
// The -display option's value as handed over: the toolkit takes its options out of the command line.
std::string g_display;

// The toolkit's own options, as this toolkit version takes them (a plain dash or two), and whether each takes
// the next argument as its value. -style and -stylesheet also take their value after '='.
struct ToolkitOption {
    std::string_view name;
    bool fValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"session", true},       {"display", true},
    {"geometry", true},      {"title", true},
    {"icon", true},          {"name", true},
    {"visual", true},        {"style", true},
    {"stylesheet", true},    {"reverse", false},
    {"nograb", false},       {"dograb", false},
    {"widgetcount", false},  {"testability", false},
};
constexpr std::string_view kWithEquals[] = {"style=", "stylesheet=", "qmljsdebugger="};

// The value the toolkit will take for a valued option: the last one given wins, as in the toolkit.
std::string OptionValue(std::string_view option)
{
    std::string value;
    for (size_t i = 1; i + 1 < g_args.size(); ++i) {
        if (g_args[i] == nullptr) {
            break;
        }
        std::string_view arg = g_args[i];
        if (arg.starts_with("--")) {
            arg.remove_prefix(1);
        }
        if (arg.size() > 1 && arg.substr(1) == option && g_args[i + 1] != nullptr) {
            value = g_args[++i];
        }
    }
    return value;
}

std::string Env(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz != nullptr ? psz : "";
}

const char kAdvice[] = "Run Voltrix in a desktop session, or under xvfb-run (xvfb-run voltrix).";

bool CheckX(std::string& reason)
{
    std::string name = OptionValue("display");
    const char* pszFrom = "-display";
    if (name.empty()) {
        name = Env("DISPLAY");
        pszFrom = "DISPLAY";
    }
    if (name.empty()) {
        if (!Env("WAYLAND_DISPLAY").empty()) {
            reason = std::string("no X display: DISPLAY is not set, and on Wayland Voltrix runs through XWayland "
                                 "(Debian package xwayland). ") +
                kAdvice;
        } else {
            reason = std::string("no display: neither DISPLAY nor WAYLAND_DISPLAY is set. ") + kAdvice;
        }
        return false;
    }
    xcb_connection_t* pConnection = xcb_connect(name.c_str(), nullptr);
    const bool fOpen = xcb_connection_has_error(pConnection) == 0;
    xcb_disconnect(pConnection);
    if (!fOpen) {
        reason = "the display " + name + " (" + pszFrom + ") could not be opened. " + kAdvice;
    }
    return fOpen;
}

bool CheckWayland(std::string& reason)
{
    if (!Env("WAYLAND_SOCKET").empty()) {
        return true;  // a socket already connected, handed down by the compositor
    }
    std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";  // what the Wayland client library tries then
    }
    std::string path = name;
    if (name.front() != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        path = runtime.empty() ? "" : runtime + "/" + name;
    }
    bool fOpen = false;
    sockaddr_un addr{};
    if (!path.empty() && path.size() < sizeof addr.sun_path) {
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        fOpen = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) {
            close(fd);
        }
    }
    if (!fOpen) {
        reason = "the Wayland display " + name +
            " could not be opened. Run Voltrix in a desktop session, or "
            "without QT_QPA_PLATFORM under xvfb-run (xvfb-run voltrix).";
    }
    return fOpen;
}

}  // namespace

int& ToolkitArgc()
{
    static int argc = 0;
    return argc;
}

char** ToolkitArgv()
{
    static char arg0[] = "voltrix";
    static char* fallback[] = {arg0, nullptr};
    if (g_args.empty()) {
        ToolkitArgc() = 1;
        return fallback;
    }
    ToolkitArgc() = static_cast<int>(g_args.size()) - 1;
    return g_args.data();
}

const std::string& ToolkitDisplay()
{
    return g_display;
}

// The platform the toolkit will load, as StartQt leaves it: the -platform option, else QT_QPA_PLATFORM, else X11
// (also on Wayland, where the program runs through XWayland).
std::string ToolkitPlatform()
{
    std::string platform = OptionValue("platform");
    if (platform.empty()) {
        platform = Env("QT_QPA_PLATFORM");
    }
    return platform.empty() ? "xcb" : platform;
}

}  // namespace vtx::win

using namespace vtx::win;

void VtxSetCommandLine(int argc, char** argv)
{
    g_args.assign(argv, argv + argc);
    g_args.push_back(nullptr);
    g_display = OptionValue("display");
}

LONG VtxQueryToolkitOption(PCSZ pszArg)
{
    std::string_view arg = pszArg != nullptr ? pszArg : "";
    if (!arg.starts_with('-')) {
        return -1;
    }
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    for (const std::string_view prefix : kWithEquals) {
        if (arg.starts_with(prefix)) {
            return 0;
        }
    }
    for (const ToolkitOption& option : kToolkitOptions) {
        if (arg == option.name) {
            return option.fValue ? 1 : 0;
        }
    }
    return -1;
}

BOOL VtxQueryDisplay(PSZ pszReason, ULONG cbReason)
{
    // The toolkit tries each platform of a list "a;b" in turn; an option after ':' does not change the display.
    const std::string platforms = ToolkitPlatform();
    std::string firstReason;
    size_t begin = 0;
    while (begin <= platforms.size()) {
        size_t end = platforms.find(';', begin);
        if (end == std::string::npos) {
            end = platforms.size();
        }
        std::string name = platforms.substr(begin, end - begin);
        name = name.substr(0, name.find(':'));
        std::string reason;
        bool fOpen = true;
        if (name == "xcb") {
            fOpen = CheckX(reason);
        } else if (name.starts_with("wayland")) {
            fOpen = CheckWayland(reason);
        }
        if (fOpen) {
            return TRUE;
        }
        if (firstReason.empty()) {
            firstReason = reason;
        }
        begin = end + 1;
    }
    if (pszReason != nullptr && cbReason > 0) {
        const size_t cb = std::min<size_t>(firstReason.size(), cbReason - 1);
        std::memcpy(pszReason, firstReason.data(), cb);
        pszReason[cb] = '\0';
    }
    return FALSE;
}
