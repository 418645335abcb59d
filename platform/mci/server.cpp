// The sound server link: the media thread, connections, queries, streams and timers, and every libpulse
// callback of the media group (they run on the media thread, record what the server said and signal).
// The blocking functions run on the thread that holds the loop's lock and waits, bounded by a time-out.
#include "platform/mci/pulse.h"

#include "platform/mci/mci.h"

#include <mutex>

namespace vtx::mci {

namespace {

// ---- Callbacks: record and signal -------------------------------------------------------------------------

void Signal()
{
    // The 0 means the media thread does not wait for the woken thread to acknowledge. What a
    // callback is shown may be gone once it returns, so each callback copies what a waiter needs
    // before it signals.
    pa_threaded_mainloop_signal(MediaLoop(), 0);
}

// A break is reported once per opened link: the link must have been ready, and fBroken blocks a
// second report. A failure while still connecting calls no handler; OpenLink's wait sees it in
// link.state.
void OnContextState(pa_context* pContext, void* pv)
{
    auto& link = *static_cast<ServerLink*>(pv);
    link.state = pa_context_get_state(pContext);
    if (link.state == PA_CONTEXT_READY) {
        link.fReady = true;
    } else if (!PA_CONTEXT_IS_GOOD(link.state) && link.fReady && !link.fBroken) {
        link.fBroken = true;
        if (link.pfnBroken != nullptr) {
            link.pfnBroken(link.pvBroken);
        }
    }
    Signal();
}

void OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* pv)
{
    *static_cast<bool*>(pv) = true;
    Signal();
}

// Holds copies of the names, because libpulse's info structure is valid only while its callback
// runs.
struct ServerInfoReply {
    std::string strSource;
    std::string strSink;
};

void OnServerInfo(pa_context*, const pa_server_info* pInfo, void* pv)
{
    auto& reply = *static_cast<ServerInfoReply*>(pv);
    if (pInfo != nullptr) {
        // A missing default becomes an empty name, which QueryDefaults takes as nothing to look
        // up.
        reply.strSource = pInfo->default_source_name != nullptr ? pInfo->default_source_name : "";
        reply.strSink = pInfo->default_sink_name != nullptr ? pInfo->default_sink_name : "";
    }
    Signal();
}

// One template serves both sources and sinks, since the libpulse structures use the same field
// names. Everything is copied by value, so the record outlives the callback.
template <typename Info>
void RecordEndpoint(EndpointRecord& rec, const Info* pInfo)
{
    rec.fPresent = true;
    rec.strName = pInfo->name;
    rec.volume = pInfo->volume;
    rec.aPorts.clear();
    for (uint32_t i = 0; i < pInfo->n_ports; ++i) {
        rec.aPorts.push_back(
            PortRecord{pInfo->ports[i]->name, pInfo->ports[i]->type, static_cast<ULONG>(pInfo->ports[i]->available)});
    }
    rec.strActivePort = pInfo->active_port != nullptr ? pInfo->active_port->name : "";
}

void OnSourceInfo(pa_context*, const pa_source_info* pInfo, int eol, void* pv)
{
    // libpulse calls this with eol 0 for an entry and with a nonzero eol at the end of the list or
    // on an error. Without an entry the record is left untouched, so fPresent stays as the caller
    // set it.
    if (eol == 0 && pInfo != nullptr) {
        RecordEndpoint(*static_cast<EndpointRecord*>(pv), pInfo);
    }
    Signal();
}

void OnSinkInfo(pa_context*, const pa_sink_info* pInfo, int eol, void* pv)
{
    if (eol == 0 && pInfo != nullptr) {
        RecordEndpoint(*static_cast<EndpointRecord*>(pv), pInfo);
    }
    Signal();
}

void OnSuccess(pa_context*, int fSuccess, void* pv)
{
    *static_cast<int*>(pv) = fSuccess;
    Signal();
}

// pfnFailed is called only for a stream that had become ready. A stream that fails while opening
// is reported by OpenStream's return value instead.
void OnStreamState(pa_stream* pStream, void* pv)
{
    auto& stream = *static_cast<StreamRecord*>(pv);
    stream.state = pa_stream_get_state(pStream);
    if (stream.state == PA_STREAM_READY) {
        stream.fReady = true;
    } else if (stream.state == PA_STREAM_FAILED && stream.fReady && stream.pfnFailed != nullptr) {
        stream.pfnFailed(stream.pv);
    }
    Signal();
}

void OnReadable(pa_stream* pStream, size_t, void* pv)
{
    auto& stream = *static_cast<StreamRecord*>(pv);
    const void* pData = nullptr;
    size_t cb = 0;
    // One call may find several fragments queued, so the loop runs until peek gives a length of 0.
    // For a hole in the recording, peek gives a null pData with a nonzero length; that pair goes
    // to pfnCaptured as it is, and the hole must be dropped like data.
    while (pa_stream_peek(pStream, &pData, &cb) == 0 && cb > 0) {
        if (stream.pfnCaptured != nullptr) {
            stream.pfnCaptured(stream.pv, static_cast<const BYTE*>(pData), cb);
        }
        pa_stream_drop(pStream);
    }
}

void OnWritable(pa_stream* pStream, size_t cbWanted, void* pv)
{
    auto& stream = *static_cast<StreamRecord*>(pv);
    if (stream.pfnFill == nullptr) {
        return;
    }
    void* pData = nullptr;
    size_t cb = cbWanted;
    // cb goes in as the wish and comes back as the size of the buffer lent. If 8192 bytes are
    // wanted and 4096 lent, pfnFill is offered 4096; if it fills 1000, only those 1000 are
    // written.
    if (pa_stream_begin_write(pStream, &pData, &cb) < 0 || pData == nullptr) {
        return;
    }
    const size_t cbGiven = stream.pfnFill(stream.pv, static_cast<BYTE*>(pData), cb);
    if (cbGiven > 0) {
        pa_stream_write(pStream, pData, cbGiven, nullptr, 0, PA_SEEK_RELATIVE);
    } else {
        // A buffer obtained from begin_write has to be either written or cancelled, so an empty
        // fill hands it back.
        pa_stream_cancel_write(pStream);
    }
    // The drain is asked for behind the last bytes, so that it covers them.
    if (stream.fDrainWanted) {
        // Cleared before the request so that one wish gives one drain. The early returns above
        // leave the flag set for a later write callback.
        stream.fDrainWanted = false;
        DrainStream(stream);
    }
}

void OnDrained(pa_stream*, int fSuccess, void* pv)
{
    auto& stream = *static_cast<StreamRecord*>(pv);
    // A failed drain leaves fDrained false and does not call pfnDrained, so WaitDrained goes on
    // until its time-out or until the stream leaves the ready state.
    stream.fDrained = fSuccess != 0;
    if (stream.fDrained && stream.pfnDrained != nullptr) {
        stream.pfnDrained(stream.pv);
    }
    Signal();
}

// Runs the handler directly on the media thread and signals nobody. The event is not freed here,
// so ArmTimer can restart it.
void OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* pv)
{
    auto& timer = *static_cast<TimerRecord*>(pv);
    timer.pfnFire(timer.pv);
}

// ---- Bounded waits -------------------------------------------------------------------------------------------

// Waits on the loop until fnDone() holds, the time-out passes or the link breaks. Gives MCIERR_SUCCESS,
// MCIERR_TIMEOUT or MCIERR_CONNECTION_LOST.
template <typename Done>
ULONG WaitUntil(ServerLink& link, pa_usec_t usTimeout, Done fnDone)
{
    bool fTimedOut = false;
    // The deadline is absolute and set once, so unrelated signals that wake the loop below do not
    // extend the wait.
    pa_time_event* pTimer = pa_context_rttime_new(link.pContext, pa_rtclock_now() + usTimeout, OnTimeout, &fTimedOut);
    // Any callback's signal ends a wait, including one for another link or stream, so the
    // conditions are tested again after each wake-up. The wait gives up the loop's lock meanwhile,
    // which lets the callbacks run.
    while (!fnDone() && !fTimedOut && PA_CONTEXT_IS_GOOD(link.state)) {
        pa_threaded_mainloop_wait(MediaLoop());
    }
    // The event points at fTimedOut on this stack frame and must be freed before the function
    // returns.
    pa_threaded_mainloop_get_api(MediaLoop())->time_free(pTimer);
    // Tested before the time-out, so a reply that arrives together with the deadline still counts
    // as success.
    if (fnDone()) {
        return MCIERR_SUCCESS;
    }
    return fTimedOut ? MCIERR_TIMEOUT : MCIERR_CONNECTION_LOST;
}

// Waits for an operation's reply and releases the operation, whatever happened.
ULONG Await(ServerLink& link, pa_operation* pOp)
{
    if (pOp == nullptr) {
        return link.fBroken ? MCIERR_CONNECTION_LOST : MCIERR_DRIVER_INTERNAL;
    }
    ULONG ulRc = WaitUntil(link, kReplyTimeout, [pOp] { return pa_operation_get_state(pOp) != PA_OPERATION_RUNNING; });
    // An operation can also stop running because it was cancelled, as happens when its context
    // goes down; only DONE means that the reply came.
    if (ulRc == MCIERR_SUCCESS && pa_operation_get_state(pOp) != PA_OPERATION_DONE) {
        ulRc = MCIERR_CONNECTION_LOST;
    }
    if (pa_operation_get_state(pOp) == PA_OPERATION_RUNNING) {
        // After a time-out the callback must not run any more: its target is often a local
        // variable of the caller, such as names in QueryDefaults or fSuccess in SetSourcePort.
        pa_operation_cancel(pOp);
    }
    pa_operation_unref(pOp);
    return ulRc;
}

// fSuccess is taken by reference because OnSuccess fills it during Await; a copy made at the call
// would still hold the starting value.
ULONG AwaitSuccess(ServerLink& link, pa_operation* pOp, const int& fSuccess)
{
    const ULONG ulRc = Await(link, pOp);
    return ulRc != MCIERR_SUCCESS ? ulRc : fSuccess > 0 ? MCIERR_SUCCESS : MCIERR_DRIVER_INTERNAL;
}

}  // namespace

// ---- Media thread and links ----------------------------------------------------------------------------------

pa_threaded_mainloop* MediaLoop()
{
    static pa_threaded_mainloop* s_pLoop = nullptr;
    static std::once_flag s_once;
    // The start is tried once per process. If it fails, s_pLoop stays null and every later
    // OpenLink returns MCIERR_DEVICE_NOT_READY.
    std::call_once(s_once, [] {
        pa_threaded_mainloop* pLoop = pa_threaded_mainloop_new();
        // Named before it starts: once the thread runs, libpulse gives the name to the calling thread instead.
        if (pLoop != nullptr) {
            pa_threaded_mainloop_set_name(pLoop, "vtx-media");
        }
        if (pLoop != nullptr && pa_threaded_mainloop_start(pLoop) == 0) {
            s_pLoop = pLoop;
        }
    });
    return s_pLoop;
}

ULONG OpenLink(ServerLink& link, const char* pszClientName)
{
    pa_threaded_mainloop* pLoop = MediaLoop();
    if (pLoop == nullptr) {
        return MCIERR_DEVICE_NOT_READY;
    }
    link.state = PA_CONTEXT_UNCONNECTED;
    link.fReady = false;
    link.fBroken = false;
    link.pContext = pa_context_new(pa_threaded_mainloop_get_api(pLoop), pszClientName);
    if (link.pContext == nullptr) {
        return MCIERR_OUT_OF_MEMORY;
    }
    // Set before connecting so that no state change is missed; the wait below depends on its
    // signals.
    pa_context_set_state_callback(link.pContext, OnContextState, &link);
    ULONG ulRc = MCIERR_NO_CONNECTION;
    if (pa_context_connect(link.pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0) {
        ulRc = WaitUntil(link, kConnectTimeout, [&link] { return link.fReady; });
        // The link was never up, so a refusal during connecting is reported as no connection
        // rather than a lost one. A time-out keeps its own code.
        if (ulRc == MCIERR_CONNECTION_LOST) {
            ulRc = MCIERR_NO_CONNECTION;
        }
    }
    if (ulRc != MCIERR_SUCCESS) {
        CloseLink(link);
    }
    return ulRc;
}

void CloseLink(ServerLink& link)
{
    if (link.pContext != nullptr) {
        // The callback goes first, so that our own disconnect is not taken for a break and
        // reported through pfnBroken. fBroken is left as it was until the next OpenLink.
        pa_context_set_state_callback(link.pContext, nullptr, nullptr);
        pa_context_disconnect(link.pContext);
        pa_context_unref(link.pContext);
    }
    link.pContext = nullptr;
    link.state = PA_CONTEXT_UNCONNECTED;
    link.fReady = false;
}

// ---- Queries and settings --------------------------------------------------------------------------------------

ULONG QueryDefaults(ServerLink& link, DefaultsRecord& rec)
{
    rec = DefaultsRecord{};
    if (link.pContext == nullptr || link.fBroken) {
        return MCIERR_CONNECTION_LOST;
    }
    ServerInfoReply names;
    ULONG ulRc = Await(link, pa_context_get_server_info(link.pContext, OnServerInfo, &names));
    // Without a default source the lookup is skipped and the result is still success, with
    // rec.source left at its initial values. The sink below is handled the same way.
    if (ulRc == MCIERR_SUCCESS && !names.strSource.empty()) {
        ulRc = Await(
            link,
            pa_context_get_source_info_by_name(link.pContext, names.strSource.c_str(), OnSourceInfo, &rec.source));
    }
    if (ulRc == MCIERR_SUCCESS && !names.strSink.empty()) {
        ulRc = Await(link,
                     pa_context_get_sink_info_by_name(link.pContext, names.strSink.c_str(), OnSinkInfo, &rec.sink));
    }
    return ulRc;
}

ULONG SetSourcePort(ServerLink& link, const std::string& strSource, const std::string& strPort)
{
    int fSuccess = 0;
    return AwaitSuccess(
        link,
        pa_context_set_source_port_by_name(link.pContext, strSource.c_str(), strPort.c_str(), OnSuccess, &fSuccess),
        fSuccess);
}

// ---- Streams ---------------------------------------------------------------------------------------------------

ULONG OpenStream(ServerLink& link, StreamRecord& stream, bool fRecord, const pa_sample_spec& sampleFormat,
                 const pa_buffer_attr& attr, const char* pszName)
{
    if (link.pContext == nullptr || link.fBroken) {
        return MCIERR_CONNECTION_LOST;
    }
    stream.state = PA_STREAM_UNCONNECTED;
    stream.fReady = false;
    stream.fDrained = false;
    stream.pStream = pa_stream_new(link.pContext, pszName, &sampleFormat, nullptr);
    if (stream.pStream == nullptr) {
        return MCIERR_FORMAT_REFUSED;
    }
    pa_stream_set_state_callback(stream.pStream, OnStreamState, &stream);
    // Asks the server to adjust the device's latency too, so that the total comes near what attr
    // requests.
    constexpr auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    int iResult = 0;
    if (fRecord) {
        pa_stream_set_read_callback(stream.pStream, OnReadable, &stream);
        iResult = pa_stream_connect_record(stream.pStream, nullptr, &attr, flags);
    } else {
        pa_stream_set_write_callback(stream.pStream, OnWritable, &stream);
        // No volume of our own: the stream gets what the server's policy gives it (the user's choice for this
        // program, or full), and the device's volume is in the samples (run.cpp).
        iResult = pa_stream_connect_playback(stream.pStream, nullptr, &attr, flags, nullptr, nullptr);
    }
    ULONG ulRc = MCIERR_DRIVER_INTERNAL;
    if (iResult == 0) {
        // Connecting moves the stream to CREATING, which OnStreamState records, so its callback
        // has to be set before the connect call. The wait ends on any other state, and READY is
        // then checked separately.
        ulRc = WaitUntil(link, kReplyTimeout, [&stream] { return stream.state != PA_STREAM_CREATING; });
        if (ulRc == MCIERR_SUCCESS && stream.state != PA_STREAM_READY) {
            ulRc = MCIERR_DRIVER_INTERNAL;
        }
    }
    if (ulRc != MCIERR_SUCCESS) {
        CloseStream(stream);
    }
    return ulRc;
}

void CloseStream(StreamRecord& stream)
{
    pa_stream* pStream = stream.pStream;
    if (pStream == nullptr) {
        return;
    }
    // Cleared first because the wait below releases the lock: a WriteStream, DrainStream or second
    // CloseStream in that time finds no stream.
    stream.pStream = nullptr;
    stream.fReady = false;  // a stream we end is no failure to report
    // Data callbacks stop here, but the state callback stays until after the wait, which needs its
    // signal to notice the end.
    pa_stream_set_read_callback(pStream, nullptr, nullptr);
    pa_stream_set_write_callback(pStream, nullptr, nullptr);
    if (pa_stream_get_state(pStream) == PA_STREAM_READY || pa_stream_get_state(pStream) == PA_STREAM_CREATING) {
        pa_stream_disconnect(pStream);
        // The server removes the stream at once; waiting for its word keeps "stopped" true when we return.
        bool fTimedOut = false;
        pa_context* pContext = pa_stream_get_context(pStream);
        pa_time_event* pTimer = pa_context_rttime_new(pContext, pa_rtclock_now() + kReplyTimeout, OnTimeout,
                                                      &fTimedOut);
        while (PA_STREAM_IS_GOOD(pa_stream_get_state(pStream)) && !fTimedOut) {
            pa_threaded_mainloop_wait(MediaLoop());
        }
        pa_threaded_mainloop_get_api(MediaLoop())->time_free(pTimer);
    }
    pa_stream_set_state_callback(pStream, nullptr, nullptr);
    pa_stream_unref(pStream);
    stream.state = PA_STREAM_TERMINATED;
}

// With no free function given, libpulse copies the bytes, so the caller may reuse pv after the
// call.
ULONG WriteStream(StreamRecord& stream, const void* pv, size_t cb)
{
    if (stream.pStream == nullptr || pa_stream_write(stream.pStream, pv, cb, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return MCIERR_DRIVER_INTERNAL;
    }
    return MCIERR_SUCCESS;
}

void DrainStream(StreamRecord& stream)
{
    if (stream.pStream != nullptr) {
        pa_operation* pOp = pa_stream_drain(stream.pStream, OnDrained, &stream);
        if (pOp != nullptr) {
            // Drops only our reference; the drain goes on and OnDrained still gets its result.
            pa_operation_unref(pOp);
        }
    }
}

namespace {

void Release(pa_operation* pOp)
{
    if (pOp != nullptr) {
        pa_operation_unref(pOp);
    }
}

}  // namespace

// Returns without waiting for the server's answer, as FlushStream does.
void PauseStream(StreamRecord& stream)
{
    if (stream.pStream != nullptr) {
        Release(pa_stream_cork(stream.pStream, 1, nullptr, nullptr));
    }
}

void FlushStream(StreamRecord& stream)
{
    if (stream.pStream != nullptr) {
        Release(pa_stream_flush(stream.pStream, nullptr, nullptr));
    }
}

// The drain must be requested separately. Leaving the ready state also ends the wait, hence the
// second look at fDrained.
bool WaitDrained(ServerLink& link, StreamRecord& stream, pa_usec_t usTimeout)
{
    return WaitUntil(link, usTimeout, [&stream] { return stream.fDrained || stream.state != PA_STREAM_READY; }) ==
        MCIERR_SUCCESS &&
        stream.fDrained;
}

// ---- Timers ----------------------------------------------------------------------------------------------------

void ArmTimer(ServerLink& link, TimerRecord& timer, pa_usec_t usAt)
{
    // The event keeps the address of timer, so the record must not move or die before FreeTimer.
    // Arming again moves the one event instead of adding another.
    if (timer.pEvent == nullptr) {
        timer.pEvent = pa_context_rttime_new(link.pContext, usAt, OnTimer, &timer);
    } else {
        pa_context_rttime_restart(link.pContext, timer.pEvent, usAt);
    }
}

void FreeTimer(TimerRecord& timer)
{
    if (timer.pEvent != nullptr) {
        pa_threaded_mainloop_get_api(MediaLoop())->time_free(timer.pEvent);
        // Makes a second call harmless and lets a later ArmTimer create a new event.
        timer.pEvent = nullptr;
    }
}

}  // namespace vtx::mci
