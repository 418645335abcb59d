// The program's windows and settings file for the end-to-end tests; see ProgramView.h.
#include "ProgramView.h"

#include "core/AppState.h"
#include "core/Flags.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

bool IsBox(const std::string& name)
{
    return name == "Fehlermeldung" || name == "Information" || name == "About Voltrix";
}

}  // namespace

unsigned long DisplayFrame(const VirtualDisplay& display, const Program& program)
{
    // A time, not a count of looks: a look is quick while only a box shows (an error box comes before the frame)
    // and slow on a busy machine. The program shows its frame within a second or two even there.
    constexpr int kMs = 20000;
    unsigned long frame = 0;
    std::string seen;  // what the last look found, for the report when no frame comes
    WaitUntil(kMs, [&] {
        seen.clear();
        for (unsigned long id : WindowsOfPid(display, program.Pid(), 0)) {
            const Geometry geo = WindowGeometry(display, id);
            const std::string name = WindowName(display, id);
            if (geo.cx >= 100 && !(geo.cx == 230 && geo.cy == 370) && !IsBox(name)) {
                frame = id;
                return true;
            }
            seen += " " + std::to_string(id) + " (" + std::to_string(geo.cx) + "x" + std::to_string(geo.cy) + " \"" +
                name + "\")";
        }
        return false;
    });
    if (frame == 0) {
        program.Report("No display frame of the program (pid " + std::to_string(program.Pid()) + ") within " +
                       std::to_string(Patience(kMs)) +
                       " ms; its windows at the last look:" + (seen.empty() ? " none" : seen));
    }
    return frame;
}

unsigned long ControlPanel(const VirtualDisplay& display, const Program& program, int ms)
{
    unsigned long panel = 0;
    WaitUntil(ms, [&] {
        for (unsigned long id : WindowsOfPid(display, program.Pid(), 0)) {
            const Geometry geo = WindowGeometry(display, id);
            if (geo.cx == 230 && geo.cy == 370) {
                panel = id;
                return true;
            }
        }
        return false;
    });
    return panel;
}

std::string ProfileHex(const WindowData& data)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    const auto* pb = reinterpret_cast<const unsigned char*>(&data);
    for (size_t i = 0; i < sizeof data; ++i) {
        hex += kDigits[pb[i] >> 4];
        hex += kDigits[pb[i] & 15];
    }
    return hex;
}

void WriteProfile(const std::string& folder, const WindowData& data)
{
    const std::string hex = ProfileHex(data);
    std::ofstream(folder + "/Voltrix.INI") << "[VOLTRIX]\nWindowData=" << hex << "\n";
}

std::optional<WindowData> ReadProfile(const std::string& folder)
{
    std::ifstream in(folder + "/Voltrix.INI");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("WindowData=", 0) == 0 && line.size() == 11 + 2 * sizeof(WindowData)) {
            WindowData data{};
            auto* pb = reinterpret_cast<unsigned char*>(&data);
            for (size_t i = 0; i < sizeof data; ++i) {
                pb[i] = static_cast<unsigned char>(std::stoi(line.substr(11 + 2 * i, 2), nullptr, 16));
            }
            return data;
        }
    }
    return std::nullopt;
}

WindowData DefaultSettings()
{
    WindowData data{};
    data.swp = SWP{flSwpShow, 384, 512, (768 - 384) / 2, (1024 - 512) / 2, 0, 0, 0, 0};
    data.usVolume = 50;
    data.usFreqPos = 5;
    data.usSweepDelay = 100;
    data.usSweepStep = 100;
    std::strcpy(data.szManualFreq, "100");
    return data;
}

}  // namespace e2e
