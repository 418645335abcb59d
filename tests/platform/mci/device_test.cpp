// The waveaudio device against a private sound server (null sink and 1 kHz sine source as defaults): the
// commands and their answers, runs of a playlist with their messages and notifications, and what the sink plays.
// Each test runs in a process of its own; its notifications arrive at a collecting window on the test thread.
#include "platform/mci/beep.h"
#include "platform/mci/mci.h"
#include "platform/win/win.h"
#include "tests/support/pulse/Inbox.h"
#include "tests/support/pulse/Monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Instruction {
    ULONG_PTR ulOpcode, ulOperand1, ulOperand2, ulOperand3;
};
Instruction g_aList[10];

ULONG_PTR Address(const void* pv)
{
    return reinterpret_cast<ULONG_PTR>(pv);
}

USHORT OpenDevice(HWND hwnd)
{
    MCI_OPEN_PARMS open{};
    open.hwndCallback = hwnd;
    open.pszDeviceType = reinterpret_cast<PSZ>(static_cast<ULONG_PTR>(MCI_DEVTYPE_WAVEFORM_AUDIO | (1u << 16)));
    open.pszElementName = reinterpret_cast<PSZ>(g_aList);
    EXPECT_EQ(
        mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_PLAYLIST | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE, &open, 0),
        MCIERR_SUCCESS);
    EXPECT_NE(open.usDeviceID, 0);
    return open.usDeviceID;
}

ULONG Send(USHORT usID, USHORT usMessage, ULONG flags, HWND hwnd = NULLHANDLE, USHORT usUser = 0)
{
    MCI_PLAY_PARMS parms{};
    parms.hwndCallback = hwnd;
    return mciSendCommand(usID, usMessage, flags, &parms, usUser);
}

ULONG SetVolume(USHORT usID, ULONG ulLevel)
{
    MCI_SET_PARMS set{};
    set.ulAudio = MCI_SET_AUDIO_ALL;
    set.ulLevel = ulLevel;
    return mciSendCommand(usID, MCI_SET, MCI_WAIT | MCI_SET_AUDIO | MCI_SET_VOLUME, &set, 0);
}

std::string Shell(const std::string& strCommand)
{
    std::string strOut;
    if (FILE* pf = popen(strCommand.c_str(), "r")) {
        char ach[256];
        while (fgets(ach, sizeof ach, pf) != nullptr) {
            strOut += ach;
        }
        pclose(pf);
    }
    return strOut;
}

// One tone buffer that loops seamlessly: a whole number of periods in 100 ms.
std::vector<int16_t> Tone(double dFreq, double dAmplitude, double dRate, size_t cSamples)
{
    std::vector<int16_t> as(cSamples);
    for (size_t i = 0; i < cSamples; ++i) {
        as[i] = static_cast<int16_t>(dAmplitude * std::sin(2.0 * M_PI * dFreq * static_cast<double>(i) / dRate));
    }
    return as;
}

void LoopList(const void* pv, size_t cb)
{
    g_aList[0] = {MESSAGE_OPERATION, 0, 2010, 0};
    g_aList[1] = {NOP_OPERATION, 0, 0, 0};
    g_aList[2] = {DATA_OPERATION, Address(pv), cb, 0};
    g_aList[3] = {BRANCH_OPERATION, 0, 1, 0};
    g_aList[4] = {EXIT_OPERATION, 0, 0, 0};
}

std::vector<std::pair<USHORT, USHORT>> NotifyCodes(USHORT usCommand)
{
    std::vector<std::pair<USHORT, USHORT>> a;  // (code, user parameter)
    for (const Notice& n : NoticesOf(MM_MCINOTIFY)) {
        if ((n.mp2 >> 16) == usCommand) {
            a.emplace_back(static_cast<USHORT>(n.mp1 & 0xFFFF), static_cast<USHORT>(n.mp1 >> 16));
        }
    }
    return a;
}

}  // namespace

TEST(MciDevice, FindsOpensAndDescribesTheServersDefaults)
{
    MCI_SYSINFO_DEFAULTDEVICE def{};
    def.usDeviceType = MCI_DEVTYPE_WAVEFORM_AUDIO;
    MCI_SYSINFO_PARMS sys{};
    sys.ulItem = MCI_SYSINFO_QUERY_DEFAULT;
    sys.pSysInfoParm = &def;
    ASSERT_EQ(mciSendCommand(0, MCI_SYSINFO, MCI_WAIT | MCI_SYSINFO_ITEM, &sys, 0), MCIERR_SUCCESS);
    MCI_SYSINFO_QUERY_NAME names{};
    std::memcpy(names.szInstallName, def.szInstallName, MAX_DEVICE_NAME);
    sys.ulItem = MCI_SYSINFO_QUERY_NAMES;
    sys.pSysInfoParm = &names;
    ASSERT_EQ(mciSendCommand(0, MCI_SYSINFO, MCI_WAIT | MCI_SYSINFO_ITEM, &sys, 0), MCIERR_SUCCESS);
    EXPECT_EQ(names.usDeviceOrd, 1);
    EXPECT_EQ(names.usDeviceType, MCI_DEVTYPE_WAVEFORM_AUDIO);

    const USHORT usID = OpenDevice(CreateInbox());
    const std::pair<ULONG, ULONG> aCaps[] = {{MCI_GETDEVCAPS_HAS_AUDIO, MCI_TRUE},
                                             {MCI_GETDEVCAPS_CAN_STREAM, MCI_TRUE},
                                             {MCI_GETDEVCAPS_CAN_RECORD, MCI_TRUE},
                                             {MCI_GETDEVCAPS_CAN_PLAY, MCI_TRUE}};
    for (const auto& [ulItem, ulAnswer] : aCaps) {
        MCI_GETDEVCAPS_PARMS caps{};
        caps.ulItem = ulItem;
        EXPECT_EQ(mciSendCommand(usID, MCI_GETDEVCAPS, MCI_WAIT | MCI_GETDEVCAPS_ITEM, &caps, 0), MCIERR_SUCCESS)
            << ulItem;
        EXPECT_EQ(caps.ulReturn, ulAnswer) << ulItem;
    }
    // The sine source and the null sink have no ports: one line input, one speaker connector.
    const std::pair<ULONG, ULONG> aConnectors[] = {{MCI_MICROPHONE_CONNECTOR, 0},
                                                   {MCI_LINE_IN_CONNECTOR, 1},
                                                   {MCI_LINE_OUT_CONNECTOR, 0},
                                                   {MCI_SPEAKERS_CONNECTOR, 1}};
    for (const auto& [ulType, ulCount] : aConnectors) {
        MCI_CONNECTORINFO_PARMS info{};
        info.ulDeviceTypeID = MCI_DEVTYPE_AUDIO_AMPMIX;
        info.ulConnectorType = ulType;
        EXPECT_EQ(
            mciSendCommand(0, MCI_CONNECTORINFO, MCI_WAIT | MCI_CONNECTOR_TYPE | MCI_ENUMERATE_CONNECTORS, &info, 0),
            MCIERR_SUCCESS);
        EXPECT_EQ(info.ulReturn, ulCount) << ulType;
    }
    // The port-less source records as its one line input.
    MCI_CONNECTOR_PARMS inUse{};
    EXPECT_EQ(mciSendCommand(usID, MCI_CONNECTOR, MCI_WAIT | MCI_QUERYCURRENTSETTING, &inUse, 0), MCIERR_SUCCESS);
    EXPECT_EQ(inUse.ulReturn, MCI_LINE_IN_CONNECTOR);
    // The master volume is the sink's, in linear percent: a sink at amplitude 0.5 reads 50.
    const std::pair<const char*, ULONG> aMaster[] = {{"65536", 100}, {"52016", 50}, {"65536", 100}};
    for (const auto& [pszRaw, ulPercent] : aMaster) {
        Shell(std::string("pactl set-sink-volume vtx_null ") + pszRaw);
        MCI_MASTERAUDIO_PARMS master{};
        EXPECT_EQ(mciSendCommand(usID, MCI_MASTERAUDIO, MCI_WAIT | MCI_MASTERVOL | MCI_QUERYCURRENTSETTING, &master, 0),
                  MCIERR_SUCCESS);
        EXPECT_EQ(master.ulReturn, ulPercent);
    }
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}

// Refusals come back as MCI error codes with texts; only inputs switch ports, outputs never change.
TEST(MciDevice, RefusesWhatItCannotDoWithItsOwnCodes)
{
    const USHORT usID = OpenDevice(CreateInbox());
    struct Case {
        const char* pszName;
        ULONG ulRc;
    };
    auto connector = [usID](ULONG ulType, ULONG ulMoreFlags = 0) {
        MCI_CONNECTOR_PARMS parms{};
        parms.ulConnectorType = ulType;
        return mciSendCommand(usID, MCI_CONNECTOR, MCI_WAIT | MCI_ENABLE_CONNECTOR | MCI_CONNECTOR_TYPE | ulMoreFlags,
                              &parms, 0);
    };
    auto wave = [usID](USHORT usChannels, USHORT usBits, ULONG ulRate) {
        MCI_WAVE_SET_PARMS parms{};
        parms.usFormatTag = DATATYPE_WAVEFORM;
        parms.usChannels = usChannels;
        parms.usBitsPerSample = usBits;
        parms.ulSamplesPerSec = ulRate;
        return mciSendCommand(usID, MCI_SET,
                              MCI_WAIT | MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
                                  MCI_WAVE_SET_BITSPERSAMPLE,
                              &parms, 0);
    };
    MCI_OPEN_PARMS second{};
    second.pszDeviceType = reinterpret_cast<PSZ>(static_cast<ULONG_PTR>(MCI_DEVTYPE_WAVEFORM_AUDIO | (1u << 16)));
    second.pszElementName = reinterpret_cast<PSZ>(g_aList);
    MCI_SET_PARMS time{};
    time.ulTimeFormat = MCI_FORMAT_MILLISECONDS;
    const Case aCases[] = {
        {"line in", connector(MCI_LINE_IN_CONNECTOR)},
        {"speakers", connector(MCI_SPEAKERS_CONNECTOR)},
        {"line out", connector(MCI_LINE_OUT_CONNECTOR)},
        {"mono 16 bits 44100", wave(1, 16, 44100)},
        {"stereo 8 bits 8000", wave(2, 8, 8000)},
        {"milliseconds", mciSendCommand(usID, MCI_SET, MCI_WAIT | MCI_SET_TIME_FORMAT, &time, 0)},
        {"release", Send(usID, MCI_RELEASEDEVICE, MCI_WAIT | MCI_RETURN_RESOURCE)},
        {"acquire while held", Send(usID, MCI_ACQUIREDEVICE, MCI_WAIT | MCI_EXCLUSIVE_INSTANCE)},
        {"seek while stopped", Send(usID, MCI_SEEK, MCI_TO_START)},
    };
    for (const Case& c : aCases) {
        EXPECT_EQ(c.ulRc, MCIERR_SUCCESS) << c.pszName;
    }
    const Case aRefusals[] = {
        {"microphone on a port-less source", connector(MCI_MICROPHONE_CONNECTOR)},
        {"connector type 3", connector(3)},
        {"enabling line in and asking at once", connector(MCI_LINE_IN_CONNECTOR, MCI_QUERYCURRENTSETTING)},
        {"three channels", wave(3, 16, 44100)},
        {"12 bits", wave(1, 12, 44100)},
        {"rate 0", wave(1, 16, 0)},
        {"second open", mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_PLAYLIST | MCI_OPEN_TYPE_ID, &second, 0)},
        {"stale device ID", Send(static_cast<USHORT>(usID + 1), MCI_STOP, MCI_WAIT)},
        {"unknown command", Send(usID, 99, MCI_WAIT)},
        {"waiting for a looping play", Send(usID, MCI_PLAY, MCI_WAIT)},
    };
    const ULONG aulExpected[] = {MCIERR_INVALID_CONNECTOR_TYPE, MCIERR_INVALID_CONNECTOR_TYPE,
                                 MCIERR_INVALID_FLAG,           MCIERR_UNSUPP_CHANNELS,
                                 MCIERR_UNSUPP_BITSPERSAMPLE,   MCIERR_UNSUPP_SAMPLESPERSEC,
                                 MCIERR_DEVICE_LOCKED,          MCIERR_INVALID_DEVICE_ID,
                                 MCIERR_UNRECOGNIZED_COMMAND,   MCIERR_INVALID_FLAG};
    for (size_t i = 0; i < std::size(aRefusals); ++i) {
        EXPECT_EQ(aRefusals[i].ulRc, aulExpected[i]) << aRefusals[i].pszName;
        char szText[128] = {};
        EXPECT_EQ(mciGetErrorString(aRefusals[i].ulRc, szText, sizeof szText), MCIERR_SUCCESS) << aRefusals[i].pszName;
        EXPECT_GT(std::strlen(szText), 0u);
    }
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}

// Recording runs the list in place: buffers in order, counts in operand 3, the source's tone in the samples,
// one buffer every 100 ms; a stop ends the run with an aborted notification and nothing more is written.
TEST(MciDevice, RecordsIntoTheListAtTheSampleClock)
{
    static int16_t s_as[3][4410];
    const HWND hwnd = CreateInbox();
    const USHORT usID = OpenDevice(hwnd);
    g_aList[0] = {NOP_OPERATION, 0, 0, 0};
    g_aList[1] = {DATA_OPERATION, Address(s_as[0]), 1470, 0};
    g_aList[2] = {MESSAGE_OPERATION, 0, 2000, 0};
    g_aList[3] = {DATA_OPERATION, Address(s_as[1]), 8820, 0};
    g_aList[4] = {MESSAGE_OPERATION, 0, 2001, 0};
    g_aList[5] = {DATA_OPERATION, Address(s_as[2]), 8820, 0};
    g_aList[6] = {MESSAGE_OPERATION, 0, 2002, 0};
    g_aList[7] = {BRANCH_OPERATION, 0, 3, 0};
    g_aList[8] = {EXIT_OPERATION, 0, 0, 0};
    std::vector<ULONG_PTR> aulCounts;
    std::vector<double> adFreq;
    SetNoticeHook([&](const Notice& n) {
        if (n.msg == MM_MCIPLAYLISTMESSAGE) {
            const ULONG_PTR k = n.mp2 - 2000;
            aulCounts.push_back(std::atomic_ref<ULONG_PTR>(g_aList[1 + 2 * k].ulOperand3).load());
            adFreq.push_back(ZeroCrossingFrequency(s_as[k], aulCounts.back() / 2, 44100.0));
            EXPECT_EQ(n.mp1, usID);
        }
    });
    const auto tStart = std::chrono::steady_clock::now();
    ASSERT_EQ(Send(usID, MCI_RECORD, MCI_NOTIFY, hwnd, 7), MCIERR_SUCCESS);
    PumpMessages(2050ms);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    ASSERT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
    const size_t cBuffers = NoticesOf(MM_MCIPLAYLISTMESSAGE).size();
    int16_t asAfterStop[4410];
    std::memcpy(asAfterStop, s_as[1], sizeof asAfterStop);
    PumpMessages(300ms);

    const auto aMessages = NoticesOf(MM_MCIPLAYLISTMESSAGE);
    ASSERT_EQ(aMessages.size(), cBuffers) << "messages after the stop";
    EXPECT_EQ(std::memcmp(asAfterStop, s_as[1], sizeof asAfterStop), 0) << "written after the stop";
    // 16.7 ms for buffer 0, then one buffer each 100 ms.
    EXPECT_NEAR(static_cast<double>(cBuffers), 1 + std::floor((dSeconds - 0.0167) / 0.1), 1.0);
    for (size_t i = 0; i < aMessages.size(); ++i) {
        EXPECT_EQ(aMessages[i].mp2, i == 0 ? 2000u : 2001u + (i + 1) % 2) << i;
        EXPECT_EQ(aulCounts[i], i == 0 ? 1470u : 8820u) << i;
        EXPECT_NEAR(adFreq[i], 1000.0, 10.0) << i;
    }
    EXPECT_EQ(NotifyCodes(MCI_RECORD), (std::vector<std::pair<USHORT, USHORT>>{{MCI_NOTIFY_ABORTED, 7}}));
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}

// How a play ends is passed in MM_MCINOTIFY as it is: the end of the list, a newer play, a stop, or an error.
TEST(MciDevice, NotifiesHowEachPlayEnded)
{
    static int16_t s_as[4410];
    const HWND hwnd = CreateInbox();
    const USHORT usID = OpenDevice(hwnd);
    struct Case {
        const char* pszName;
        std::function<void()> fnRun;
        std::vector<std::pair<USHORT, USHORT>> aExpected;
    };
    const Case aCases[] = {
        {"list ends",
         [&] {
             g_aList[0] = {DATA_OPERATION, Address(s_as), 4410, 0};
             g_aList[1] = {EXIT_OPERATION, 0, 0, 0};
             ASSERT_EQ(Send(usID, MCI_PLAY, MCI_NOTIFY, hwnd, 1), MCIERR_SUCCESS);
             // The end is told once the server has played the list out, which on the test server's null sink
             // takes its configured latency of 2 s (1.95 s seen on an idle machine).
             PumpMessages(5000ms, [] { return !NoticesOf(MM_MCINOTIFY).empty(); });
         },
         {{MCI_NOTIFY_SUCCESSFUL, 1}}},
        {"superseded, then stopped",
         [&] {
             LoopList(s_as, sizeof s_as);
             ASSERT_EQ(Send(usID, MCI_PLAY, MCI_NOTIFY, hwnd, 2), MCIERR_SUCCESS);
             PumpMessages(100ms);
             ASSERT_EQ(Send(usID, MCI_PLAY, MCI_NOTIFY, hwnd, 3), MCIERR_SUCCESS);
             PumpMessages(100ms);
             ASSERT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
             PumpMessages(100ms);
         },
         {{MCI_NOTIFY_SUPERSEDED, 2}, {MCI_NOTIFY_ABORTED, 3}}},
        {"list the device cannot run",
         [&] {
             g_aList[0] = {MESSAGE_OPERATION, 0, 2010, 0};
             g_aList[1] = {42, 0, 0, 0};
             ASSERT_EQ(Send(usID, MCI_PLAY, MCI_NOTIFY, hwnd, 4), MCIERR_SUCCESS);
             PumpMessages(1000ms, [] { return !NoticesOf(MM_MCINOTIFY).empty(); });
             ASSERT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
             PumpMessages(100ms);
         },
         {{static_cast<USHORT>(MCIERR_INVALID_PLAYLIST), 4}}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Notices().clear();
        c.fnRun();
        EXPECT_EQ(NotifyCodes(MCI_PLAY), c.aExpected);
        for (const Notice& n : NoticesOf(MM_MCINOTIFY)) {
            EXPECT_EQ(n.mp2 & 0xFFFF, usID);
        }
    }
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}

// The sink plays the list's buffer at the device's format and at the set volume, linear in amplitude, from its
// start (a server that sets a new stream's volume by a policy of its own changes nothing); a volume change reaches
// a playing stream; a stop leaves nothing of ours at the server.
TEST(MciDevice, PlaysTheBufferAtItsFrequencyAndLinearVolume)
{
    const HWND hwnd = CreateInbox();
    const USHORT usID = OpenDevice(hwnd);
    struct Case {
        ULONG ulRate;
        double dFreq;
        ULONG ulVolume;
        ULONG ulVolumeWhilePlaying;
    };
    const Case aCases[] = {{44100, 1000, 100, 100}, {44100, 440, 50, 50}, {22050, 2500, 100, 25}, {44100, 1000, 40, 0}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.dFreq);
        const std::vector<int16_t> as = Tone(c.dFreq, 30000, c.ulRate, c.ulRate / 10);
        LoopList(as.data(), as.size() * 2);
        MCI_WAVE_SET_PARMS wave{};
        wave.ulSamplesPerSec = c.ulRate;
        ASSERT_EQ(mciSendCommand(usID, MCI_SET, MCI_WAIT | MCI_WAVE_SET_SAMPLESPERSEC, &wave, 0), MCIERR_SUCCESS);
        ASSERT_EQ(SetVolume(usID, c.ulVolume), MCIERR_SUCCESS);
        MonitorRecording rec;
        ASSERT_TRUE(StartMonitor(rec));
        ASSERT_EQ(Send(usID, MCI_PLAY, MCI_NOTIFY, hwnd), MCIERR_SUCCESS);
        PumpMessages(600ms);
        ASSERT_EQ(SetVolume(usID, c.ulVolumeWhilePlaying), MCIERR_SUCCESS);
        PumpMessages(1200ms);
        ASSERT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
        EXPECT_EQ(Shell("pactl list sink-inputs | grep 'media.name = \"Voltrix'"), "");
        StopMonitor(rec);
        const std::vector<int16_t> aRec = MonitorSamples(rec);
        // Half a second from 1 s after the first sound, clear of the start and of the volume change.
        const size_t iFirst = FirstLoud(aRec.data(), aRec.size(), 1000);
        ASSERT_GT(aRec.size(), iFirst + 66150);
        const int16_t* ps = aRec.data() + iFirst + 44100;
        const size_t c44 = 22050;
        const double dAmplitude = 30000.0 * c.ulVolumeWhilePlaying / 100.0;
        if (c.ulVolumeWhilePlaying > 0) {
            EXPECT_NEAR(BlockFrequency(ps, c44, 44100.0), c.dFreq, c.dFreq * 0.01);
        }
        EXPECT_NEAR(BlockAmplitude(ps, c44), dAmplitude, std::max(dAmplitude * 0.02, 30.0));
        // From 50 to 200 ms after the first sound, well before the change 600 ms after the play command
        // (a loaded machine may start the stream late).
        const double dAmplitudeFirst = 30000.0 * c.ulVolume / 100.0;
        EXPECT_NEAR(BlockAmplitude(aRec.data() + iFirst + 2205, 6615), dAmplitudeFirst, dAmplitudeFirst * 0.02)
            << "at the start";
    }
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}

// Seeking to the start while the device plays starts the list over, as its first message shows; seeking while
// stopped changes nothing that a later play would show.
TEST(MciDevice, SeekToStartStartsTheListOver)
{
    static int16_t s_as[4410];
    const HWND hwnd = CreateInbox();
    const USHORT usID = OpenDevice(hwnd);
    LoopList(s_as, sizeof s_as);
    ASSERT_EQ(Send(usID, MCI_PLAY, MCI_NOTIFY, hwnd), MCIERR_SUCCESS);
    PumpMessages(300ms);
    EXPECT_EQ(NoticesOf(MM_MCIPLAYLISTMESSAGE).size(), 1u);
    ASSERT_EQ(Send(usID, MCI_SEEK, MCI_TO_START), MCIERR_SUCCESS);
    PumpMessages(300ms);
    EXPECT_EQ(NoticesOf(MM_MCIPLAYLISTMESSAGE).size(), 2u);
    EXPECT_TRUE(NotifyCodes(MCI_PLAY).empty()) << "the play goes on";
    ASSERT_EQ(Send(usID, MCI_STOP, MCI_WAIT), MCIERR_SUCCESS);
    EXPECT_EQ(Send(usID, MCI_CLOSE, MCI_WAIT), MCIERR_SUCCESS);
}

// The tone behind DosBeep: the call returns at once, the sink plays the tone for its length, and a second beep
// asked for while the first still sounds is dropped.
TEST(MciBeep, PlaysTheToneOnItsOwnAndReturnsAtOnce)
{
    MonitorRecording rec;
    ASSERT_TRUE(StartMonitor(rec));
    const auto t0 = std::chrono::steady_clock::now();
    vtx::mci::StartBeep(2000, 200);
    vtx::mci::StartBeep(500, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 50ms);
    std::this_thread::sleep_for(1000ms);
    StopMonitor(rec);
    const std::vector<int16_t> aRec = MonitorSamples(rec);
    const size_t iFirst = FirstLoud(aRec.data(), aRec.size(), 1000);
    ASSERT_LT(iFirst + 8820, aRec.size()) << "no tone heard";
    size_t cLoud = 0;
    for (size_t i = iFirst; i < aRec.size(); ++i) {
        cLoud += std::abs(aRec[i]) > 1000 ? 1 : 0;
    }
    // 200 ms of a sine lie above a third of its peak for most of the time; the dropped second tone adds nothing.
    EXPECT_NEAR(static_cast<double>(cLoud), 8820 * 0.85, 8820 * 0.15);
    EXPECT_NEAR(BlockFrequency(aRec.data() + iFirst, 4410, 44100.0), 2000.0, 20.0);
}
