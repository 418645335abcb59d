// Runs of the device's playlist: the record and playback streams, the pacing of recorded audio, and the
// notifications a run sends. StartRun, EndRun and RestartRun run on a commanding thread with the
// media loop's lock held; the hooks below run on the media thread.
#include "platform/mci/device.h"

#include "platform/win/win.h"

#include <algorithm>

namespace vtx::mci {

namespace {

constexpr int64_t kUsPerSec = 1000000;
constexpr int64_t kFragmentUs = 10000;  // the record stream's fragment: how often a live source reports
constexpr int64_t kPlayAheadUs = 50000;  // the most the server holds of playback ahead
constexpr int64_t kPlayRequestUs = 10000;  // the smallest piece the server asks for
constexpr int64_t kCreditUs = 20000;  // a late source may catch up this much at once
constexpr int64_t kMaxHeldUs = 3000000;  // a generator source's block (2 s) fits, with room
constexpr int64_t kDriftWindowUs = 10000000;  // a source faster than our clock is caught up every window
constexpr int64_t kDriftSlackUs = 20000;

size_t FrameBytes(const Device& dev)
{
    return static_cast<size_t>(dev.usChannels) * (dev.usBitsPerSample / 8);
}

int64_t ByteRate(const Device& dev)
{
    return static_cast<int64_t>(dev.ulSamplesPerSec) * static_cast<int64_t>(FrameBytes(dev));
}

size_t BytesFor(const Device& dev, int64_t us)
{
    const size_t cbFrame = FrameBytes(dev);
    return static_cast<size_t>(us * ByteRate(dev) / kUsPerSec) / cbFrame * cbFrame;
}

int64_t UsFor(const Device& dev, int64_t cb)
{
    return cb * kUsPerSec / ByteRate(dev);
}

HWND RunWindow(const Device& dev)
{
    return dev.hwndRun != NULLHANDLE ? dev.hwndRun : dev.hwndCallback;
}

void PostPlaylistMessage(void* pv, ULONG_PTR ulValue)
{
    const auto& dev = *static_cast<const Device*>(pv);
    const HWND hwnd = RunWindow(dev);
    if (hwnd != NULLHANDLE) {
        WinPostMsg(hwnd, MM_MCIPLAYLISTMESSAGE, MPFROMSHORT(dev.usDeviceID), MPFROMLONG(ulValue));
    }
}

// The run is over for the program: its notification goes out now, the stream waits for the next command.
void FinishRun(Device& dev, USHORT usCode)
{
    dev.fRunOver = true;
    if (dev.fRunNotify) {
        PostNotify(dev.hwndRun, usCode, dev.usRunUserParm, dev.usDeviceID, dev.usRunCommand);
    }
}

// ---- Capture -------------------------------------------------------------------------------------------------

void PumpCapture(Device& dev);

void OnCaptureTimer(void* pv)
{
    PumpCapture(*static_cast<Device*>(pv));
}

void OnCaptured(void* pv, const BYTE* pb, size_t cb)
{
    auto& dev = *static_cast<Device*>(pv);
    CaptureFeed& feed = dev.feed;
    if (dev.fRunOver) {
        return;
    }
    if (!feed.fAnchored) {
        // A live source reports a fragment after recording it; a generator may report far ahead.
        const int64_t usNow = static_cast<int64_t>(pa_rtclock_now());
        feed.usAnchor = std::max(usNow - std::min(UsFor(dev, static_cast<int64_t>(cb)), kFragmentUs), feed.usOpened);
        feed.usWindowStart = usNow;
        feed.fAnchored = true;
    }
    if (pb != nullptr) {
        feed.ab.insert(feed.ab.end(), pb, pb + cb);
    } else {
        feed.ab.insert(feed.ab.end(), cb, dev.usBitsPerSample == 8 ? BYTE{0x80} : BYTE{0});
    }
    PumpCapture(dev);
}

// Hands the playlist every held byte that has come due, then sleeps until the entry under way is due.
void PumpCapture(Device& dev)
{
    CaptureFeed& feed = dev.feed;
    if (dev.fRunOver || !feed.fAnchored) {
        return;
    }
    const int64_t usNow = static_cast<int64_t>(pa_rtclock_now());
    const size_t cbHeld = feed.ab.size() - feed.iHead;
    int64_t cbDue = static_cast<int64_t>(BytesFor(dev, usNow - feed.usAnchor)) - static_cast<int64_t>(feed.cbReleased);
    // A source that reports late does not bank time: once it catches up, its audio is paced again.
    const int64_t cbCredit = static_cast<int64_t>(BytesFor(dev, kCreditUs));
    if (cbDue > static_cast<int64_t>(cbHeld) + cbCredit) {
        feed.usAnchor += UsFor(dev, cbDue - static_cast<int64_t>(cbHeld) - cbCredit);
        cbDue = static_cast<int64_t>(cbHeld) + cbCredit;
    }
    // Never hold more than a generator's block: beyond it the source runs ahead of our clock, not in blocks.
    const int64_t cbMaxHeld = static_cast<int64_t>(BytesFor(dev, kMaxHeldUs));
    if (static_cast<int64_t>(cbHeld) - cbDue > cbMaxHeld) {
        feed.usAnchor -= UsFor(dev, static_cast<int64_t>(cbHeld) - cbDue - cbMaxHeld);
        cbDue = static_cast<int64_t>(cbHeld) - cbMaxHeld;
    }
    const size_t cbRelease = static_cast<size_t>(std::clamp<int64_t>(cbDue, 0, static_cast<int64_t>(cbHeld)));

    size_t cbTaken = 0;
    const ULONG ulRc = CaptureStep(dev.list, feed.ab.data() + feed.iHead, cbRelease, &cbTaken, PostPlaylistMessage,
                                   &dev);
    feed.iHead += cbRelease;
    feed.cbReleased += cbRelease;
    if (feed.iHead > feed.ab.size() / 2) {
        feed.ab.erase(feed.ab.begin(), feed.ab.begin() + static_cast<std::ptrdiff_t>(feed.iHead));
        feed.iHead = 0;
    }
    if (ulRc != MCIERR_SUCCESS) {
        FinishRun(dev, ulRc == kRunEnded ? MCI_NOTIFY_SUCCESSFUL : static_cast<USHORT>(ulRc));
        PauseStream(dev.stream);
        FreeTimer(feed.timer);
        return;
    }

    // A source whose clock runs faster than ours leaves a growing backlog; catch up with half of it.
    const size_t cbLeft = feed.ab.size() - feed.iHead;
    feed.cbLeastHeld = std::min(feed.cbLeastHeld, cbLeft);
    if (usNow - feed.usWindowStart > kDriftWindowUs) {
        if (feed.cbLeastHeld > BytesFor(dev, kDriftSlackUs)) {
            feed.usAnchor -= UsFor(dev, static_cast<int64_t>(feed.cbLeastHeld / 2));
        }
        feed.cbLeastHeld = SIZE_MAX;
        feed.usWindowStart = usNow;
    }

    if (cbLeft > 0) {
        const size_t cbNext = std::min(cbLeft, std::max(BytesLeftInEntry(dev.list), FrameBytes(dev)));
        const int64_t usAt = feed.usAnchor + UsFor(dev, static_cast<int64_t>(feed.cbReleased + cbNext)) + 1;
        ArmTimer(dev.link, feed.timer, static_cast<pa_usec_t>(usAt));
    }
}

// ---- Playback ------------------------------------------------------------------------------------------------

// The device's volume goes into the samples themselves. A stream volume asked of the server does not hold
// everywhere: PipeWire (pipewire-pulse with WirePlumber) drops the volume given at connect, and WirePlumber sets
// each new stream to the volume it last stored for the program, so the tone played at full scale. Samples scaled
// here sound the same on every server whatever its policy, and the server's own stream volume stays the user's.
void ScaleSamples(const Device& dev, BYTE* pb, size_t cb)
{
    if (dev.ulVolume >= 100) {
        return;
    }
    const int32_t lGain = static_cast<int32_t>(dev.ulVolume * 65536 / 100);  // 16.16 fixed point
    if (dev.usBitsPerSample == 8) {
        for (size_t i = 0; i < cb; ++i) {
            pb[i] = static_cast<BYTE>(128 + ((static_cast<int32_t>(pb[i]) - 128) * lGain + 32768) / 65536);
        }
        return;
    }
    for (size_t i = 0; i + 1 < cb; i += 2) {
        const auto s = static_cast<int16_t>(pb[i] | (pb[i + 1] << 8));
        const auto sScaled = static_cast<int16_t>((s * lGain + (s < 0 ? -32768 : 32768)) / 65536);
        pb[i] = static_cast<BYTE>(sScaled & 0xFF);
        pb[i + 1] = static_cast<BYTE>((sScaled >> 8) & 0xFF);
    }
}

size_t OnFill(void* pv, BYTE* pb, size_t cb)
{
    auto& dev = *static_cast<Device*>(pv);
    if (dev.fRunOver || dev.fRunEnding) {
        return 0;
    }
    const size_t cbFrame = FrameBytes(dev);
    cb -= cb % cbFrame;
    size_t cbGiven = 0;
    const ULONG ulRc = PlaybackStep(dev.list, pb, cb, &cbGiven, PostPlaylistMessage, &dev);
    if (ulRc == kRunEnded) {
        // The server takes whole frames only: a list whose data ends inside one is finished with silence.
        const size_t cbPad = (cbFrame - cbGiven % cbFrame) % cbFrame;
        std::fill(pb + cbGiven, pb + cbGiven + cbPad, dev.usBitsPerSample == 8 ? BYTE{0x80} : BYTE{0});
        cbGiven += cbPad;
        dev.fRunEnding = true;
        dev.stream.fDrainWanted = true;
    } else if (ulRc != MCIERR_SUCCESS) {
        FinishRun(dev, static_cast<USHORT>(ulRc));
        PauseStream(dev.stream);
        cbGiven -= cbGiven % cbFrame;
    }
    ScaleSamples(dev, pb, cbGiven);
    return cbGiven;
}

void OnDrained(void* pv)
{
    auto& dev = *static_cast<Device*>(pv);
    if (dev.fRunEnding && !dev.fRunOver) {
        FinishRun(dev, MCI_NOTIFY_SUCCESSFUL);
    }
}

}  // namespace

// ---- Runs ------------------------------------------------------------------------------------------------------

ULONG StartRun(Device& dev)
{
    const bool fRecord = dev.usRunCommand == MCI_RECORD;
    RewindRun(dev.list, dev.pList);
    dev.fRunEnding = false;
    dev.fRunOver = false;
    dev.feed = CaptureFeed{};
    dev.stream = StreamRecord{};
    dev.stream.pv = &dev;
    dev.stream.pfnFailed = MarkLost;
    dev.stream.pfnCaptured = OnCaptured;
    dev.stream.pfnFill = OnFill;
    dev.stream.pfnDrained = OnDrained;
    dev.feed.timer.pfnFire = OnCaptureTimer;
    dev.feed.usOpened = static_cast<int64_t>(pa_rtclock_now());
    dev.feed.timer.pv = &dev;

    pa_sample_spec sampleFormat{};
    sampleFormat.format = dev.usBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.channels = static_cast<uint8_t>(dev.usChannels);
    sampleFormat.rate = dev.ulSamplesPerSec;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.tlength = fRecord ? static_cast<uint32_t>(-1) : static_cast<uint32_t>(BytesFor(dev, kPlayAheadUs));
    attr.minreq = fRecord ? static_cast<uint32_t>(-1) : static_cast<uint32_t>(BytesFor(dev, kPlayRequestUs));
    attr.fragsize = fRecord ? static_cast<uint32_t>(BytesFor(dev, kFragmentUs)) : static_cast<uint32_t>(-1);
    const ULONG ulRc = OpenStream(dev.link, dev.stream, fRecord, sampleFormat, attr,
                                  fRecord ? "Voltrix capture" : "Voltrix playback");
    if (ulRc != MCIERR_SUCCESS) {
        FreeTimer(dev.feed.timer);
    }
    return ulRc;
}

void EndRun(Device& dev, USHORT usCode)
{
    if (dev.usRunCommand == 0) {
        return;
    }
    FreeTimer(dev.feed.timer);
    CloseStream(dev.stream);
    CloseRun(dev.list);
    if (!dev.fRunOver) {
        FinishRun(dev, usCode);
    }
    dev.feed = CaptureFeed{};
    dev.usRunCommand = 0;
    dev.fRunSuspended = false;
}

void RestartRun(Device& dev)
{
    if (dev.usRunCommand == 0 || dev.fRunOver || dev.fRunSuspended) {
        return;
    }
    CloseRun(dev.list);
    RewindRun(dev.list, dev.pList);
    dev.fRunEnding = false;
    if (dev.usRunCommand == MCI_PLAY) {
        // What the server holds is the old place in the list; dropping it lets the top be heard at once.
        FlushStream(dev.stream);
    }
}

void MarkLost(void* pvDevice)
{
    auto& dev = *static_cast<Device*>(pvDevice);
    if (dev.usDeviceID == 0 || dev.fLost) {
        return;
    }
    dev.fLost = true;
    if (dev.usRunCommand != 0 && !dev.fRunOver) {
        dev.fRunSuspended = true;
        FreeTimer(dev.feed.timer);
    }
    if (dev.hwndCallback != NULLHANDLE) {
        WinPostMsg(dev.hwndCallback, MM_MCIPASSDEVICE, MPFROMSHORT(dev.usDeviceID), MPFROMSHORT(MCI_LOSING_USE));
    }
}

}  // namespace vtx::mci
