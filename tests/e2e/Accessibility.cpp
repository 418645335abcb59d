// The buses for assistive technology, libatspi's reading of the program and its events, and Orca with its log
// (Accessibility.h). The test's thread alone calls these; libatspi's events arrive through GLib's default main
// context, which Pump runs.
#include "Accessibility.h"

#include "tests/support/Reaper.h"
#include "tests/support/Scratch.h"

#include <atspi/atspi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

// The events heard, in order; the callback's only state (the test's thread).
std::deque<Event>& Heard()
{
    // Constructed at the first call and shared by the whole process: OnEvent appends, Take and
    // WaitEvent remove, and Reader's destructor empties it so that a later Reader does not start
    // with old events.
    static std::deque<Event> heard;
    return heard;
}

// Takes over a string that libatspi allocated: copies it, then frees it, so psz must not be used
// afterwards. Null, which a failed call returns, becomes "", and g_free accepts null; a failed
// read therefore looks the same as an empty name.
std::string Owned(gchar* psz)
{
    std::string s = psz != nullptr ? psz : "";
    g_free(psz);
    return s;
}

// Runs only while the main context is being iterated. Everything is copied out of the event,
// because the event and its source are released at the end. Role, name and key binding are asked
// of the source on delivery, so they show its state then, not at the moment the event was sent.
void OnEvent(AtspiEvent* pEvent, void* /*pData*/)
{
    Event event;
    event.type = pEvent->type != nullptr ? pEvent->type : "";
    event.detail1 = pEvent->detail1;
    event.detail2 = pEvent->detail2;
    if (pEvent->source != nullptr) {
        event.role = Owned(atspi_accessible_get_role_name(pEvent->source, nullptr));
        event.name = Owned(atspi_accessible_get_name(pEvent->source, nullptr));
        if (AtspiAction* pAction = atspi_accessible_get_action_iface(pEvent->source)) {
            if (atspi_action_get_n_actions(pAction, nullptr) > 0) {
                event.keys = Owned(atspi_action_get_key_binding(pAction, 0, nullptr));
            }
            g_object_unref(pAction);
        }
    }
    // The type of any_data depends on the kind of event; only a string is taken, and for other
    // types data stays empty.
    if (G_VALUE_HOLDS_STRING(&pEvent->any_data)) {
        const char* psz = g_value_get_string(&pEvent->any_data);
        event.data = psz != nullptr ? psz : "";
    }
    Heard().push_back(std::move(event));
    // The callback owns the event it is given, so it is freed here, after the last use of its
    // source.
    g_boxed_free(ATSPI_TYPE_EVENT, pEvent);
}

// A state's name as AT-SPI spells it ("focused", "is-default").
std::string StateName(AtspiStateType state)
{
    // The enum class is held by reference while the value is looked up, since value_nick belongs
    // to it; the name is copied before the reference is dropped. A state that the enum does not
    // know is given as its number.
    auto* pClass = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
    const GEnumValue* pValue = g_enum_get_value(pClass, state);
    std::string name = pValue != nullptr ? pValue->value_nick : std::to_string(state);
    g_type_class_unref(pClass);
    return name;
}

// Takes a snapshot of p, whose reference stays with the caller. An interface getter returns null
// when the accessible lacks that interface, which is what leaves value or text unset instead of 0
// or "". Each interface that is returned is a new reference and is released once read.
Accessible Read(AtspiAccessible* p)
{
    Accessible a;
    a.role = Owned(atspi_accessible_get_role_name(p, nullptr));
    a.name = Owned(atspi_accessible_get_name(p, nullptr));
    a.description = Owned(atspi_accessible_get_description(p, nullptr));
    a.cChildren = atspi_accessible_get_child_count(p, nullptr);
    if (AtspiValue* pValue = atspi_accessible_get_value_iface(p)) {
        a.value = atspi_value_get_current_value(pValue, nullptr);
        a.minimum = atspi_value_get_minimum_value(pValue, nullptr);
        a.maximum = atspi_value_get_maximum_value(pValue, nullptr);
        a.step = atspi_value_get_minimum_increment(pValue, nullptr);
        g_object_unref(pValue);
    }
    if (AtspiText* pText = atspi_accessible_get_text_iface(p)) {
        // An end offset of -1 means up to the end of the text.
        a.text = Owned(atspi_text_get_text(pText, 0, -1, nullptr));
        a.caret = atspi_text_get_caret_offset(pText, nullptr);
        g_object_unref(pText);
    }
    // The state set and the array made from it are separate allocations: the array is freed with
    // its elements, the set is unreferenced.
    if (AtspiStateSet* pStates = atspi_accessible_get_state_set(p)) {
        GArray* pArray = atspi_state_set_get_states(pStates);
        for (guint i = 0; pArray != nullptr && i < pArray->len; ++i) {
            a.states.insert(StateName(g_array_index(pArray, AtspiStateType, i)));
        }
        if (pArray != nullptr) {
            g_array_free(pArray, TRUE);
        }
        g_object_unref(pStates);
    }
    // The array and the relations in it are both the caller's: each relation is released in the
    // loop, whatever its type, because g_array_free gives back only the array's own storage.
    if (GArray* pRelations = atspi_accessible_get_relation_set(p, nullptr)) {
        for (guint i = 0; i < pRelations->len; ++i) {
            AtspiRelation* pRelation = g_array_index(pRelations, AtspiRelation*, i);
            if (atspi_relation_get_relation_type(pRelation) == ATSPI_RELATION_LABELLED_BY) {
                for (gint j = 0; j < atspi_relation_get_n_targets(pRelation); ++j) {
                    AtspiAccessible* pTarget = atspi_relation_get_target(pRelation, j);
                    a.labelledBy.push_back(Owned(atspi_accessible_get_name(pTarget, nullptr)));
                    g_object_unref(pTarget);
                }
            }
            g_object_unref(pRelation);
        }
        g_array_free(pRelations, TRUE);
    }
    if (AtspiAction* pAction = atspi_accessible_get_action_iface(p)) {
        const gint c = atspi_action_get_n_actions(pAction, nullptr);
        for (gint i = 0; i < c; ++i) {
            std::string action = Owned(atspi_action_get_action_name(pAction, i, nullptr));
            const std::string keys = Owned(atspi_action_get_key_binding(pAction, i, nullptr));
            // An action "Press" bound to "Space" is listed as "Press/Space", one without a binding
            // as plain "Press".
            a.actions.push_back(keys.empty() ? action : action + "/" + keys);
        }
        g_object_unref(pAction);
    }
    return a;
}

// Splits at each "/": "A/B" gives "A" and "B", and "A//B" has an empty segment in the middle,
// which matches an accessible without a name. An empty path gives no segments at all. A name that
// itself contains "/" cannot be reached by a path.
std::vector<std::string> Segments(const std::string& path)
{
    std::vector<std::string> segments;
    std::string segment;
    std::istringstream in(path);
    while (std::getline(in, segment, '/')) {
        segments.push_back(segment);
    }
    return segments;
}

// Walks the tree depth first, writing each accessible before its children, for example
// "Main/Volume  [slider] value 50". p itself is not written, so the paths begin below the
// application, as Resolve expects them.
void DumpInto(AtspiAccessible* p, const std::string& path, std::ostringstream& out)
{
    const gint c = atspi_accessible_get_child_count(p, nullptr);
    for (gint i = 0; i < c; ++i) {
        AtspiAccessible* pChild = atspi_accessible_get_child_at_index(p, i, nullptr);
        if (pChild == nullptr) {
            continue;
        }
        const Accessible a = Read(pChild);
        const std::string childPath = path.empty() ? a.name : path + "/" + a.name;
        out << childPath << "  [" << a.role << "]";
        if (a.value) {
            out << " value " << *a.value;
        }
        if (a.text) {
            out << " text '" << *a.text << "'";
        }
        out << "\n";
        DumpInto(pChild, childPath, out);
        g_object_unref(pChild);
    }
}

}  // namespace

// Starts things in the order they depend on each other: the runtime folder, the session bus in it,
// then the launcher, which needs that bus's address. address_ is set last, so Ok stays false
// whichever step fails.
AccessibilityBus::AccessibilityBus(const VirtualDisplay& display)
{
    const std::string folder = TestFolder();
    // The accessibility bus's socket goes into the runtime folder, whose path must be short.
    runtime_ = vtx::test::PrivateFolder(vtx::test::ShortTmpName("a11y-bus"));
    bus_ = std::make_unique<SessionBus>(
        std::map<std::string, std::string>{{"DISPLAY", display.Name()}, {"XDG_RUNTIME_DIR", runtime_}});
    // On this return pid_ is still -1, so the destructor has no group to end but still removes the
    // runtime folder.
    if (!bus_->Ok()) {
        std::fprintf(stderr, "no session bus for the accessibility bus on %s\n", display.Name().c_str());
        return;
    }
    // Its own process group, which the destructor ends before the session bus, and the guard if the test dies.
    pid_ = vtx::test::ForkEndingWithTest(true);
    // The variables are set in the child, between fork and exec, so the launcher gets them and the
    // test's own environment is unchanged.
    if (pid_ == 0) {
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1);
        const int fdLog = open((folder + "/a11y-bus.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fdLog, 1);
        dup2(fdLog, 2);
        execl("/usr/libexec/at-spi-bus-launcher", "at-spi-bus-launcher", "--launch-immediately",
              static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit ends the child without running the test's exit
        // handlers or flushing the stdio buffers it inherited; 127 is the shell's status for a
        // command not found.
        _exit(127);
    }
    // The launcher names the accessibility bus on the root window once that bus runs.
    if (WaitUntil(10000, [&] {
            return Run(display, "xprop -root AT_SPI_BUS 2>/dev/null").find("unix:") != std::string::npos;
        })) {
        // Clients are given the session bus's address, not the accessibility bus's: they ask the
        // session bus where the accessibility bus is.
        address_ = bus_->Address();
    } else {
        std::fprintf(stderr, "the accessibility bus did not come up on %s; its log is %s/a11y-bus.log\n",
                     display.Name().c_str(), folder.c_str());
    }
}

AccessibilityBus::~AccessibilityBus()
{
    // The check matters because kill gets the negated pid: with the initial -1 that would be
    // process 1, and with 0 the test's own group.
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        // waitpid returns 0 while the launcher still runs, and its pid or -1 once there is nothing
        // more to wait for, so either of those ends the wait.
        WaitUntil(5000, [&] { return waitpid(pid_, nullptr, WNOHANG) != 0; });
        // Sent even when the launcher has ended in time, for members of its group that outlived
        // it. The waitpid that follows reaps a launcher that ignored SIGTERM; if it was reaped
        // above, the call fails at once and does no harm.
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        vtx::test::EndedByTest(-pid_);
    }
    // The session bus goes before the folder it was given as its runtime folder. The error_code
    // overload keeps a failed removal from throwing out of the destructor.
    bus_.reset();
    std::error_code ec;
    std::filesystem::remove_all(runtime_, ec);
}

// extra is taken by value, so the caller's map is untouched; its entries are kept except for these
// two keys, which are overwritten. Call it once Ok is true, as address_ is empty until then.
std::map<std::string, std::string> AccessibilityBus::Env(std::map<std::string, std::string> extra) const
{
    extra["DBUS_SESSION_BUS_ADDRESS"] = address_;
    // Makes Qt export its accessibles without waiting for the desktop to report that a screen
    // reader is running.
    extra["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    return extra;
}

// Puts the buses into the environment of the test's own process, where they remain after the
// Reader is gone. This has to come before atspi_init, since libatspi finds its buses through these
// variables.
Reader::Reader(const VirtualDisplay& display, const AccessibilityBus& bus, const std::vector<std::string>& types)
    : types_(types)
{
    for (const auto& [key, value] : bus.Env()) {
        setenv(key.c_str(), value.c_str(), 1);
    }
    setenv("DISPLAY", display.Name().c_str(), 1);
    atspi_init();
    AtspiEventListener* pListener = atspi_event_listener_new(OnEvent, nullptr, nullptr);
    for (const std::string& type : types_) {
        atspi_event_listener_register(pListener, type.c_str(), nullptr);
    }
    pListener_ = pListener;
    Pump();
}

// Deregisters exactly the types that were registered, which is why types_ is kept, before giving
// up the listener and the application's reference.
Reader::~Reader()
{
    auto* pListener = static_cast<AtspiEventListener*>(pListener_);
    for (const std::string& type : types_) {
        atspi_event_listener_deregister(pListener, type.c_str(), nullptr);
    }
    g_object_unref(pListener);
    if (pApp_ != nullptr) {
        g_object_unref(static_cast<AtspiAccessible*>(pApp_));
    }
    Heard().clear();
}

void Reader::Pump()
{
    // A null context is GLib's default one, and FALSE means do not block: this handles what is
    // ready and returns at once when nothing is.
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

// Looks through the desktop's applications for one with this process id, again and again, as a
// program appears there only some time after it starts. Once pApp_ is set the search is skipped,
// so a Reader stays with the first application it found.
bool Reader::Attach(pid_t pid, int ms)
{
    return WaitUntil(ms, [&] {
        Pump();
        AtspiAccessible* pDesktop = atspi_get_desktop(0);
        const gint c = atspi_accessible_get_child_count(pDesktop, nullptr);
        for (gint i = 0; i < c && pApp_ == nullptr; ++i) {
            AtspiAccessible* pApp = atspi_accessible_get_child_at_index(pDesktop, i, nullptr);
            if (pApp != nullptr && static_cast<pid_t>(atspi_accessible_get_process_id(pApp, nullptr)) == pid) {
                // What it reads is read afresh each time, as the program changes it.
                atspi_accessible_set_cache_mask(pApp, ATSPI_CACHE_NONE);
                // The reference from get_child_at_index is kept here and released by the
                // destructor; those of the other applications are released at once.
                pApp_ = pApp;
            } else if (pApp != nullptr) {
                g_object_unref(pApp);
            }
        }
        g_object_unref(pDesktop);
        return pApp_ != nullptr;
    });
}

// Goes down one level for each segment, taking the first child that matches and never coming back
// to try a sibling of the same name. Returns a new reference that the caller must release, or null
// before Attach has succeeded or when a segment has no match. An empty path gives the application
// itself, with its role unchecked.
void* Reader::Resolve(const std::string& path, const std::string& role)
{
    auto* p = static_cast<AtspiAccessible*>(pApp_);
    if (p == nullptr) {
        return nullptr;
    }
    // The loop releases each p as it moves down; this extra reference keeps it from releasing the
    // one that pApp_ holds.
    g_object_ref(p);
    const std::vector<std::string> segments = Segments(path);
    for (size_t iSegment = 0; iSegment < segments.size() && p != nullptr; ++iSegment) {
        const bool fLast = iSegment + 1 == segments.size();
        AtspiAccessible* pFound = nullptr;
        const gint c = atspi_accessible_get_child_count(p, nullptr);
        for (gint i = 0; i < c && pFound == nullptr; ++i) {
            AtspiAccessible* pChild = atspi_accessible_get_child_at_index(p, i, nullptr);
            if (pChild == nullptr) {
                continue;
            }
            // The role counts for the last segment only. With a label "Volume" ahead of a slider
            // "Volume", the path "Main/Volume" with role "slider" passes over the label and finds
            // the slider.
            const bool fMatch = Owned(atspi_accessible_get_name(pChild, nullptr)) == segments[iSegment] &&
                (!fLast || Owned(atspi_accessible_get_role_name(pChild, nullptr)) == role);
            if (fMatch) {
                pFound = pChild;
            } else {
                g_object_unref(pChild);
            }
        }
        // The parent is released whether or not a child was found; with none, p becomes null,
        // which ends the loop and is the result.
        g_object_unref(p);
        p = pFound;
    }
    return p;
}

// Resolves the path afresh at each try, as the program may create or replace accessibles
// meanwhile. The result is a copy from the moment it was found and does not follow later changes.
std::optional<Accessible> Reader::Find(const std::string& path, const std::string& role, int ms)
{
    std::optional<Accessible> found;
    WaitUntil(ms, [&] {
        Pump();
        if (auto* p = static_cast<AtspiAccessible*>(Resolve(path, role))) {
            found = Read(p);
            g_object_unref(p);
        }
        return found.has_value();
    });
    return found;
}

// An accessible that is not there counts as not yet right, so this also waits for it to appear. ok
// is called with a new snapshot at each try and must bear being called many times.
bool Reader::WaitFor(const std::string& path, const std::string& role, int ms, bool (*ok)(const Accessible&))
{
    return WaitUntil(ms, [&] {
        Pump();
        auto* p = static_cast<AtspiAccessible*>(Resolve(path, role));
        if (p == nullptr) {
            return false;
        }
        const bool fOk = ok(Read(p));
        g_object_unref(p);
        return fOk;
    });
}

// Looks once, without waiting: the default Geometry comes back if the accessible is absent or has
// no component interface, so wait with Find first.
Geometry Reader::Extents(const std::string& path, const std::string& role)
{
    Geometry geo;
    auto* p = static_cast<AtspiAccessible*>(Resolve(path, role));
    if (p == nullptr) {
        return geo;
    }
    if (AtspiComponent* pComponent = atspi_accessible_get_component_iface(p)) {
        if (AtspiRect* pRect = atspi_component_get_extents(pComponent, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            geo = Geometry{pRect->x, pRect->y, pRect->width, pRect->height};
            g_free(pRect);
        }
        g_object_unref(pComponent);
    }
    g_object_unref(p);
    return geo;
}

// Looks once, without waiting, and does the first action of that name. The name is compared
// without its key binding: pass "Press", not the "Press/Space" that Accessible::actions holds.
// False means no such accessible, no such action, or that the call reported failure.
bool Reader::DoAction(const std::string& path, const std::string& role, const std::string& action)
{
    auto* p = static_cast<AtspiAccessible*>(Resolve(path, role));
    if (p == nullptr) {
        return false;
    }
    bool fDone = false;
    if (AtspiAction* pAction = atspi_accessible_get_action_iface(p)) {
        const gint c = atspi_action_get_n_actions(pAction, nullptr);
        for (gint i = 0; i < c && !fDone; ++i) {
            if (Owned(atspi_action_get_action_name(pAction, i, nullptr)) == action) {
                fDone = atspi_action_do_action(pAction, i, nullptr) != FALSE;
            }
        }
        g_object_unref(pAction);
    }
    g_object_unref(p);
    return fDone;
}

std::string Reader::Dump()
{
    std::ostringstream out;
    if (pApp_ != nullptr) {
        DumpInto(static_cast<AtspiAccessible*>(pApp_), "", out);
    }
    return out.str();
}

// Always listens for the whole time, even if events come early; with ms 0 the loop body still runs
// once.
std::vector<Event> Reader::Take(int ms)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience(ms));
    do {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < tEnd);
    // Collects what arrived during the last sleep.
    Pump();
    std::vector<Event> events(Heard().begin(), Heard().end());
    Heard().clear();
    return events;
}

// Removes events as it looks at them. With A, B and C heard and ok true for B, A and B are gone
// and C is left for the next call; after a timeout all that were heard are gone. ok is a plain
// function pointer, so what it needs to compare with comes through pContext.
bool Reader::WaitEvent(int ms, bool (*ok)(const Event&, const void* pContext), const void* pContext)
{
    return WaitUntil(ms, [&] {
        Pump();
        while (!Heard().empty()) {
            // A copy, because pop_front destroys the element before ok reads it.
            const Event event = Heard().front();
            Heard().pop_front();
            if (ok(event, pContext)) {
                return true;
            }
        }
        return false;
    });
}

ScreenReader::ScreenReader(const VirtualDisplay& display, const AccessibilityBus& bus)
{
    const std::string folder = TestFolder();
    log_ = folder + "/orca-debug.log";
    const std::string home = vtx::test::PrivateFolder(folder + "/orca-home");
    // speech-dispatcher's socket goes into the runtime folder, whose path must be short.
    runtime_ = vtx::test::PrivateFolder(vtx::test::ShortTmpName("orca"));
    const std::string runtime = runtime_;
    // speech-dispatcher's settings: its dummy voice's recorded message goes to ALSA's null device.
    const std::string conf = runtime_ + "/speechd-conf";
    std::filesystem::create_directories(conf);
    if (std::FILE* pConf = std::fopen((conf + "/speechd.conf").c_str(), "w"); pConf != nullptr) {
        std::fputs("AudioOutputMethod \"alsa\"\nAudioALSADevice \"null\"\n", pConf);
        std::fclose(pConf);
    }
    // A group of its own, with speech-dispatcher in it.
    pid_ = vtx::test::ForkEndingWithTest(true);
    if (pid_ == 0) {
        // The buses come first, then a home and settings folders of the test's own, so that Orca
        // neither reads nor changes the settings of the user running the test.
        for (const auto& [key, value] : bus.Env()) {
            setenv(key.c_str(), value.c_str(), 1);
        }
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // Nothing of it reaches the sound server the program's tests listen to.
        setenv("PULSE_SERVER", ("unix:" + runtime_ + "/no-sound-server").c_str(), 1);
        const int fdLog = open((folder + "/orca.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fdLog, 1);
        dup2(fdLog, 2);
        // speech-dispatcher in this group, where Orca finds it, rather than one Orca would start as a daemon that
        // outlives the test; started from a subshell, so that script has no child but Orca. Orca writes its log
        // through a buffer of some kilobytes, which would hold the last utterances back for as long as nothing
        // else happens; written to a terminal, each line goes out at once: script gives it one (and with it a
        // session of its own, which ends when script does) and copies what it writes to the log file as it comes.
        const std::string command = "(speech-dispatcher -s -t 0 -C '" + conf +
            "' -c unix_socket -S \"$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock\" &); exec script -qfe -c "
            "'orca --replace --debug --debug-file=/dev/stdout' '" +
            log_ + "'";
        // The shell replaces itself with script, so pid_ is script's and its end is what the
        // destructor waits for. conf and log_ stand between single quotes in the command, so
        // neither path may contain one.
        execlp("sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

ScreenReader::~ScreenReader()
{
    if (pid_ > 0) {
        // The signal reaches script and speech-dispatcher, which share the group. Orca is in the
        // session of its terminal, outside the group, and goes when script closes that terminal.
        kill(-pid_, SIGTERM);
        WaitUntil(5000, [&] { return waitpid(pid_, nullptr, WNOHANG) != 0; });
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        vtx::test::EndedByTest(-pid_);
    }
    std::error_code ec;
    std::filesystem::remove_all(runtime_, ec);
}

// Reads the whole log again at each call and strips each utterance from its end: "Volume' {...}"
// loses the braces, then the space, then the quote, leaving "Volume". An empty utterance still
// gives a line, so line numbers keep matching utterances, which WaitSpoken relies on.
std::string ScreenReader::Spoken() const
{
    std::istringstream in(ReadFile(log_));
    std::ostringstream out;
    static const std::string kMark = "SPEECH OUTPUT: '";
    for (std::string line; std::getline(in, line);) {
        // The terminal ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t i = line.find(kMark);
        if (i == std::string::npos) {
            continue;
        }
        // The utterance's text, then its closing quote, then (in Orca 43) the voice's settings in braces.
        std::string said = line.substr(i + kMark.size());
        // Only a line that ends in "}" has settings to cut. An utterance that itself ends in
        // braces, such as "a {b}'", ends in its quote here and stays whole.
        if (const size_t iBrace = said.rfind('{'); iBrace != std::string::npos && said.back() == '}') {
            said.erase(iBrace);
        }
        while (!said.empty() && said.back() == ' ') {
            said.pop_back();
        }
        if (!said.empty() && said.back() == '\'') {
            said.pop_back();
        }
        out << said << "\n";
    }
    return out.str();
}

// Leaves cSeen_ alone, so the utterances that made it true can still be found by WaitSpoken.
bool ScreenReader::Ready(int ms)
{
    return WaitUntil(ms, [&] { return !Spoken().empty(); });
}

std::string ScreenReader::WaitSpoken(const std::vector<std::string>& phrases, int ms)
{
    std::string found;
    WaitUntil(ms, [&] {
        std::istringstream in(Spoken());
        size_t i = 0;
        for (std::string line; std::getline(in, line); ++i) {
            if (i < cSeen_) {
                continue;
            }
            bool fAll = true;
            for (const std::string& phrase : phrases) {
                fAll = fAll && line.find(phrase) != std::string::npos;
            }
            if (fAll) {
                found = line;
                cSeen_ = i + 1;
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace e2e
