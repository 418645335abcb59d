// StartBeep: a detached helper thread opens a simple playback stream, plays the tone and leaves.
// At most one tone is in flight; a beep asked for meanwhile is dropped, so a burst of reports never piles up
// threads. The helper touches nothing but its own stream, so it may outlive the caller.
#include "platform/mci/beep.h"

#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_fBusy{false};

void PlayTone(ULONG freq, ULONG ms)
{
    constexpr ULONG kRate = 44100;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    int error = 0;
    pa_simple* pStream = pa_simple_new(nullptr, "Voltrix", PA_STREAM_PLAYBACK, nullptr, "beep", &spec, nullptr, nullptr, &error);
    if (pStream != nullptr) {
        std::vector<int16_t> samples(static_cast<size_t>(kRate) * ms / 1000);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / kRate));
        }
        if (pa_simple_write(pStream, samples.data(), samples.size() * sizeof(int16_t), &error) == 0) {
            pa_simple_drain(pStream, &error);
        }
        pa_simple_free(pStream);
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
