// End-to-end test support for assistive technology: the buses a desktop session gives a screen reader, what the
// screen reader reads of the program through them (libatspi, in the test's own process), the events it hears, and
// Orca itself with what it speaks.
//
// What a test starts here ends with it (tests/support/Reaper.h). libatspi keeps one connection for the process:
// one AccessibilityBus and one Reader a test program, as ctest runs each case as a program of its own.
#pragma once

#include "Desktop.h"
#include "SessionBus.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace e2e {

// A session bus of its own (SessionBus) with the accessibility bus launched on it (at-spi2-core's bus launcher,
// which also names the accessibility bus on the display's root window), as a desktop session starts them; gone
// with the object. Ok once the accessibility bus is there. The accessibility bus listens in a short runtime folder
// of its own under /tmp, removed with the object.
class AccessibilityBus {
public:
    explicit AccessibilityBus(const VirtualDisplay& display);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool Ok() const
    {
        return !address_.empty();
    }
    // The environment of a program on these buses, with the toolkit's accessibility on as a screen reader turns it
    // on (merged into extra).
    std::map<std::string, std::string> Env(std::map<std::string, std::string> extra = {}) const;

private:
    std::string runtime_;
    std::unique_ptr<SessionBus> bus_;
    pid_t pid_ = -1;  // the launcher's process group
    std::string address_;  // the session bus, once the accessibility bus is up
};

// One accessible as a screen reader reads it. Numbers and texts only where the accessible offers them.
struct Accessible {
    std::string role;  // AT-SPI's role name: "frame", "slider", "push button" ...
    std::string name;
    std::string description;
    std::optional<double> value, minimum, maximum, step;
    std::optional<std::string> text;
    int caret = -1;
    std::set<std::string> states;  // AT-SPI's state names: "focused", "focusable", "is-default" ...
    std::vector<std::string> labelledBy;  // the names of the accessibles it is labelled by
    std::vector<std::string> actions;  // action names, each with its key binding after a "/" when it has one
    int cChildren = 0;
};

// An event as a listener gets it: its type ("object:property-change:accessible-value", "focus:" ...), its
// source's role and name at the time it is read, its details and its text, if it carries one.
struct Event {
    std::string type;
    std::string role;
    std::string name;
    long detail1 = 0;
    long detail2 = 0;
    std::string data;
    std::string keys;  // the key binding of the source's first action, as a menu item has its shortcut
};

// The program's accessibles, read over the accessibility bus.
class Reader {
public:
    // Connects the test's process to the buses; listens for the events of types (AT-SPI's event names) from then
    // on, of every program.
    Reader(const VirtualDisplay& display, const AccessibilityBus& bus, const std::vector<std::string>& types);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Waits up to ms for the process's application to be on the bus.
    bool Attach(pid_t pid, int ms);
    // The accessible at path, waiting up to ms for it: the names of the accessibles from the application down,
    // "/" between them, the last of them of that role ("Voltrix: Control Panel/Voltrix: Control Panel/Volume").
    std::optional<Accessible> Find(const std::string& path, const std::string& role, int ms);
    // Waits up to ms for the accessible at path to read as ok says.
    bool WaitFor(const std::string& path, const std::string& role, int ms, bool (*ok)(const Accessible&));
    // Where the accessible is on the screen; empty when it is not there.
    Geometry Extents(const std::string& path, const std::string& role);
    // Does the accessible's action (an action name as AT-SPI gives it: "Press", "Increase" ...).
    bool DoAction(const std::string& path, const std::string& role, const std::string& action);
    // Every accessible of the application as "path role 'name'" lines, for a failure's message.
    std::string Dump();

    // The events heard since the last Take (or since the listening began), after ms more of listening.
    std::vector<Event> Take(int ms);
    // Listens up to ms for an event that ok says is the one; true once heard (it and the ones before are taken).
    bool WaitEvent(int ms, bool (*ok)(const Event&, const void* pContext), const void* pContext);

private:
    void* Resolve(const std::string& path, const std::string& role);  // AtspiAccessible*, a reference
    void Pump();

    void* pApp_ = nullptr;  // AtspiAccessible*
    void* pListener_ = nullptr;  // AtspiEventListener*
    std::vector<std::string> types_;
};

// Orca, the screen reader, with its debug log, which holds every utterance as a line "SPEECH OUTPUT: '...'";
// on the buses, with its speech through speech-dispatcher's dummy output; gone with the object. It runs on a
// terminal of its own (script), so that its log reaches the file line by line.
class ScreenReader {
public:
    ScreenReader(const VirtualDisplay& display, const AccessibilityBus& bus);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Whether it came up (its log speaks) within ms.
    bool Ready(int ms);
    // The utterances since the last call, waiting up to ms for one that contains every phrase; the last of them
    // that does, or "" when none did.
    std::string WaitSpoken(const std::vector<std::string>& phrases, int ms);
    // Everything it said so far, one utterance a line.
    std::string Spoken() const;

private:
    pid_t pid_ = -1;
    std::string runtime_;
    std::string log_;
    size_t cSeen_ = 0;  // utterances already looked at by WaitSpoken
};

}  // namespace e2e
