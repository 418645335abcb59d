// Figures of the audio device on a private sound server (null sink, 1 kHz sine source) that this program starts
// and stops itself: the delay from the end of a capture buffer to its message, buffers lost in ten minutes of
// capture (VTX_BENCH_CAPTURE_SECONDS sets another length), and the time from a tone restart to the new tone at
// the sink's monitor. One thread.
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/WindowData.h"
#include "tests/support/pulse/Inbox.h"
#include "tests/support/pulse/Monitor.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kCaptureSecondsDefault = 600.0;
constexpr int cRestarts = 10;

// Failures are printed: there is no one to close a box.
ULONG g_cShown = 0;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> a, double dFraction)
{
    if (a.empty()) {
        return 0.0;
    }
    std::sort(a.begin(), a.end());
    return a[std::min(a.size() - 1, static_cast<size_t>(dFraction * static_cast<double>(a.size())))];
}

std::string g_strDir;

bool StartServer()
{
    g_strDir = "/tmp/vtx-bench-" + std::to_string(getpid());
    const std::string strStart = std::string("sh ") + VTX_PULSE_SUPPORT + "/start.sh " + g_strDir;
    if (std::system(strStart.c_str()) != 0) {
        return false;
    }
    setenv("PULSE_SERVER", ("unix:" + g_strDir + "/socket").c_str(), 1);
    setenv("HOME", (g_strDir + "/home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_strDir + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_strDir + "/home/.config").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (g_strDir + "/client.conf").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

void StopServer()
{
    const std::string strStop = std::string("sh ") + VTX_PULSE_SUPPORT + "/stop.sh " + g_strDir + " && rm -rf " +
        g_strDir;
    std::system(strStop.c_str());
}

void GenerateSine(USHORT usBuffer, double dFreq)
{
    for (int i = 0; i < cSamplesPerBuffer; ++i) {
        pSampleStore->asSine[usBuffer][i] = static_cast<SHORT>(24000.0 * std::sin(2.0 * M_PI * dFreq * i / 44100.0));
    }
}

double CaptureSeconds()
{
    const char* psz = std::getenv("VTX_BENCH_CAPTURE_SECONDS");
    const double d = psz != nullptr ? std::atof(psz) : 0.0;
    return d >= 1.0 ? d : kCaptureSecondsDefault;
}

void Capture()
{
    std::vector<double> adDelay;
    std::vector<ULONG_PTR> aValues;
    ULONG_PTR cbTotal = 0;
    Clock::time_point tStart;
    SetNoticeHook([&](const Notice& n) {
        if (n.msg == MM_MCIPLAYLISTMESSAGE) {
            cbTotal += CaptureBytes(static_cast<USHORT>(n.mp2 - ulMsgCaptureBuffer0));
            aValues.push_back(n.mp2);
            // The buffer's last sample was recorded no earlier than its place in the stream after the start.
            const auto tEnd = tStart +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cbTotal / 88200.0));
            adDelay.push_back(Ms(n.t - tEnd));
        }
    });
    const double dCaptureSeconds = CaptureSeconds();
    std::printf("capturing for %.0f s ...\n", dCaptureSeconds);
    std::fflush(stdout);
    tStart = Clock::now();
    StartCapture();
    PumpMessages(std::chrono::milliseconds(static_cast<long>(dCaptureSeconds * 1000)));
    const double dSeconds = std::chrono::duration<double>(Clock::now() - tStart).count();
    StopAudio();
    SetNoticeHook({});

    // Buffers that ended in the last 50 ms may still be on their way; they are not counted as due.
    const long cDue = 1 + static_cast<long>(std::floor((dSeconds - 0.05 - cbFirstCapture / 88200.0) / 0.1));
    long cOutOfTurn = 0;
    for (size_t i = 1; i < aValues.size(); ++i) {
        cOutOfTurn += aValues[i] == (i % 2 == 1 ? 2001u : 2002u) ? 0 : 1;
    }
    std::printf(
        "capture buffer end to its message: median %.2f ms, p99 %.2f ms, max %.2f ms (target: median < 10 ms)\n",
        Percentile(adDelay, 0.5), Percentile(adDelay, 0.99), Percentile(adDelay, 1.0));
    std::printf("buffers lost in %.0f s of capture: %ld (%zu received, %ld due by 50 ms before the end, %ld out of "
                "turn; target 0)\n",
                dSeconds, std::max(0L, cDue - static_cast<long>(aValues.size())) + cOutOfTurn, aValues.size(), cDue,
                cOutOfTurn);
}

// The first sample of the new tone after index iFrom: 64-sample windows with the crossings of 3 kHz, not 1 kHz.
size_t FindHighTone(const std::vector<int16_t>& as, size_t iFrom)
{
    for (size_t i = iFrom; i + 64 < as.size(); i += 16) {
        int cCross = 0;
        for (size_t j = i + 1; j < i + 64; ++j) {
            cCross += as[j - 1] < 0 && as[j] >= 0 ? 1 : 0;
        }
        if (cCross >= 4 && SineAmplitude(&as[i], 64) > 10000) {
            return i;
        }
    }
    return as.size();
}

void ToneRestarts()
{
    MonitorRecording rec;
    if (!StartMonitor(rec)) {
        std::printf("tone restart: the monitor could not be recorded\n");
        return;
    }
    SetNoticeHook([](const Notice& n) {
        if (n.msg == MM_MCIPLAYLISTMESSAGE && n.mp2 == ulMsgTrace) {
            DisarmTraceMessage();
        }
    });
    StopAudio();
    pAppState->usFunction = usFunctionSine;
    pAppState->usCurBuffer = 0;
    GenerateSine(0, 1000.0);
    SetVolume(100);
    StartPlayback();
    std::vector<double> adMs;
    std::vector<double> adAudioMs;
    for (int iRestart = 0; iRestart < cRestarts; ++iRestart) {
        PumpMessages(400ms);
        // The control panel's tone restart, to a 3 kHz tone and back to 1 kHz before the next measurement.
        size_t cBefore = 0;
        {
            std::lock_guard<std::mutex> lock(rec.mutex);
            cBefore = rec.aSamples.size();
        }
        const Clock::time_point tRestart = Clock::now();
        StopAudio();
        pAppState->usCurBuffer = static_cast<USHORT>(1 - pAppState->usCurBuffer);
        GenerateSine(pAppState->usCurBuffer, 3000.0);
        RewindAudio();
        ArmTraceMessage();
        StartPlayback();
        PumpMessages(400ms);
        std::vector<int16_t> as;
        std::vector<std::pair<Clock::time_point, size_t>> aArrivals;
        {
            std::lock_guard<std::mutex> lock(rec.mutex);
            as = rec.aSamples;
            aArrivals = rec.aArrivals;
        }
        const size_t iNew = FindHighTone(as, cBefore);
        if (iNew < as.size()) {
            adAudioMs.push_back((iNew - cBefore) / 44.1);
        }
        for (const auto& [t, c] : aArrivals) {
            if (c > iNew) {
                adMs.push_back(Ms(t - tRestart));
                break;
            }
        }
        StopAudio();
        pAppState->usCurBuffer = static_cast<USHORT>(1 - pAppState->usCurBuffer);
        GenerateSine(pAppState->usCurBuffer, 1000.0);
        RewindAudio();
        StartPlayback();
    }
    StopAudio();
    StopMonitor(rec);
    SetNoticeHook({});
    // The null sink mixes ahead of time and its monitor hands out what it mixed at once: the first figure is when
    // the new tone could first be read, the second how much audio the monitor gives after the restart before it.
    std::printf("tone restart to the new tone at the monitor (%zu of %d found; target < 150 ms): read after median "
                "%.1f ms, max %.1f ms; begins after median %.1f ms, max %.1f ms of the monitor's audio\n",
                adMs.size(), cRestarts, Percentile(adMs, 0.5), Percentile(adMs, 1.0), Percentile(adAudioMs, 0.5),
                Percentile(adAudioMs, 1.0));
}

}  // namespace

void ShowMciError(ULONG ulError)
{
    ++g_cShown;
    char szText[128] = {};
    mciGetErrorString(ulError, szText, sizeof szText);
    std::fprintf(stderr, "MCI error %lu: %s\n", static_cast<unsigned long>(ulError), szText);
}

int main()
{
    // A reader that goes away early (| head) must not end the program before it stops its server.
    std::signal(SIGPIPE, SIG_IGN);
    if (!StartServer()) {
        std::printf("bench_audio: no figures, the private sound server did not start\n");
        return 0;
    }
    auto pState = std::make_unique<AppState>();
    auto pStore = std::make_unique<SampleStore>();
    auto pData = std::make_unique<WindowData>();
    pAppState = pState.get();
    pSampleStore = pStore.get();
    pWindowData = pData.get();
    pAppState->usChannels = 2;
    pAppState->usBitsPerSample = 16;
    pAppState->usSamplesPerSec = 44100;
    pAppState->hwndClient = CreateInbox();
    if (QueryDefaultWaveDevice()) {
        OpenWaveDevice(pAppState->hwndClient);
    }
    if (pAppState->fDeviceOpen) {
        QueryDeviceCaps();
        EnableConnectors();
        SetWaveFormat();
        Capture();
        ToneRestarts();
        StopAudio();
        CloseWaveDevice();
    }
    StopServer();
    if (g_cShown != 0) {
        std::printf("bench_audio: %lu device errors (see above)\n", static_cast<unsigned long>(g_cShown));
    }
    // The media thread still runs; the process ends without tearing it down. Figures never fail the build.
    std::fflush(stdout);
    _exit(0);
}
