// The program as a person who cannot see the screen meets it: on a session bus with the accessibility bus, the
// tree a screen reader reads (roles, names, values and ranges, texts, states, relations) after keys a person
// presses, the events it hears after each action, an error box as an alert with its text, and Orca itself
// speaking the controls, their values and the box.
#include "Accessibility.h"
#include "Desktop.h"
#include "ProgramView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using namespace e2e;

constexpr int kWaitMs = 5000;

const std::vector<std::string> kEventTypes = {
    "focus:",
    "object:state-changed:focused",
    "object:property-change:accessible-value",
    "object:property-change:accessible-name",
    "object:text-changed",
    "window:activate",
};

std::set<std::string> Words(const char* psz)
{
    std::set<std::string> words;
    std::istringstream in(psz != nullptr ? psz : "");
    for (std::string word; in >> word;) {
        words.insert(word);
    }
    return words;
}

constexpr double kAny = -1;  // a number the case does not check

// Keys pressed (on the display window, as a person gives it the keyboard; "" none), then one accessible as it
// must read: found at its path with its role, or not there at all (fAbsent).
struct Case {
    const char* keys;
    const char* path;
    const char* role;
    bool fAbsent = false;
    double value = kAny;
    double minimum = kAny;
    double maximum = kAny;
    double step = kAny;
    const char* description = nullptr;  // a slider's read-out
    const char* text = nullptr;
    int caret = -1;
    const char* states = nullptr;  // each of them set
    const char* statesOff = nullptr;  // none of them set
    const char* labelledBy = nullptr;
    double valueAtLeast = kAny;
};

void Check(Reader& reader, const Case& c)
{
    SCOPED_TRACE(std::string("after '") + c.keys + "': " + c.role + " " + c.path);
    if (c.fAbsent) {
        EXPECT_TRUE(WaitUntil(kWaitMs, [&] { return !reader.Find(c.path, c.role, 0); })) << reader.Dump();
        return;
    }
    // The case's numbers and states may need a moment to arrive after the keys: each is waited for.
    std::optional<Accessible> a;
    const auto fits = [&] {
        a = reader.Find(c.path, c.role, 0);
        if (!a) {
            return false;
        }
        bool fOk = true;
        for (const std::string& state : Words(c.states)) {
            fOk = fOk && a->states.count(state) == 1;
        }
        for (const std::string& state : Words(c.statesOff)) {
            fOk = fOk && a->states.count(state) == 0;
        }
        fOk = fOk && (c.value == kAny || a->value == c.value);
        fOk = fOk && (c.valueAtLeast == kAny || (a->value && *a->value >= c.valueAtLeast));
        fOk = fOk && (c.description == nullptr || a->description == c.description);
        fOk = fOk && (c.text == nullptr || a->text == std::string(c.text));
        fOk = fOk && (c.caret < 0 || a->caret == c.caret);
        return fOk;
    };
    WaitUntil(kWaitMs, fits);
    ASSERT_TRUE(a.has_value()) << "not there; the tree:\n" << reader.Dump();
    for (const std::string& state : Words(c.states)) {
        EXPECT_EQ(a->states.count(state), 1u) << "not " << state;
    }
    for (const std::string& state : Words(c.statesOff)) {
        EXPECT_EQ(a->states.count(state), 0u) << state;
    }
    if (c.value != kAny) {
        EXPECT_EQ(a->value, c.value);
    }
    if (c.valueAtLeast != kAny) {
        ASSERT_TRUE(a->value.has_value());
        EXPECT_GE(*a->value, c.valueAtLeast);
    }
    if (c.minimum != kAny) {
        EXPECT_EQ(a->minimum, c.minimum);
        EXPECT_EQ(a->maximum, c.maximum);
    }
    if (c.step != kAny) {
        EXPECT_EQ(a->step, c.step);
    }
    if (c.description != nullptr) {
        EXPECT_EQ(a->description, c.description);
    }
    if (c.text != nullptr) {
        EXPECT_EQ(a->text, std::string(c.text));
    }
    if (c.caret >= 0) {
        EXPECT_EQ(a->caret, c.caret);
    }
    if (c.labelledBy != nullptr) {
        EXPECT_EQ(a->labelledBy, std::vector<std::string>{c.labelledBy});
    }
}

// In order, on one program: the oscilloscope, its band display on and off, the sine generator with its panel,
// the About box and its end.
const Case aCases[] = {
    {.keys = "", .path = "Voltrix: Oscilloscope", .role = "frame", .states = "active"},
    {.keys = "", .path = "Voltrix: Oscilloscope/Voltrix: Oscilloscope", .role = "panel", .states = "focusable focused"},
    {.keys = "", .path = "Voltrix: Oscilloscope/Voltrix: Oscilloscope/63 Hz", .role = "progress bar", .fAbsent = true},
    // The band display: nine bars named by their labels, their heights in percent; the 1 kHz input shows in its
    // band.
    {.keys = "F8",
     .path = "Voltrix: Oscilloscope/Voltrix: Oscilloscope/63 Hz",
     .role = "progress bar",
     .minimum = 0,
     .maximum = 100,
     .states = "read-only"},
    {.keys = "",
     .path = "Voltrix: Oscilloscope/Voltrix: Oscilloscope/1.0 kHz",
     .role = "progress bar",
     .valueAtLeast = 1},
    {.keys = "",
     .path = "Voltrix: Oscilloscope/Voltrix: Oscilloscope/16.0 kHz",
     .role = "progress bar",
     .minimum = 0,
     .maximum = 100},
    {.keys = "F8",
     .path = "Voltrix: Oscilloscope/Voltrix: Oscilloscope/1.0 kHz",
     .role = "progress bar",
     .fAbsent = true},
    // The sine generator names the display by its tone, and its panel reads control by control.
    {.keys = "F6", .path = "Voltrix: Sine Generator 500 Hz", .role = "frame"},
    {.keys = "",
     .path = "Voltrix: Sine Generator 500 Hz/Voltrix: Sine Generator 500 Hz",
     .role = "panel",
     .states = "focused"},
    {.keys = "", .path = "Voltrix: Control Panel", .role = "frame", .states = "showing", .statesOff = "active"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/Volume",
     .role = "slider",
     .value = 50,
     .minimum = 0,
     .maximum = 100,
     .step = 1,
     .description = "50 %",
     .states = "focusable enabled",
     .statesOff = "focused",
     .labelledBy = "Volume"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/Frequency",
     .role = "slider",
     .value = 5,
     .minimum = 0,
     .maximum = 100,
     .step = 1,
     .description = "500 Hz",
     .labelledBy = "Frequency"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/Sweep delay",
     .role = "slider",
     .value = 100,
     .minimum = 0,
     .maximum = 100,
     .description = "1000 ms"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/Sweep step",
     .role = "slider",
     .value = 100,
     .description = "100 Hz"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/manual freq.",
     .role = "text",
     .text = "100",
     .caret = 3,
     .states = "editable focusable",
     .statesOff = "focused",
     .labelledBy = "manual freq.:"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/Volume",
     .role = "label",
     .statesOff = "focusable"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/50 %",
     .role = "label",
     .statesOff = "focusable"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/Start",
     .role = "push button",
     .states = "focusable",
     .statesOff = "pressed"},
    {.keys = "",
     .path = "Voltrix: Control Panel/Voltrix: Control Panel/Stop",
     .role = "push button",
     .states = "focusable"},
    // The About box: its texts and its default button, which has the keyboard.
    {.keys = "F1", .path = "About Voltrix", .role = "dialog", .states = "modal active"},
    {.keys = "", .path = "About Voltrix/The Voltrix developers", .role = "label"},
    {.keys = "", .path = "About Voltrix/OK", .role = "push button", .states = "focused focusable is-default"},
};

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_.Ok());
        ASSERT_TRUE(bus_.Ok());
    }

    VirtualDisplay display_;
    AccessibilityBus bus_{display_};
};

// An action of a person or of a screen reader, then the event heard of it: its type, its source's role and name,
// its first detail and its text (-1 and null: not checked), and the key binding of its source.
struct EventCase {
    const char* keys;  // pressed where the keyboard is, after a click on clickPath when that is set
    bool fToDisplay;  // the keys go to the display window, which is given the keyboard first
    const char* clickPath;
    const char* clickRole;
    const char* actionPath;  // or the screen reader does this action of this accessible
    const char* actionRole;
    const char* action;
    const char* type;
    const char* role;
    const char* name;
    long detail1;
    const char* data;
    const char* sourceKeys;
};

constexpr const char* kVolume = "Voltrix: Control Panel/Voltrix: Control Panel/Volume";
constexpr const char* kField = "Voltrix: Control Panel/Voltrix: Control Panel/manual freq.";

const EventCase aEvents[] = {
    // Tab takes the keys from the display into the panel, to the volume slider; Up moves it, and Esc gives the
    // keys back.
    {"Tab", true, nullptr, nullptr, nullptr, nullptr, nullptr, "focus:", "slider", "Volume", -1, nullptr, nullptr},
    {"Up", false, nullptr, nullptr, nullptr, nullptr, nullptr, "object:property-change:accessible-value", "slider",
     "Volume", -1, nullptr, nullptr},
    {"Down Escape", false, nullptr, nullptr, nullptr, nullptr, nullptr, "focus:", "panel",
     "Voltrix: Sine Generator 500 Hz", -1, nullptr, nullptr},
    // The screen reader moves a slider: the value it reads changes, and it hears so.
    {"", false, nullptr, nullptr, kVolume, "slider", "Increase", "object:property-change:accessible-value", "slider",
     "Volume", -1, nullptr, nullptr},
    {"", false, nullptr, nullptr, kVolume, "slider", "Decrease", "object:property-change:accessible-value", "slider",
     "Volume", -1, nullptr, nullptr},
    // A click gives the field the keyboard; what is typed and deleted there is told as such, and the tone it
    // plays renames the display.
    {"", false, kField, "text", nullptr, nullptr, nullptr, "object:state-changed:focused", "text", "manual freq.", 1,
     nullptr, nullptr},
    {"5", false, nullptr, nullptr, nullptr, nullptr, nullptr, "object:text-changed:insert", "text", "manual freq.", 3,
     "5", nullptr},
    {"", false, nullptr, nullptr, nullptr, nullptr, nullptr, "object:property-change:accessible-name", "panel",
     "Voltrix: Sine Generator 1005 Hz", -1, nullptr, nullptr},
    {"BackSpace", false, nullptr, nullptr, nullptr, nullptr, nullptr, "object:text-changed:delete", "text",
     "manual freq.", 3, "5", nullptr},
    // Start pressed by the screen reader starts the sweep, whose steps write their frequencies into the field.
    {"", false, nullptr, nullptr, "Voltrix: Control Panel/Voltrix: Control Panel/Start", "push button", "Press",
     "object:text-changed:insert", "text", "manual freq.", -1, nullptr, nullptr},
    // The popup menu's items: named without their keys, which are their key bindings.
    {"Menu Down", true, nullptr, nullptr, nullptr, nullptr, nullptr, "focus:", "menu item", "Options", -1, nullptr,
     nullptr},
    {"Right", false, nullptr, nullptr, nullptr, nullptr, nullptr, "focus:", "menu item", "About", -1, nullptr, "F1"},
    {"Escape Up", false, nullptr, nullptr, nullptr, nullptr, nullptr, "focus:", "menu item", "Input", -1, nullptr,
     nullptr},
    {"Right", false, nullptr, nullptr, nullptr, nullptr, nullptr, "focus:", "menu item", "Line In", -1, nullptr,
     "Ctrl-L"},
};

bool IsEvent(const Event& event, const void* pContext)
{
    const auto& c = *static_cast<const EventCase*>(pContext);
    return event.type == c.type && event.role == c.role && event.name == c.name &&
        (c.detail1 < 0 || event.detail1 == c.detail1) && (c.data == nullptr || event.data == c.data) &&
        (c.sourceKeys == nullptr || event.keys == c.sourceKeys);
}

TEST_F(Accessibility, TheTreeReadsAsTheScreenShowsItAndEachActionIsHeard)
{
    Reader reader(display_, bus_, kEventTypes);
    Program program(display_, TestFolder(), bus_.Env());
    const unsigned long frame = DisplayFrame(display_, program);
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(reader.Attach(program.Pid(), kWaitMs)) << "the program is not on the accessibility bus";

    for (const Case& c : aCases) {
        if (*c.keys != '\0') {
            PressKeys(display_, frame, c.keys);
        }
        Check(reader, c);
    }
    // The About box ends with Enter, where the keyboard is; then the panel's controls are worked.
    e2e::Run(display_, "xdotool key Return");
    EXPECT_TRUE(WaitUntil(kWaitMs, [&] { return !reader.Find("About Voltrix", "dialog", 0); }));

    reader.Take(200);
    for (const EventCase& c : aEvents) {
        SCOPED_TRACE(std::string(c.type) + " of " + c.role + " '" + c.name + "'");
        if (c.clickPath != nullptr) {
            // A field is clicked at its end.
            const Geometry geo = reader.Extents(c.clickPath, c.clickRole);
            ASSERT_GT(geo.cx, 0);
            ClickAt(display_, geo.x + geo.cx - 3, geo.y + geo.cy / 2);
        }
        if (c.fToDisplay) {
            e2e::Run(display_, "xdotool windowfocus --sync " + std::to_string(frame));
        }
        if (c.action != nullptr) {
            ASSERT_TRUE(reader.DoAction(c.actionPath, c.actionRole, c.action)) << reader.Dump();
        }
        if (*c.keys != '\0') {
            e2e::Run(display_, std::string("xdotool key --delay 150 ") + c.keys);
        }
        EXPECT_TRUE(reader.WaitEvent(kWaitMs, IsEvent, &c));
    }
    e2e::Run(display_, "xdotool key Escape Escape");
    EXPECT_TRUE(reader.DoAction("Voltrix: Control Panel/Voltrix: Control Panel/Stop", "push button", "Press"));
    // The volume is back where it was.
    Check(reader, {.keys = "", .path = kVolume, .role = "slider", .value = 50, .description = "50 %"});
}

TEST_F(Accessibility, AnErrorBoxIsAnAlertWithItsTextAndItsButton)
{
    Reader reader(display_, bus_, kEventTypes);
    // No sound server answers here.
    Program program(display_, TestFolder(), bus_.Env({{"PULSE_SERVER", "unix:" + TestFolder() + "/no-server"}}));
    ASSERT_TRUE(reader.Attach(program.Pid(), kWaitMs));
    const EventCase activated{"",      false,           nullptr, nullptr, nullptr, nullptr, nullptr, "window:activate",
                              "alert", "Fehlermeldung", -1,      nullptr, nullptr};
    EXPECT_TRUE(reader.WaitEvent(kWaitMs, IsEvent, &activated));
    Check(reader, {.keys = "", .path = "Fehlermeldung", .role = "alert", .states = "modal"});
    Check(reader, {.keys = "", .path = "Fehlermeldung/No sound server is answering.", .role = "label"});
    Check(reader, {.keys = "", .path = "Fehlermeldung/OK", .role = "push button", .states = "focused is-default"});
}

// Orca, on the same rig: what it says of the display, the volume slider and its new value, a button, and an error
// box. Its wording moves between versions: only the phrases that matter are checked.
TEST_F(Accessibility, OrcaSpeaksTheControlsTheirValuesAndTheErrorBox)
{
    ScreenReader orca(display_, bus_);
    ASSERT_TRUE(orca.Ready(Patience(15000))) << "Orca did not speak";
    Reader reader(display_, bus_, kEventTypes);
    {
        Program program(display_, TestFolder(), bus_.Env());
        const unsigned long frame = DisplayFrame(display_, program);
        ASSERT_NE(frame, 0u);
        ASSERT_TRUE(reader.Attach(program.Pid(), kWaitMs));
        // Keys as a person presses them: real key events to the window that has the keyboard.
        e2e::Run(display_, "xdotool windowfocus --sync " + std::to_string(frame));
        EXPECT_NE(orca.WaitSpoken({"Voltrix: Oscilloscope"}, kWaitMs), "") << orca.Spoken();
        e2e::Run(display_, "xdotool windowfocus --sync " + std::to_string(frame) + " key F6");
        ASSERT_TRUE(reader.Find("Voltrix: Control Panel/Voltrix: Control Panel/Volume", "slider", kWaitMs));
        // Tab takes the keys into the panel, to the volume slider.
        e2e::Run(display_, "xdotool key Tab");
        EXPECT_NE(orca.WaitSpoken({"Volume", "slider", "50"}, kWaitMs), "") << orca.Spoken();
        e2e::Run(display_, "xdotool key Up");
        EXPECT_NE(orca.WaitSpoken({"51"}, kWaitMs), "") << orca.Spoken();
        e2e::Run(display_, "xdotool windowfocus --sync " + std::to_string(frame) + " key F1");
        EXPECT_NE(orca.WaitSpoken({"About Voltrix", "dialog"}, kWaitMs), "") << orca.Spoken();
        EXPECT_NE(orca.WaitSpoken({"OK", "push button"}, kWaitMs), "") << orca.Spoken();
        e2e::Run(display_, "xdotool key Return");
        EXPECT_TRUE(WaitUntil(kWaitMs, [&] { return !reader.Find("About Voltrix", "dialog", 0); }));
    }
    // A second program with no sound server to talk to: its error box, read out.
    Program program(display_, TestFolder() + "/alone",
                    bus_.Env({{"PULSE_SERVER", "unix:" + TestFolder() + "/no-server"}}));
    EXPECT_NE(orca.WaitSpoken({"No sound server is answering."}, kWaitMs), "") << orca.Spoken();
}

}  // namespace
