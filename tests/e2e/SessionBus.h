// A D-Bus session bus of a test's own, for what runs in a desktop session (a window manager, the accessibility
// bus and what reads it): dbus-daemon with the session configuration, listening on an abstract socket named after
// the build, the test program and the bus (no file: a bus ended in whatever way, SIGKILL included, leaves nothing in
// /tmp, where dbus-run-session's bus leaves its socket when its process group is ended before it removed it; and a
// path in the test's scratch folder would be too long for a socket). It ends with the object, what it started on
// request with it, and the test guard ends it if the test dies. Its log is bus.log in the test's folder. Test
// threads.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace e2e {

class SessionBus {
public:
    // The bus's environment is the test's with env over it: what the bus starts on request (an activated service)
    // gets it too, as in a session the bus gets the desktop's.
    explicit SessionBus(const std::map<std::string, std::string>& env = {});
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Whether the bus is up and takes connections.
    bool Ok() const
    {
        return !address_.empty();
    }
    // Its address, for DBUS_SESSION_BUS_ADDRESS of what runs on it: unix:abstract=/tmp/vtx-TOKEN-bus-PID-N.
    const std::string& Address() const
    {
        return address_;
    }

private:
    std::string address_;
    pid_t pid_ = -1;
};

}  // namespace e2e
