// The command line and the checks before the first window. Main routine, before WinInitialize.
#pragma once

#include "platform/types.h"

// Reads the command line: --help (-h) prints the usage on standard output, --version the version; an option that
// neither the program nor the window toolkit knows is named on standard error with a hint. Otherwise hands the
// command line to the window services and checks that a display can be opened, saying on standard error what is
// missing when it cannot; then enters the folder VOLTRIX_SETTINGS_FOLDER names, made when missing. Returns -1 when the program is to start, else the process's exit code: 0 after the
// usage or the version, 1 without a display or its folder, 2 for a wrong command line.
LONG ReadCommandLine(int argc, char** argv);
