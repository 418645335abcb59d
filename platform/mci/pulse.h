// The sound server link of the media group: the media thread (one libpulse threaded main loop for the
// process), server connections, streams and the bounded waits on them. Only platform/mci includes this.
//
// Threads: every libpulse callback runs on the media thread with the loop's lock held; they only record what the
// server said into the records below and signal the loop (or hand data to the hooks of a stream). Every other
// function here is called with the loop's lock held by the thread that waits, never on the media thread.
#pragma once

#include "platform/types.h"

#include <pulse/pulseaudio.h>

#include <string>
#include <vector>

namespace vtx::mci {

// Nothing waits on the server longer than these; a server that hangs becomes an MCI error.
inline constexpr pa_usec_t kConnectTimeout = 3 * PA_USEC_PER_SEC;
inline constexpr pa_usec_t kReplyTimeout = 2 * PA_USEC_PER_SEC;

// The media thread, started on first use and left running until the process ends; nullptr when it cannot start.
pa_threaded_mainloop* MediaLoop();

// One connection to the server. pfnBroken is told on the media thread when a link that was ready breaks.
struct ServerLink {
    pa_context* pContext = nullptr;
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    bool fReady = false;
    bool fBroken = false;
    void (*pfnBroken)(void* pv) = nullptr;
    void* pvBroken = nullptr;
};

// Connects to the server the environment names (PULSE_SERVER or the user's default), never starting one.
// Gives MCIERR_SUCCESS, MCIERR_NO_CONNECTION, MCIERR_TIMEOUT or MCIERR_DEVICE_NOT_READY (no media thread).
ULONG OpenLink(ServerLink& link, const char* pszClientName);
// Disconnects and releases the link; it may be open, broken or empty.
void CloseLink(ServerLink& link);

// What the server says about one of its default devices.
struct PortRecord {
    std::string strName;
    ULONG ulType = 0;  // pa_device_port_type_t
    ULONG ulAvailable = PA_PORT_AVAILABLE_UNKNOWN;  // pa_port_available_t: plugged in (yes), not (no), or unknown
};
struct EndpointRecord {
    bool fPresent = false;
    std::string strName;
    std::vector<PortRecord> aPorts;
    std::string strActivePort;
    pa_cvolume volume{};
};
struct DefaultsRecord {
    EndpointRecord source;
    EndpointRecord sink;
};

// Fills rec with the default source and sink. Gives MCIERR_SUCCESS or why the server could not be asked.
ULONG QueryDefaults(ServerLink& link, DefaultsRecord& rec);
ULONG SetSourcePort(ServerLink& link, const std::string& strSource, const std::string& strPort);

// One record or playback stream and what its hooks are told on the media thread: recorded bytes (pb nullptr for
// a hole the server reports), room for pb[cb] to be filled (giving the bytes written), the end of a drain, and
// the stream's failure after it was ready (the server killed it or the link broke).
struct StreamRecord {
    pa_stream* pStream = nullptr;
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;
    bool fReady = false;
    bool fDrained = false;
    bool fDrainWanted = false;  // set by pfnFill: drain once the bytes it gave are written
    void (*pfnCaptured)(void* pv, const BYTE* pb, size_t cb) = nullptr;
    size_t (*pfnFill)(void* pv, BYTE* pb, size_t cb) = nullptr;
    void (*pfnDrained)(void* pv) = nullptr;
    void (*pfnFailed)(void* pv) = nullptr;
    void* pv = nullptr;
};

// Connects a stream on the default source (fRecord) or sink and waits until it runs.
ULONG OpenStream(ServerLink& link, StreamRecord& stream, bool fRecord, const pa_sample_spec& sampleFormat,
                 const pa_buffer_attr& attr, const char* pszName);
// Ends the stream: no hook is told anything afterwards; waits until the server has removed it.
void CloseStream(StreamRecord& stream);
// Writes cb bytes beyond what the server asked for (a short sound handed over whole).
ULONG WriteStream(StreamRecord& stream, const void* pv, size_t cb);
// Asks the server to play out what it holds; pfnDrained is told when it has.
void DrainStream(StreamRecord& stream);
// Holds a stream whose list has ended, without waiting; the next command closes it.
void PauseStream(StreamRecord& stream);
// Drops what the server holds of a playback stream, without waiting, so that new data is heard at once.
void FlushStream(StreamRecord& stream);
// Waits until the stream has been drained, or the time-out. Gives false on time-out or failure.
bool WaitDrained(ServerLink& link, StreamRecord& stream, pa_usec_t usTimeout);

// A timer on the media thread: pfnFire is told at usAt (pa_rtclock_now's clock) and again after each re-arming.
struct TimerRecord {
    pa_time_event* pEvent = nullptr;
    void (*pfnFire)(void* pv) = nullptr;
    void* pv = nullptr;
};
void ArmTimer(ServerLink& link, TimerRecord& timer, pa_usec_t usAt);
void FreeTimer(TimerRecord& timer);

}  // namespace vtx::mci
