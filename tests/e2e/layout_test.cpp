// The input keys under the keyboard layouts people use: Ctrl with the M key and Ctrl with the L key choose the
// microphone and the line input whatever the layout types there, with Caps Lock and Num Lock on as well. A key
// is pressed as the person presses it: by the symbol the active layout has on it (xdotool finds the key).
#include "Desktop.h"
#include "ProgramView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace e2e;
using namespace std::chrono_literals;

struct Layout {
    const char* pszName;  // the case's name
    const char* pszLayouts;  // setxkbmap -layout
    unsigned group;  // the active one of them
    bool fCapsLock;
    bool fNumLock;
    const char* pszLKey;  // the symbols of the L and M keys in the active layout
    const char* pszMKey;
};

// Hebrew is "il" and Greek "gr" in the keyboard data (only older data knows Greek as "el" too). French has its M
// where US has the semicolon: the M key is the one the layout names M.
const Layout kLayouts[] = {
    {"us", "us", 0, false, false, "l", "m"},
    {"de", "de", 0, false, false, "l", "m"},
    {"fr", "fr", 0, false, false, "l", "m"},
    {"ru", "ru", 0, false, false, "Cyrillic_de", "Cyrillic_softsign"},
    {"el", "gr", 0, false, false, "Greek_lamda", "Greek_mu"},
    {"he", "il", 0, false, false, "hebrew_finalkaph", "hebrew_zade"},
    {"us_ru_with_us_active", "us,ru", 0, false, false, "l", "m"},
    {"us_ru_with_ru_active", "us,ru", 1, false, false, "Cyrillic_de", "Cyrillic_softsign"},
    {"us_with_CapsLock", "us", 0, true, false, "l", "m"},
    {"ru_with_CapsLock", "ru", 0, true, false, "Cyrillic_de", "Cyrillic_softsign"},
    {"el_with_NumLock", "gr", 0, false, true, "Greek_lamda", "Greek_mu"},
};

// The case's name stands for it in the test's name and in its failures.
void PrintTo(const Layout& layout, std::ostream* pOut)
{
    *pOut << layout.pszName;
}

class Layouts : public testing::TestWithParam<Layout> {};

INSTANTIATE_TEST_SUITE_P(Keyboard, Layouts, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.pszName); });

TEST_P(Layouts, CtrlWithTheMAndLKeysChoosesTheInputs)
{
    const Layout& layout = GetParam();
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    const std::string folder = TestFolder();
    ASSERT_EQ(e2e::Run(display, std::string("setxkbmap -layout ") + layout.pszLayouts + " && echo set"), "set\n");
    ASSERT_TRUE(LockKeyboard(display, layout.group, layout.fCapsLock, layout.fNumLock));

    Program program(display, folder);
    const unsigned long frame = DisplayFrame(display, program);
    ASSERT_NE(frame, 0u);
    // The test server's input is a plain source without ports: a line input and no microphone. The choice of the
    // microphone is kept and refused with a box.
    PressKeys(display, frame, std::string("ctrl+") + layout.pszMKey);
    const auto boxes = WindowsNamed(display, "Fehlermeldung", 5000);
    ASSERT_EQ(boxes.size(), 1u) << "Ctrl with the M key chose the microphone";
    PressKeys(display, boxes[0], "Return");
    ASSERT_TRUE(WaitUntil(5000, [&] { return WindowsNamed(display, "Fehlermeldung", 0).empty(); }));

    PressKeys(display, frame, std::string("ctrl+") + layout.pszLKey);
    std::this_thread::sleep_for(200ms);
    PressKeys(display, frame, "F3");
    ASSERT_EQ(program.WaitExit(5000), 1);
    const auto saved = ReadProfile(folder);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->fMicrophone, 0u) << "Ctrl with the L key chose the line input";
}

}  // namespace
