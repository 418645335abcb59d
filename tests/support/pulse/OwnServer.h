// A sound server of a test's own that it can kill and start again on the same socket, with inputs and outputs
// added and taken away as devices are plugged in and pulled out. Used on one thread at a time.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vtx::test {

// A private sound server (start.sh beside this file; PulseAudio, or PipeWire when VTX_SOUND_SERVER says so) in a
// folder of its own: a null sink and a sine of iHz (1 kHz unless asked) as the defaults. Kill() ends it the hard
// way; Start() brings a fresh one up on the same socket path.
// While it exists, this process's own clients (parec, pactl, and the program when it runs inside the test) talk
// to it.
class OwnServer {
public:
    OwnServer();
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool Start(int iHz = 1000);
    void Kill();
    // What points the program at this server and at nothing of the machine's own.
    std::map<std::string, std::string> Env() const;
    // Adds an input that plays a sine of iHz as it is recorded, as a device does; gives the source's name, empty
    // when it failed. RemoveTone takes it away again, as when a device is unplugged.
    std::string AddTone(const std::string& strName, int iHz) const;
    bool RemoveTone(const std::string& strName) const;
    // Runs pactl against the server; true when it succeeded.
    bool Pactl(const std::string& args) const;

private:
    // Lists what start.sh and tone.sh started in the folder with the guard of tests/support/Reaper.h.
    void ListWithGuard() const;

    std::string dir_;
    mutable std::vector<pid_t> aGuarded_;  // what is listed with the guard: a process, or -pgid for a group
};

}  // namespace vtx::test
