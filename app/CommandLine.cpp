// The command line: what a user of a terminal expects from a program (usage, version, a clear word on a wrong
// option or a missing display) before any window is made. Main routine's thread, once.
#include "app/CommandLine.h"

#include "core/Version.h"
#include "platform/dos/dos.h"
#include "platform/win/session.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The usage, which is also the manual page's source: help2man turns it, with the version below, into voltrix(1)
// at build time (cmake/Install.cmake): the "Usage:" line into the synopsis, the first paragraph into the
// description and each heading ending in a colon into a section of its own.
const char kUsage[] =
    "Usage: voltrix [--help] [--version] [Qt options]\n"
    "\n"
    "Voltrix shows the sound at your line input or microphone as a live oscilloscope trace and a nine-band\n"
    "octave display, and plays a sine tone (set, typed in or swept) or white noise through your speakers.\n"
    "It opens its windows on the desktop, so it runs in a desktop session (X11, or Wayland through XWayland);\n"
    "where there is none, xvfb-run gives it a virtual display.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this text and exit\n"
    "  --version    print the version and exit\n"
    "Qt's own options work as well, such as -display NAME, -platform NAME or -style NAME.\n"
    "\n"
    "Keys:\n"
    "  F1        the About box\n"
    "  F3        save the settings and quit\n"
    "  F5        the oscilloscope of the input\n"
    "  F6        the sine generator, with its control panel\n"
    "  F7        white noise\n"
    "  F8        the nine-band display on or off\n"
    "  Ctrl+L    record from the line input\n"
    "  Ctrl+M    record from the microphone\n"
    "All of them work in the control panel too. Mouse button 2 on the display opens the menu; button 1\n"
    "drags the window.\n"
    "\n"
    "Without a mouse:\n"
    "  Tab              on the display, while the control panel shows: to its first control, the volume\n"
    "                   slider; Shift+Tab to its last, the Stop button\n"
    "  Tab, Shift+Tab   in the panel: to the next or the previous control, in their order on the screen\n"
    "                   (volume, frequency, the typed frequency, delay, step, Start, Stop), and round\n"
    "  Esc              in the panel: the keys back to the display\n"
    "  Up, Right        a slider one step up (to the right); Down and Left one step down (to the left)\n"
    "  Page Up, Page Down   a slider a tenth of its scale up or down\n"
    "  Home, End        a slider to its bottom (left) or its top (right) end\n"
    "  Space, Enter     press the Start or Stop button that has the keys\n"
    "The frequency field takes typing as it does after a click. A dotted frame marks the control that has the\n"
    "keys.\n"
    "\n"
    "Native Wayland:\n"
    "With QT_QPA_PLATFORM=wayland (or \"wayland;xcb\") Voltrix runs as a native Wayland program, and there\n"
    "the compositor alone places and moves windows: button 1 on the display starts the compositor's own move,\n"
    "the sizing border its own resize, and the control panel opens where the compositor puts it, not beside\n"
    "the display. F3 saves the size and the other settings but keeps the window place stored in Voltrix.INI,\n"
    "the place an X11 session uses.\n"
    "\n"
    "Files:\n"
    "  Voltrix.INI   the settings, in the current folder (F3 writes them)\n"
    "  Voltrix.LOG   the log of reports, in the current folder\n"
    "  Voltrix.MSG   the message texts: the current folder, else beside the program, else ../share/voltrix\n"
    "                from the program's folder\n"
    "The installed voltrix command starts Voltrix in $XDG_CONFIG_HOME/voltrix (normally ~/.config/voltrix),\n"
    "made when missing once the command line and the display are found right.\n"
    "\n"
    "Environment:\n"
    "  PULSE_SERVER      the sound server (PulseAudio, or PipeWire through pipewire-pulse)\n"
    "  DISPLAY           the X display to open\n"
    "  QT_QPA_PLATFORM   the window system (X11 by default, also on Wayland, through XWayland; wayland\n"
    "                    for native Wayland, above)\n"
    "  QT_SCALE_FACTOR   a scale for the windows, such as 2 on a high-density screen\n"
    "  XDG_CONFIG_HOME   where the installed voltrix command keeps the settings folder\n"
    "  VOLTRIX_SETTINGS_FOLDER  a folder to run in, made when missing (the installed voltrix command sets it)\n"
    "\n"
    "Exit status:\n"
    "  0   after --help or --version\n"
    "  1   when the program ends after it has run (F3, Exit, or a closed window), or cannot start, as\n"
    "      without a display\n"
    "  2   a wrong command line\n";

// As GNU programs state it: the command, the package and its version, then who holds the rights, the licence and
// the warranty.
const char kVersion[] = "voltrix (Voltrix) " VOLTRIX_VERSION "\n"
                        "Copyright (C) 2026 The Voltrix developers\n"
                        "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                        "This is free software: you are free to change and redistribute it.\n"
                        "There is NO WARRANTY, to the extent permitted by law.\n";

LONG WrongCommandLine(const char* pszWhat, std::string_view arg)
{
    std::fprintf(stderr, "voltrix: %s '%.*s'\nTry 'voltrix --help' for more information.\n", pszWhat,
                 static_cast<int>(arg.size()), arg.data());
    return 2;
}

// Makes the folder named by VOLTRIX_SETTINGS_FOLDER, and any missing parent, each the user's own, and changes into
// it: the program reads and writes its files in the current folder. Only once the program is to start, so that a
// wrong command line or a missing display leaves nothing behind.
bool EnterSettingsFolder()
{
    const char* pszFolder = std::getenv("VOLTRIX_SETTINGS_FOLDER");
    if (pszFolder == nullptr || *pszFolder == '\0') {
        return true;  // the current folder, as started
    }
    const std::string folder = pszFolder;
    if (DosSetCurrentDir(folder.c_str()) == NO_ERROR) {
        return true;
    }
    // Each missing folder from the outermost on; one that exists already refuses, which is as good.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        DosCreateDir(folder.substr(0, slash).c_str(), nullptr);
    }
    const APIRET rc = DosCreateDir(folder.c_str(), nullptr);
    if (DosSetCurrentDir(folder.c_str()) == NO_ERROR) {
        return true;
    }
    std::fprintf(stderr, "voltrix: cannot %s the settings folder %s (VOLTRIX_SETTINGS_FOLDER)\n",
                 rc == NO_ERROR ? "enter" : "create", folder.c_str());
    return false;
}

}  // namespace

LONG ReadCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;  // what follows is no option
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::fputs(kVersion, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        const LONG lValues = VtxQueryToolkitOption(argv[i]);
        if (lValues > 0 && i + lValues >= argc) {
            return WrongCommandLine("option needs a value:", arg);
        }
        if (lValues >= 0) {
            i += lValues;
        } else if (arg.size() > 1 && arg.front() == '-') {
            return WrongCommandLine("unknown option", arg);
        }
        // Other words are ignored: the program takes no arguments of its own.
    }

    VtxSetCommandLine(argc, argv);
    char szReason[512];
    if (!VtxQueryDisplay(szReason, sizeof szReason)) {
        std::fprintf(stderr, "voltrix: %s\n", szReason);
        return 1;
    }
    return EnterSettingsFolder() ? -1 : 1;
}
