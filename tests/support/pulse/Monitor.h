// Listening to the private server in tests and benchmarks: what the null sink plays, recorded from its monitor
// with parec on a reader thread, and plain measurements of a recorded tone.
// The reader thread appends under the recording's lock; the test thread starts, stops and reads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct MonitorRecording {
    pid_t pid = -1;
    int fd = -1;
    std::thread reader;
    std::mutex mutex;
    // The left channel, 44100 Hz: a mono record of the stereo sink would mix the channels, and PipeWire sums them.
    std::vector<int16_t> aSamples;
    // When each read came in, and how many samples had come by then.
    std::vector<std::pair<std::chrono::steady_clock::time_point, size_t>> aArrivals;
};

// Starts parec on the null sink's monitor and waits until the first audio comes (an idle null sink sleeps in
// blocks of up to two seconds before it takes the monitor's short latency); false when it cannot be started.
bool StartMonitor(MonitorRecording& rec);
void StopMonitor(MonitorRecording& rec);
// A copy of what has been recorded so far.
std::vector<int16_t> MonitorSamples(MonitorRecording& rec);

// Frequency from the rising zero crossings (interpolated), over the whole span.
double ZeroCrossingFrequency(const int16_t* ps, size_t c, double dRate);
// Amplitude of a sine: RMS times the square root of 2.
double SineAmplitude(const int16_t* ps, size_t c);
// The same over 50 ms blocks, giving the median block: a dropout on a loaded machine spoils a block or two of a
// recording, not the measurement.
double BlockFrequency(const int16_t* ps, size_t c, double dRate);
double BlockAmplitude(const int16_t* ps, size_t c);
// The index of the first sample whose magnitude exceeds sThreshold, or c.
size_t FirstLoud(const int16_t* ps, size_t c, int16_t sThreshold);

// Has the server kill every record stream of its clients, as the server does when it takes a device away.
// Gives the number killed, or -1 when the server could not be asked or a stream outlived its kill.
int KillRecordStreams();

// How a recording holds a looped buffer: the samples that continue the loop from the sample before (after finding
// their place in it again wherever the recording dropped or repeated audio), and how often the loop's end is
// followed by its start.
struct LoopMatch {
    size_t cMatched = 0;
    size_t cWraps = 0;
};
LoopMatch MatchLoop(const int16_t* psRec, size_t cRec, const int16_t* psLoop, size_t cLoop);
