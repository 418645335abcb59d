// The program's two windows as a test finds them on the virtual display, and its settings file.
#pragma once

#include "Desktop.h"
#include "core/WindowData.h"

#include <optional>
#include <string>

namespace e2e {

// The display frame: the program's visible window that is neither a box nor the control panel (230 x 370).
unsigned long DisplayFrame(const VirtualDisplay& display, const Program& program);
// The control panel once it shows, or 0 after ms.
unsigned long ControlPanel(const VirtualDisplay& display, const Program& program, int ms);

// The settings record as the profile stores it: two upper-case hexadecimal digits a byte.
std::string ProfileHex(const WindowData& data);
void WriteProfile(const std::string& folder, const WindowData& data);
std::optional<WindowData> ReadProfile(const std::string& folder);
WindowData DefaultSettings();

}  // namespace e2e
