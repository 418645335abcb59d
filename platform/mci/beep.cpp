// StartBeep: a detached helper thread opens a server connection of its own (never starting a server), hands a
// short playback stream the whole tone, waits for it to be played and leaves. At most one tone is in flight; a
// beep asked for meanwhile is dropped, so a burst of reports never piles up threads. The helper touches nothing
// but its own connection and stream, so it may outlive the caller; its waits are bounded.
#include "platform/mci/beep.h"

#include "platform/mci/mci.h"
#include "platform/mci/pulse.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_fBusy{false};

void PlayTone(ULONG freq, ULONG ms)
{
    using namespace vtx::mci;
    constexpr ULONG kRate = 44100;
    std::vector<int16_t> samples(static_cast<size_t>(kRate) * ms / 1000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / kRate));
    }
    pa_threaded_mainloop* pLoop = MediaLoop();
    if (pLoop != nullptr) {
        pa_threaded_mainloop_lock(pLoop);
        ServerLink link;
        if (OpenLink(link, "Voltrix beep") == MCIERR_SUCCESS) {
            const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 1};
            pa_buffer_attr attr{};
            attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
            StreamRecord stream;
            if (OpenStream(link, stream, false, sampleFormat, attr, "Voltrix beep") == MCIERR_SUCCESS) {
                if (WriteStream(stream, samples.data(), samples.size() * sizeof(int16_t)) == MCIERR_SUCCESS) {
                    DrainStream(stream);
                    WaitDrained(link, stream, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC + kReplyTimeout);
                }
                CloseStream(stream);
            }
            CloseLink(link);
        }
        pa_threaded_mainloop_unlock(pLoop);
    }
    g_fBusy.store(false);
}

}  // namespace

namespace vtx::mci {

void StartBeep(ULONG freq, ULONG ms)
{
    if (ms == 0 || g_fBusy.exchange(true)) {
        return;
    }
    std::thread(PlayTone, freq, ms).detach();
}

}  // namespace vtx::mci
