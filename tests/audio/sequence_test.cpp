// The audio operations' requests to the device, on a scripted device that records what it is sent and refuses
// what a case tells it to: flags, order, parameter blocks, fallbacks, and which failures are shown. These are
// the cases a real server cannot be made to produce (a refused rate, a failing open, a mixer without inputs).
#include "AudioTestState.h"
#include "audio/Audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

struct Sent {
    USHORT usDeviceID;
    USHORT usMessage;
    ULONG ulFlags;
    HWND hwndCallback;
    ULONG ulDetail;  // the item, connector type, sample rate or level the block carries
};

bool operator==(const Sent& a, const Sent& b)
{
    return a.usDeviceID == b.usDeviceID && a.usMessage == b.usMessage && a.ulFlags == b.ulFlags &&
        a.hwndCallback == b.hwndCallback && a.ulDetail == b.ulDetail;
}

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << "{id " << s.usDeviceID << ", msg " << s.usMessage << ", flags 0x" << std::hex << s.ulFlags << std::dec
              << ", hwnd " << s.hwndCallback << ", " << s.ulDetail << "}";
}

std::vector<Sent> g_aSent;
// The scripted device: the result for each request (0 unless a case says otherwise); it may fill the block.
std::function<ULONG(const Sent&, PVOID)> g_fnDevice;

ULONG Detail(USHORT usMessage, ULONG ulFlags, PVOID pParam)
{
    switch (usMessage) {
    case MCI_SYSINFO: return static_cast<MCI_SYSINFO_PARMS*>(pParam)->ulItem;
    case MCI_GETDEVCAPS: return static_cast<MCI_GETDEVCAPS_PARMS*>(pParam)->ulItem;
    case MCI_CONNECTOR: return static_cast<MCI_CONNECTOR_PARMS*>(pParam)->ulConnectorType;
    case MCI_CONNECTORINFO: {
        const auto* p = static_cast<MCI_CONNECTORINFO_PARMS*>(pParam);
        return p->ulDeviceTypeID * 100 + p->ulConnectorType;
    }
    case MCI_SET:
        if ((ulFlags & MCI_WAVE_SET_SAMPLESPERSEC) != 0) {
            const auto* p = static_cast<MCI_WAVE_SET_PARMS*>(pParam);
            EXPECT_EQ(p->usFormatTag, DATATYPE_WAVEFORM);
            EXPECT_EQ(p->usChannels, 1);
            EXPECT_EQ(p->usBitsPerSample, pAppState->usBitsPerSample);
            return p->ulSamplesPerSec;
        }
        if ((ulFlags & MCI_SET_VOLUME) != 0) {
            EXPECT_EQ(static_cast<MCI_SET_PARMS*>(pParam)->ulAudio, MCI_SET_AUDIO_ALL);
            return static_cast<MCI_SET_PARMS*>(pParam)->ulLevel;
        }
        return static_cast<MCI_SET_PARMS*>(pParam)->ulTimeFormat;
    default: return 0;
    }
}

void Reset(std::function<ULONG(const Sent&, PVOID)> fnDevice = [](const Sent&, PVOID) { return MCIERR_SUCCESS; })
{
    ResetAudioTestState();
    g_aSent.clear();
    g_fnDevice = std::move(fnDevice);
}

constexpr USHORT usID = 3;
constexpr HWND hwndClient = 77;

}  // namespace

ULONG mciSendCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulFlags, PVOID pParam, USHORT usUserParm)
{
    EXPECT_EQ(usUserParm, 0);
    const HWND hwnd = pParam != nullptr ? static_cast<MCI_GENERIC_PARMS*>(pParam)->hwndCallback : NULLHANDLE;
    const Sent sent{usDeviceID, usMessage, ulFlags, hwnd, pParam != nullptr ? Detail(usMessage, ulFlags, pParam) : 0};
    g_aSent.push_back(sent);
    return g_fnDevice(sent, pParam);
}

// The format request goes first at the configured rate, then at 44100 Hz, then at 22050 Hz; only the second and
// third refusals are shown; the volume is set to the master volume in every case.
TEST(AudioSequence, WaveFormatFallsBackAndSetsTheMasterVolume)
{
    struct Case {
        const char* pszName;
        USHORT usLineIn, usMic;
        std::vector<ULONG> aulRefusedRates;
        std::vector<ULONG> aulRatesAsked;
        size_t cShown;
        USHORT usRate, usChannels;
    };
    const Case aCases[] = {
        {"accepted", 1, 0, {}, {44100}, 0, 44100, 1},
        {"microphone only", 0, 1, {}, {44100}, 0, 44100, 1},
        {"44100 refused", 1, 0, {44100}, {44100, 44100, 22050}, 1, 22050, 1},
        {"all refused", 1, 0, {44100, 22050}, {44100, 44100, 22050}, 2, 22050, 1},
        {"no inputs", 0, 0, {}, {}, 0, 44100, 2},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Reset([&c](const Sent& sent, PVOID pParam) {
            if (sent.usMessage == MCI_MASTERAUDIO) {
                static_cast<MCI_MASTERAUDIO_PARMS*>(pParam)->ulReturn = 70;
            }
            const bool fFormat = sent.usMessage == MCI_SET && (sent.ulFlags & MCI_WAVE_SET_SAMPLESPERSEC) != 0;
            return fFormat && std::count(c.aulRefusedRates.begin(), c.aulRefusedRates.end(), sent.ulDetail) != 0
                ? MCIERR_UNSUPP_SAMPLESPERSEC
                : MCIERR_SUCCESS;
        });
        pAppState->mciOpenParms.usDeviceID = usID;
        pAppState->fHasAudio = TRUE;
        pAppState->usLineInConnectors = c.usLineIn;
        pAppState->usMicConnectors = c.usMic;
        SetWaveFormat();
        std::vector<Sent> aExpected;
        const bool fInputs = c.usLineIn != 0 || c.usMic != 0;
        if (fInputs) {
            aExpected.push_back({usID, MCI_MASTERAUDIO, 0x9002, 0, 0});
        }
        for (ULONG ulRate : c.aulRatesAsked) {
            aExpected.push_back({usID, MCI_SET, 0x99000002, 0, ulRate});
        }
        aExpected.push_back({usID, MCI_SET, 0x81002, 0, fInputs ? 70u : 100u});
        EXPECT_EQ(g_aSent, aExpected);
        EXPECT_EQ(ShownErrors(), std::vector<ULONG>(c.cShown, MCIERR_UNSUPP_SAMPLESPERSEC));
        EXPECT_EQ(pAppState->usSamplesPerSec, c.usRate);
        EXPECT_EQ(pAppState->usChannels, c.usChannels);
    }
}

// A failing open is shown, and the time format and acquire requests still go out, naming device 0.
TEST(AudioSequence, OpenSendsItsThreeRequestsWhateverTheOpenGave)
{
    for (const ULONG ulOpenRc : {MCIERR_SUCCESS, MCIERR_NO_CONNECTION}) {
        SCOPED_TRACE(ulOpenRc);
        Reset([ulOpenRc](const Sent& sent, PVOID pParam) {
            if (sent.usMessage != MCI_OPEN) {
                return sent.usDeviceID == 0 ? MCIERR_INVALID_DEVICE_ID : MCIERR_SUCCESS;
            }
            auto* pOpen = static_cast<MCI_OPEN_PARMS*>(pParam);
            EXPECT_EQ(reinterpret_cast<ULONG_PTR>(pOpen->pszDeviceType), MCI_DEVTYPE_WAVEFORM_AUDIO | (1u << 16));
            EXPECT_EQ(pOpen->pszElementName, reinterpret_cast<PSZ>(Playlist));
            EXPECT_EQ(pOpen->pszAlias, nullptr);
            if (ulOpenRc == MCIERR_SUCCESS) {
                pOpen->usDeviceID = usID;
            }
            return ulOpenRc;
        });
        pAppState->usDeviceOrd = 1;
        OpenWaveDevice(hwndClient);
        const USHORT usNamed = ulOpenRc == MCIERR_SUCCESS ? usID : 0;
        EXPECT_EQ(g_aSent,
                  (std::vector<Sent>{{0, MCI_OPEN, 0x3802, hwndClient, 0},
                                     {usNamed, MCI_SET, 0x10002, 0, MCI_FORMAT_MILLISECONDS},
                                     {usNamed, MCI_ACQUIREDEVICE, 0x202, hwndClient, 0}}));
        EXPECT_EQ(pAppState->fDeviceOpen, ulOpenRc == MCIERR_SUCCESS ? TRUE : FALSE);
        EXPECT_EQ(ShownErrors().size(), ulOpenRc == MCIERR_SUCCESS ? 0u : 3u);
        // The list stands in its capture form with a full first buffer.
        EXPECT_EQ(Playlist[1].ulOpcode, DATA_OPERATION);
        EXPECT_EQ(Playlist[1].ulOperand2, cbCaptureBuffer);
        EXPECT_EQ(Playlist[7].ulOperand2, 3u);
    }
}

// Capabilities and connector counts, in their order; a refused query is shown and leaves a capability as it was
// but a count at 0; results are judged on their low 16 bits.
TEST(AudioSequence, CapabilitiesAndConnectorsInOrder)
{
    Reset([](const Sent& sent, PVOID pParam) -> ULONG {
        if (sent.usMessage == MCI_GETDEVCAPS) {
            static_cast<MCI_GETDEVCAPS_PARMS*>(pParam)->ulReturn = MCI_TRUE;
            return sent.ulDetail == MCI_GETDEVCAPS_CAN_PLAY ? MCIERR_DEVICE_NOT_READY : 0x00010000;
        }
        static_cast<MCI_CONNECTORINFO_PARMS*>(pParam)->ulReturn = 2;
        return sent.ulDetail % 100 == MCI_LINE_OUT_CONNECTOR ? MCIERR_DEVICE_NOT_READY : MCIERR_SUCCESS;
    });
    pAppState->mciOpenParms.usDeviceID = usID;
    pAppState->usLineOutConnectors = 5;
    pAppState->usBitsPerSample = 8;
    QueryDeviceCaps();
    EXPECT_EQ(g_aSent,
              (std::vector<Sent>{{usID, MCI_GETDEVCAPS, 0x202, 0, 11},
                                 {usID, MCI_GETDEVCAPS, 0x202, 0, 9},
                                 {usID, MCI_GETDEVCAPS, 0x202, 0, 5},
                                 {usID, MCI_GETDEVCAPS, 0x202, 0, 3},
                                 {0, MCI_CONNECTORINFO, 0x40802, 0, 908},
                                 {0, MCI_CONNECTORINFO, 0x40802, 0, 909},
                                 {0, MCI_CONNECTORINFO, 0x40802, 0, 910},
                                 {0, MCI_CONNECTORINFO, 0x40802, 0, 907}}));
    EXPECT_EQ(ShownErrors(), (std::vector<ULONG>{MCIERR_DEVICE_NOT_READY, MCIERR_DEVICE_NOT_READY}));
    EXPECT_EQ(pAppState->fHasAudio, TRUE);
    EXPECT_EQ(pAppState->fCanRecord, TRUE);
    EXPECT_EQ(pAppState->fCanPlay, FALSE);
    EXPECT_EQ(pAppState->usMicConnectors, 2);
    EXPECT_EQ(pAppState->usLineInConnectors, 2);
    EXPECT_EQ(pAppState->usLineOutConnectors, 0);
    EXPECT_EQ(pAppState->usSpeakerConnectors, 2);
    EXPECT_EQ(pAppState->ulScopeDivisor, 256u);
}

TEST(AudioSequence, EnablesTheChosenInputAndEveryOutput)
{
    struct Case {
        USHORT usMic, usLineIn, usSpeakers, usLineOut;
        BOOL fHasAudio;
        ULONG fMicrophone;
        std::vector<ULONG> aulEnabled;
    };
    const Case aCases[] = {
        {1, 1, 1, 1, TRUE, 1, {8, 7, 10}},
        {1, 1, 1, 0, TRUE, 0, {9, 7}},
        {0, 1, 0, 0, TRUE, 1, {}},
        {1, 1, 1, 0, FALSE, 0, {7}},
    };
    for (const Case& c : aCases) {
        Reset();
        pAppState->mciOpenParms.usDeviceID = usID;
        pAppState->usMicConnectors = c.usMic;
        pAppState->usLineInConnectors = c.usLineIn;
        pAppState->usSpeakerConnectors = c.usSpeakers;
        pAppState->usLineOutConnectors = c.usLineOut;
        pAppState->fHasAudio = c.fHasAudio;
        pWindowData->fMicrophone = c.fMicrophone;
        EnableConnectors();
        std::vector<Sent> aExpected;
        for (ULONG ulType : c.aulEnabled) {
            aExpected.push_back({usID, MCI_CONNECTOR, 0x902, 0, ulType});
        }
        EXPECT_EQ(g_aSent, aExpected);
    }
}

// Each operation's one request, with its flags and callback window, and whether its failure is shown.
TEST(AudioSequence, OperationsSendTheirRequestAndShowFailures)
{
    struct Case {
        const char* pszName;
        std::function<void()> fnCall;
        std::vector<Sent> aExpected;
        bool fShown;
    };
    const Case aCases[] = {
        {"StartCapture", StartCapture, {{usID, MCI_RECORD, MCI_NOTIFY, hwndClient, 0}}, true},
        {"StartPlayback", StartPlayback, {{usID, MCI_PLAY, MCI_NOTIFY, hwndClient, 0}}, true},
        {"StopAudio", StopAudio, {{usID, MCI_STOP, MCI_WAIT, 0, 0}}, true},
        {"RewindAudio", RewindAudio, {{usID, MCI_SEEK, MCI_TO_START, hwndClient, 0}}, false},
        {"SetVolume", [] { SetVolume(40); }, {{usID, MCI_SET, 0x81002, 0, 40}}, false},
        {"SelectInput microphone", [] { SelectInput(TRUE); }, {{usID, MCI_CONNECTOR, 0x902, 0, 8}}, true},
        {"SelectInput line in", [] { SelectInput(FALSE); }, {{usID, MCI_CONNECTOR, 0x902, 0, 9}}, true},
        {"QueryInputInUse", [] { QueryInputInUse(); }, {{usID, MCI_CONNECTOR, 0x8002, 0, 0}}, false},
        {"CloseWaveDevice",
         CloseWaveDevice,
         {{usID, MCI_RELEASEDEVICE, 0x102, hwndClient, 0}, {usID, MCI_CLOSE, MCI_WAIT, hwndClient, 0}},
         true},
    };
    for (const ULONG ulRc : {MCIERR_SUCCESS, MCIERR_DEVICE_LOST}) {
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            Reset([ulRc](const Sent&, PVOID) { return ulRc; });
            pAppState->mciOpenParms.usDeviceID = usID;
            pAppState->mciOpenParms.hwndCallback = hwndClient;
            pAppState->hwndClient = hwndClient;
            c.fnCall();
            EXPECT_EQ(g_aSent, c.aExpected);
            EXPECT_EQ(ulLastRc.load(), ulRc);
            const size_t cShown = ulRc != MCIERR_SUCCESS && c.fShown ? c.aExpected.size() : 0;
            EXPECT_EQ(ShownErrors(), std::vector<ULONG>(cShown, ulRc));
        }
    }
    // Closing forgets the device ID; an input choice is kept whatever the device said.
    EXPECT_EQ(pAppState->mciOpenParms.usDeviceID, 0);
    Reset([](const Sent&, PVOID) { return MCIERR_INVALID_CONNECTOR_TYPE; });
    SelectInput(TRUE);
    EXPECT_EQ(pWindowData->fMicrophone, 1u);
    // The input in use is the device's answer; a failed query tells nothing, whatever the block holds.
    for (const ULONG ulRc : {MCIERR_SUCCESS, MCIERR_DEVICE_LOST}) {
        Reset([ulRc](const Sent&, PVOID pParam) {
            static_cast<MCI_CONNECTOR_PARMS*>(pParam)->ulReturn = MCI_MICROPHONE_CONNECTOR;
            return ulRc;
        });
        EXPECT_EQ(QueryInputInUse(), ulRc == MCIERR_SUCCESS ? MCI_MICROPHONE_CONNECTOR : 0u) << ulRc;
    }
}

// A function switched to while the device is lost stops the lost run and has its start refused. Taking the
// device back starts what was refused (the device itself resumes only the run it lost); a stop since, or a
// failed take-back, starts nothing.
TEST(AudioSequence, AStartRefusedWhileLostRunsOnceTheDeviceIsBack)
{
    struct Case {
        const char* pszName;
        std::function<void()> fnWhileLost;
        std::vector<USHORT> ausAfterAcquire;  // the requests after MCI_ACQUIREDEVICE
    };
    const Case aCases[] = {
        {"capture refused",
         [] {
             StopAudio();
             StartCapture();
         },
         {MCI_RECORD}},
        {"playback refused",
         [] {
             StopAudio();
             StartPlayback();
         },
         {MCI_PLAY}},
        {"the later start counts",
         [] {
             StartPlayback();
             StartCapture();
         },
         {MCI_RECORD}},
        {"stopped since",
         [] {
             StartCapture();
             StopAudio();
         },
         {}},
        {"nothing refused", [] { StopAudio(); }, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Reset([](const Sent& sent, PVOID) {
            return sent.usMessage == MCI_RECORD || sent.usMessage == MCI_PLAY ? MCIERR_DEVICE_LOST : MCIERR_SUCCESS;
        });
        pAppState->mciOpenParms.usDeviceID = usID;
        pAppState->hwndClient = hwndClient;
        c.fnWhileLost();
        // Still gone at the first activation: nothing is started, and the refusal still stands.
        Reset([](const Sent& sent, PVOID) {
            return sent.usMessage == MCI_ACQUIREDEVICE ? MCIERR_CANNOT_LOAD_DRIVER : MCIERR_DEVICE_LOST;
        });
        AcquireDevice(hwndClient);
        EXPECT_EQ(g_aSent.size(), 1u);
        Reset();
        AcquireDevice(hwndClient);
        std::vector<USHORT> aus;
        for (size_t i = 1; i < g_aSent.size(); ++i) {
            aus.push_back(g_aSent[i].usMessage);
        }
        EXPECT_EQ(aus, c.ausAfterAcquire);
        // Once only.
        Reset();
        AcquireDevice(hwndClient);
        EXPECT_EQ(g_aSent.size(), 1u);
    }
}

// Taking the device back while the server stays away: every activation tries, the first failure is shown and
// the later ones are not, until a take-back works; the next loss's failure is shown again.
TEST(AudioSequence, AFailedTakeBackIsShownOncePerLoss)
{
    const auto fnGone = [](const Sent&, PVOID) { return ULONG{MCIERR_CONNECTION_LOST}; };
    struct Step {
        bool fServerBack;
        size_t cShownAfter;
    } aSteps[] = {{true, 0}, {false, 1}, {false, 1}, {false, 1}, {true, 1}, {false, 2}, {false, 2}};
    Reset(fnGone);
    pAppState->mciOpenParms.usDeviceID = usID;
    for (size_t i = 0; i < std::size(aSteps); ++i) {
        g_fnDevice = aSteps[i].fServerBack
            ? std::function<ULONG(const Sent&, PVOID)>([](const Sent&, PVOID) { return ULONG{MCIERR_SUCCESS}; })
            : fnGone;
        AcquireDevice(55);
        EXPECT_EQ(g_aSent.back(), (Sent{usID, MCI_ACQUIREDEVICE, MCI_NOTIFY | MCI_WAIT, 55, 0})) << "activation " << i;
        EXPECT_EQ(ShownErrors().size(), aSteps[i].cShownAfter) << "activation " << i;
        EXPECT_EQ(ulLastRc.load(), aSteps[i].fServerBack ? MCIERR_SUCCESS : MCIERR_CONNECTION_LOST);
    }
}

// The default device is found in two steps; the ordinal comes from the second; either failure is shown.
TEST(AudioSequence, FindsTheDefaultDeviceAndItsOrdinal)
{
    for (const ULONG ulFailingItem : {0u, MCI_SYSINFO_QUERY_DEFAULT, MCI_SYSINFO_QUERY_NAMES}) {
        SCOPED_TRACE(ulFailingItem);
        Reset([ulFailingItem](const Sent& sent, PVOID pParam) {
            auto* pInfo = static_cast<MCI_SYSINFO_PARMS*>(pParam);
            if (sent.ulDetail == MCI_SYSINFO_QUERY_DEFAULT) {
                auto* pDefault = static_cast<MCI_SYSINFO_DEFAULTDEVICE*>(pInfo->pSysInfoParm);
                EXPECT_EQ(pDefault->usDeviceType, MCI_DEVTYPE_WAVEFORM_AUDIO);
                std::strcpy(pDefault->szInstallName, "Dev01");
            } else {
                auto* pNames = static_cast<MCI_SYSINFO_QUERY_NAME*>(pInfo->pSysInfoParm);
                EXPECT_STREQ(pNames->szInstallName, "Dev01");
                pNames->usDeviceOrd = 4;
            }
            return sent.ulDetail == ulFailingItem ? MCIERR_NO_CONNECTION : MCIERR_SUCCESS;
        });
        const BOOL fFound = QueryDefaultWaveDevice();
        EXPECT_EQ(fFound, ulFailingItem == 0 ? TRUE : FALSE);
        EXPECT_EQ(pAppState->usDeviceOrd, ulFailingItem == 0 ? 4 : 0);
        EXPECT_EQ(g_aSent.size(), ulFailingItem == MCI_SYSINFO_QUERY_DEFAULT ? 1u : 2u);
        for (const Sent& sent : g_aSent) {
            EXPECT_EQ(sent.ulFlags, MCI_WAIT | MCI_SYSINFO_ITEM);
            EXPECT_EQ(sent.usDeviceID, 0);
        }
        EXPECT_EQ(ShownErrors().size(), ulFailingItem == 0 ? 0u : 1u);
    }
}

// The two forms of the list, and the one word that changes while the device runs.
TEST(AudioSequence, PlaylistFormsAndTheTraceEntry)
{
    Reset();
    pAppState->mciOpenParms.usDeviceID = usID;
    StartCapture();
    const auto* pbStore = reinterpret_cast<const BYTE*>(pSampleStore);
    const PlaylistInstruction aCapture[] = {
        {NOP_OPERATION, 0, 0, 0},        {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(pbStore + 3520), 1470, 0},
        {MESSAGE_OPERATION, 0, 2000, 0}, {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(pbStore + 12340), 8820, 0},
        {MESSAGE_OPERATION, 0, 2001, 0}, {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(pbStore + 21160), 8820, 0},
        {MESSAGE_OPERATION, 0, 2002, 0}, {BRANCH_OPERATION, 0, 3, 0},
        {MESSAGE_OPERATION, 0, 2020, 0}, {EXIT_OPERATION, 0, 0, 0},
    };
    EXPECT_EQ(std::memcmp(Playlist, aCapture, sizeof aCapture), 0);
    // A trace request while the capture form is in place leaves the first buffer's entry alone.
    ArmTraceMessage();
    DisarmTraceMessage();
    EXPECT_EQ(std::memcmp(Playlist, aCapture, sizeof aCapture), 0);

    struct Case {
        USHORT usFunction, usCurBuffer;
        ULONG_PTR ulOffset, cb;
    };
    for (const Case& c : {Case{usFunctionSine, 0, 29980, 8820}, Case{usFunctionSine, 1, 38800, 8820},
                          Case{usFunctionNoise, 0, 56440, 44100}}) {
        pAppState->usFunction = c.usFunction;
        pAppState->usCurBuffer = c.usCurBuffer;
        StartPlayback();
        const PlaylistInstruction aPlayback[] = {
            {MESSAGE_OPERATION, 0, 2010, 0},
            {MESSAGE_OPERATION, 0, 2011, 0},
            {DATA_OPERATION, reinterpret_cast<ULONG_PTR>(pbStore + c.ulOffset), c.cb, 0},
            {BRANCH_OPERATION, 0, 1, 0},
            {NOP_OPERATION, 0, 0, 0},
            {NOP_OPERATION, 0, 0, 0},
            {NOP_OPERATION, 0, 0, 0},
            {NOP_OPERATION, 0, 0, 0},
            {MESSAGE_OPERATION, 0, 2020, 0},
            {EXIT_OPERATION, 0, 0, 0},
        };
        EXPECT_EQ(std::memcmp(Playlist, aPlayback, sizeof aPlayback), 0) << c.ulOffset;
    }
    PlaylistInstruction aBefore[cPlaylistEntries];
    std::memcpy(aBefore, Playlist, sizeof aBefore);
    DisarmTraceMessage();
    aBefore[1].ulOpcode = NOP_OPERATION;
    EXPECT_EQ(std::memcmp(Playlist, aBefore, sizeof aBefore), 0);
    ArmTraceMessage();
    aBefore[1].ulOpcode = MESSAGE_OPERATION;
    EXPECT_EQ(std::memcmp(Playlist, aBefore, sizeof aBefore), 0);
}

// The byte count of capture buffer k is what the device wrote into operand 3 of the DATA entry 1 + 2k, and no
// other entry's.
TEST(AudioSequence, CaptureCountsAreTheirDataEntriesOperandThree)
{
    Reset();
    BuildCapturePlaylist(cbFirstCapture);
    for (int iEntry = 0; iEntry < cPlaylistEntries; ++iEntry) {
        Playlist[iEntry].ulOperand3 = 9000 + iEntry;  // as if the device had written every entry
    }
    for (USHORT k = 0; k < 3; ++k) {
        EXPECT_EQ(CaptureBytes(k), 9001u + 2 * k) << "buffer " << k;
    }
}
