// The sink monitor recorder and tone measurements; see Monitor.h.
#include "Monitor.h"

#include "tests/support/Reaper.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Records what a null sink plays by running parec as a child process that writes into a pipe, and
// measures the recording. StartMonitor gives the pipe to a reader thread, which appends samples
// under the recording's mutex until the pipe ends; StopMonitor ends the child first so that the
// thread can be joined. The measuring functions take plain arrays, so they can work on the copy
// from MonitorSamples while recording goes on. KillRecordStreams stands apart: it opens its own
// server connection and drives it on the calling thread.
extern char** environ;

namespace {

void ReadLoop(MonitorRecording* pRec)
{
    std::vector<char> ab(4096);
    std::vector<char> abCarry;
    for (;;) {
        const ssize_t cb = read(pRec->fd, ab.data(), ab.size());
        if (cb <= 0) {
            return;
        }
        // A read may end inside a 4-byte frame, so the odd bytes wait in abCarry: 4098 bytes give
        // 1024 frames and carry 2 bytes over. Losing them would misalign all later samples.
        abCarry.insert(abCarry.end(), ab.begin(), ab.begin() + cb);
        // Stereo frames: the left channel is kept.
        const size_t cFrames = abCarry.size() / 4;
        std::lock_guard<std::mutex> lock(pRec->mutex);
        for (size_t i = 0; i < cFrames; ++i) {
            pRec->aSamples.push_back(static_cast<int16_t>(static_cast<uint8_t>(abCarry[4 * i]) |
                                                          (static_cast<uint8_t>(abCarry[4 * i + 1]) << 8)));
        }
        abCarry.erase(abCarry.begin(), abCarry.begin() + static_cast<std::ptrdiff_t>(4 * cFrames));
        pRec->aArrivals.emplace_back(std::chrono::steady_clock::now(), pRec->aSamples.size());
    }
}

}  // namespace

bool StartMonitor(MonitorRecording& rec)
{
    int afd[2];
    if (pipe(afd) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, afd[1], 1);
    posix_spawn_file_actions_addclose(&actions, afd[0]);
    posix_spawn_file_actions_addclose(&actions, afd[1]);
    char* argv[] = {const_cast<char*>("parec"),
                    const_cast<char*>("-d"),
                    const_cast<char*>("vtx_null.monitor"),
                    const_cast<char*>("--format=s16le"),
                    const_cast<char*>("--channels=2"),
                    const_cast<char*>("--rate=44100"),
                    const_cast<char*>("--latency-msec=10"),
                    nullptr};
    const int iRc = posix_spawnp(&rec.pid, "parec", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its copy of the write end: while that stayed open, the reader would
    // never see the end of the pipe and the join in StopMonitor would hang.
    close(afd[1]);
    if (iRc != 0) {
        close(afd[0]);
        rec.pid = -1;
        return false;
    }
    // It ends by SIGPIPE when a killed test stops reading, but only at its next write: the guard ends it at once.
    vtx::test::EndWithTest(rec.pid);
    rec.fd = afd[0];
    // The thread uses rec.fd and a pointer to rec, so the descriptor is set first and rec must
    // outlive the thread.
    rec.reader = std::thread(ReadLoop, &rec);
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < tEnd) {
        {
            std::lock_guard<std::mutex> lock(rec.mutex);
            if (!rec.aSamples.empty()) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopMonitor(rec);
    return false;
}

// Ending parec closes the pipe's write end, which lets the reader's read return 0; only then can
// the join finish, and only after it is the descriptor closed. Each step checks its own field, so
// a second call does nothing.
void StopMonitor(MonitorRecording& rec)
{
    if (rec.pid > 0) {
        kill(rec.pid, SIGTERM);
        waitpid(rec.pid, nullptr, 0);
        vtx::test::EndedByTest(rec.pid);
        rec.pid = -1;
    }
    if (rec.reader.joinable()) {
        rec.reader.join();
    }
    if (rec.fd >= 0) {
        close(rec.fd);
        rec.fd = -1;
    }
}

std::vector<int16_t> MonitorSamples(MonitorRecording& rec)
{
    std::lock_guard<std::mutex> lock(rec.mutex);
    return rec.aSamples;
}

double ZeroCrossingFrequency(const int16_t* ps, size_t c, double dRate)
{
    double dFirst = -1.0;
    double dLast = -1.0;
    // Starts at -1 because the first crossing only opens a period. Crossings at 10.25 and 98.45
    // make one period of 88.2 samples, 500 Hz at 44100; fewer than two crossings give 0.
    int cPeriods = -1;
    for (size_t i = 1; i < c; ++i) {
        if (ps[i - 1] < 0 && ps[i] >= 0) {
            // Places the crossing on the straight line between the two samples: -100 at index 10
            // and 300 at index 11 give 10.25. The divisor is positive, since the samples differ in
            // sign or the second is 0.
            const double dAt = static_cast<double>(i - 1) + static_cast<double>(-ps[i - 1]) / (ps[i] - ps[i - 1]);
            dFirst = dFirst < 0 ? dAt : dFirst;
            dLast = dAt;
            ++cPeriods;
        }
    }
    return cPeriods > 0 ? cPeriods * dRate / (dLast - dFirst) : 0.0;
}

double SineAmplitude(const int16_t* ps, size_t c)
{
    double dSum = 0.0;
    for (size_t i = 0; i < c; ++i) {
        dSum += static_cast<double>(ps[i]) * ps[i];
    }
    return c > 0 ? std::sqrt(2.0 * dSum / static_cast<double>(c)) : 0.0;
}

size_t FirstLoud(const int16_t* ps, size_t c, int16_t sThreshold)
{
    for (size_t i = 0; i < c; ++i) {
        // The sample is widened to int before abs, so -32768 counts as 32768 and does not
        // overflow.
        if (std::abs(ps[i]) > sThreshold) {
            return i;
        }
    }
    return c;
}

namespace {

// Shared by KillRecordStreams and its callbacks without a lock, because the callbacks run inside
// pa_mainloop_iterate on the same thread.
struct KillState {
    pa_context* pContext = nullptr;
    std::vector<uint32_t> aIndex;  // the latest listing
    bool fListed = false;
    int cPending = 0;
};

void OnOutput(pa_context*, const pa_source_output_info* pInfo, int eol, void* pv)
{
    auto& state = *static_cast<KillState*>(pv);
    if (eol != 0) {
        state.fListed = true;
    } else if (pInfo != nullptr) {
        state.aIndex.push_back(pInfo->index);
    }
}

// The success flag is ignored: the next listing decides whether the stream is gone.
void OnKilled(pa_context*, int, void* pv)
{
    --static_cast<KillState*>(pv)->cPending;
}

}  // namespace

int KillRecordStreams()
{
    pa_mainloop* pLoop = pa_mainloop_new();
    KillState state;
    state.pContext = pa_context_new(pa_mainloop_get_api(pLoop), "vtx-test-killer");
    int cKilled = -1;
    if (pa_context_connect(state.pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0) {
        // pipewire-pulse carries a kill out after it has answered it, and under load now and then not at all when
        // the asking client leaves at once (the stream went on recording): the killer stays until a fresh listing
        // no longer shows the stream, and asks again while it does.
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // A set, so that a stream asked twice counts once: 7 and 9 listed, then 9 again, then
        // none, gives 2.
        std::set<uint32_t> setKilled;
        enum { ToList, Listing, Killing } step = ToList;
        while (std::chrono::steady_clock::now() < tEnd && PA_CONTEXT_IS_GOOD(pa_context_get_state(state.pContext))) {
            pa_mainloop_iterate(pLoop, 0, nullptr);
            if (step == ToList && pa_context_get_state(state.pContext) == PA_CONTEXT_READY) {
                state.aIndex.clear();
                state.fListed = false;
                pa_operation_unref(pa_context_get_source_output_info_list(state.pContext, OnOutput, &state));
                step = Listing;
            } else if (step == Listing && state.fListed) {
                if (state.aIndex.empty()) {
                    cKilled = static_cast<int>(setKilled.size());
                    break;
                }
                for (uint32_t idx : state.aIndex) {
                    setKilled.insert(idx);
                    ++state.cPending;
                    pa_operation_unref(pa_context_kill_source_output(state.pContext, idx, OnKilled, &state));
                }
                step = Killing;
            } else if (step == Killing && state.cPending == 0) {
                step = ToList;  // and see whether it went
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Runs on every way out, before state goes out of scope, since the callbacks hold its address;
    // the loop is freed last because the context uses its API.
    pa_context_disconnect(state.pContext);
    pa_context_unref(state.pContext);
    pa_mainloop_free(pLoop);
    return cKilled;
}

namespace {

// Measures whole blocks and drops the remainder: 5000 samples give two blocks and leave 590 out.
// With an even number of blocks the upper of the two middle values is taken; less than one block
// gives 0.
template <typename Measure>
double MedianOfBlocks(const int16_t* ps, size_t c, Measure measure)
{
    constexpr size_t cBlock = 2205;
    std::vector<double> a;
    for (size_t i = 0; i + cBlock <= c; i += cBlock) {
        a.push_back(measure(ps + i, cBlock));
    }
    if (a.empty()) {
        return 0.0;
    }
    std::nth_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(a.size() / 2), a.end());
    return a[a.size() / 2];
}

}  // namespace

double BlockFrequency(const int16_t* ps, size_t c, double dRate)
{
    return MedianOfBlocks(ps, c, [dRate](const int16_t* p, size_t n) { return ZeroCrossingFrequency(p, n, dRate); });
}

double BlockAmplitude(const int16_t* ps, size_t c)
{
    return MedianOfBlocks(ps, c, SineAmplitude);
}

// While a place in the loop is known, each sample is compared with the next loop sample, within 1
// either way. A mismatch forgets the place and searches again from that same sample, taking the
// first position where eight samples in a row agree.
LoopMatch MatchLoop(const int16_t* psRec, size_t cRec, const int16_t* psLoop, size_t cLoop)
{
    constexpr size_t cKey = 8;
    LoopMatch match;
    size_t iLoop = cLoop;  // not placed yet
    for (size_t i = 0; i < cRec; ++i) {
        if (iLoop < cLoop && std::abs(psRec[i] - psLoop[iLoop]) <= 1) {
            ++match.cMatched;
            if (++iLoop == cLoop) {
                iLoop = 0;
                ++match.cWraps;
            }
            continue;
        }
        iLoop = cLoop;
        // Silence (before the loop starts, after it stops) is never searched for.
        if (i + cKey > cRec || std::abs(psRec[i]) < 64) {
            continue;
        }
        for (size_t j = 0; j < cLoop && iLoop == cLoop; ++j) {
            bool fSame = true;
            for (size_t k = 0; k < cKey && fSame; ++k) {
                // The key may run over the loop's end: in a loop of 100, a search at 97 compares
                // 97 to 99, then 0 to 4.
                fSame = std::abs(psRec[i + k] - psLoop[(j + k) % cLoop]) <= 1;
            }
            iLoop = fSame ? j : cLoop;
        }
        if (iLoop < cLoop) {
            // The retry is sure to match, as the key's first sample just did, so this cannot go
            // round forever. At i = 0 the unsigned index wraps and the loop's increment brings it
            // back to 0.
            --i;  // count this sample again, now placed
        }
    }
    return match;
}
