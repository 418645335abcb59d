// What the device is asked, in order and with its parameters, when the program starts, at each function switch
// (F5, the oscilloscope, after either generator; F6, the sine, and F7, the noise, from the other functions; a switch
// to the function already running asks nothing) and when the display window is activated after the device was lost. The display window's commands and the start-up
// on the real window services (offscreen), with a device that records every request and takes it.
#include "app/Startup.h"
#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/Flags.h"
#include "core/WindowData.h"
#include "dsp/Generators.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "tests/support/SharedBlocks.h"
#include "tests/support/msgbox.h"
#include "ui/display/DisplayInternal.h"
#include "ui/panel/ControlPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One request as the device saw it. ulDetail is what the block carries that matters: the item, connector type,
// time format, sample rate or volume level. For MCI_RECORD and MCI_PLAY, strForm is the playlist they start.
struct Sent {
    USHORT usDeviceID;
    USHORT usMessage;
    ULONG ulFlags;
    HWND hwndCallback;
    ULONG ulDetail;
    std::string strForm;
};

bool operator==(const Sent& a, const Sent& b)
{
    return a.usDeviceID == b.usDeviceID && a.usMessage == b.usMessage && a.ulFlags == b.ulFlags &&
        a.hwndCallback == b.hwndCallback && a.ulDetail == b.ulDetail && a.strForm == b.strForm;
}

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << "{id " << s.usDeviceID << ", msg " << s.usMessage << ", flags 0x" << std::hex << s.ulFlags << std::dec
              << ", hwnd " << s.hwndCallback << ", " << s.ulDetail << ", \"" << s.strForm << "\"}";
}

constexpr USHORT usID = 3;

std::vector<Sent> g_aSent;

// The playlist as the device finds it when asked to run it.
std::string Form()
{
    const auto& p = Playlist;
    const auto address = [](const void* pv) { return static_cast<ULONG_PTR>(reinterpret_cast<uintptr_t>(pv)); };
    if (p[1].ulOpcode == DATA_OPERATION) {
        std::string s = "capture";
        for (int k = 0; k < 3; ++k) {
            const bool fBuffer = p[1 + 2 * k].ulOpcode == DATA_OPERATION &&
                p[1 + 2 * k].ulOperand1 == address(pSampleStore->asCapture[k]) && p[2 + 2 * k].ulOperand2 == 2000u + k;
            s += " " + (fBuffer ? std::to_string(p[1 + 2 * k].ulOperand2) : std::string("?"));
        }
        return s + (p[7].ulOpcode == BRANCH_OPERATION && p[7].ulOperand2 == 3 ? " loop 3" : " ?");
    }
    std::string s = p[1].ulOpcode == MESSAGE_OPERATION ? "armed " : "disarmed ";
    if (p[2].ulOperand1 == address(pSampleStore->asNoise)) {
        return s + "noise " + std::to_string(p[2].ulOperand2);
    }
    for (int k = 0; k < 3; ++k) {
        if (p[2].ulOperand1 == address(pSampleStore->asSine[k])) {
            // The tone that buffer holds: its second sample is sin(2 pi f / 44100) at full scale.
            const double dSecond = pSampleStore->asSine[k][1] / 32767.0;
            const long lHz = std::lround(std::asin(dSecond) * 44100 / 6.2831853072);
            return s + "sine " + std::to_string(k) + " " + std::to_string(lHz) + " Hz";
        }
    }
    return s + "?";
}

ULONG Detail(USHORT usMessage, ULONG ulFlags, PVOID pParam)
{
    switch (usMessage) {
    case MCI_SYSINFO: return static_cast<MCI_SYSINFO_PARMS*>(pParam)->ulItem;
    case MCI_GETDEVCAPS: return static_cast<MCI_GETDEVCAPS_PARMS*>(pParam)->ulItem;
    case MCI_CONNECTOR: return static_cast<MCI_CONNECTOR_PARMS*>(pParam)->ulConnectorType;
    case MCI_CONNECTORINFO: return static_cast<MCI_CONNECTORINFO_PARMS*>(pParam)->ulConnectorType;
    case MCI_SET:
        if ((ulFlags & 0x01000000) != 0) {
            return static_cast<MCI_WAVE_SET_PARMS*>(pParam)->ulSamplesPerSec;
        }
        if ((ulFlags & 0x80000) != 0) {
            return static_cast<MCI_SET_PARMS*>(pParam)->ulLevel;
        }
        return static_cast<MCI_SET_PARMS*>(pParam)->ulTimeFormat;
    default: return 0;
    }
}

// The device of a machine with a microphone, a line input and speakers, a master volume of 70, that can play and
// record; it takes every request.
ULONG Answer(USHORT usMessage, PVOID pParam)
{
    switch (usMessage) {
    case MCI_SYSINFO: {
        auto* pInfo = static_cast<MCI_SYSINFO_PARMS*>(pParam);
        if (pInfo->ulItem == MCI_SYSINFO_QUERY_DEFAULT) {
            std::strcpy(static_cast<MCI_SYSINFO_DEFAULTDEVICE*>(pInfo->pSysInfoParm)->szInstallName, "Wave01");
        } else {
            static_cast<MCI_SYSINFO_QUERY_NAME*>(pInfo->pSysInfoParm)->usDeviceOrd = 1;
        }
        break;
    }
    case MCI_OPEN: static_cast<MCI_OPEN_PARMS*>(pParam)->usDeviceID = usID; break;
    case MCI_GETDEVCAPS: static_cast<MCI_GETDEVCAPS_PARMS*>(pParam)->ulReturn = MCI_TRUE; break;
    case MCI_CONNECTORINFO: {
        auto* pInfo = static_cast<MCI_CONNECTORINFO_PARMS*>(pParam);
        pInfo->ulReturn = pInfo->ulConnectorType == MCI_LINE_OUT_CONNECTOR ? 0 : 1;
        break;
    }
    case MCI_MASTERAUDIO: static_cast<MCI_MASTERAUDIO_PARMS*>(pParam)->ulReturn = 70; break;
    default: break;
    }
    return MCIERR_SUCCESS;
}

}  // namespace

ULONG mciSendCommand(USHORT usDeviceID, USHORT usMessage, ULONG ulFlags, PVOID pParam, USHORT /*usUserParm*/)
{
    const HWND hwnd = pParam != nullptr ? static_cast<MCI_GENERIC_PARMS*>(pParam)->hwndCallback : NULLHANDLE;
    const bool fStart = usMessage == MCI_RECORD || usMessage == MCI_PLAY;
    g_aSent.push_back(Sent{usDeviceID, usMessage, ulFlags, hwnd, pParam != nullptr ? Detail(usMessage, ulFlags, pParam) : 0,
                           fStart ? Form() : ""});
    return Answer(usMessage, pParam);
}

namespace {

// The display window: its commands, and its client handle stored at creation, as the program's does.
MRESULT DisplayProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: pAppState->hwndClient = hwnd; return nullptr;
    case WM_COMMAND: return DisplayCommand(hwnd, SHORT1FROMMP(mp1));
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

class FunctionSwitch : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
    }
    void SetUp() override
    {
        pAppState->usChannels = 2;
        pAppState->usBitsPerSample = 16;
        pAppState->usSamplesPerSec = 44100;
        pAppState->fRunning = 1;
        pAppState->usFftOrder = 12;
        pWindowData->usVolume = 50;
        pWindowData->usFreqPos = 5;
        pWindowData->usSweepDelay = 100;
        pWindowData->usSweepStep = 100;
        std::strcpy(pWindowData->szManualFreq, "100");
    }
    void TearDown() override
    {
        WinDestroyWindow(pAppState->hwndCtlFrame);
        WinDestroyWindow(pAppState->hwndFrame);
        vtx::test::PumpMessages(hab, 0);
    }

    vtx::test::SharedBlocks blocks_;
};

// Start-up with the device above, line in chosen: find the default device and open it with the playlist, learn
// its capabilities and connectors, enable the line input and the speakers, settle the format at 44100 Hz, set the
// master volume, and start the capture; then the control panel's creation sets the stored volume.
TEST_F(FunctionSwitch, StartUpAsksTheDeviceInItsOrder)
{
    ASSERT_TRUE(StartApplication(DisplayProc));
    const HWND c = pAppState->hwndClient;
    ASSERT_NE(c, NULLHANDLE);
    const std::vector<Sent> aExpected = {
        {0, MCI_SYSINFO, 0x1002, 0, 0x1000, ""},
        {0, MCI_SYSINFO, 0x1002, 0, 0x400, ""},
        {0, MCI_OPEN, 0x3802, c, 0, ""},
        {usID, MCI_SET, 0x10002, 0, 1, ""},
        {usID, MCI_ACQUIREDEVICE, 0x202, c, 0, ""},
        {usID, MCI_GETDEVCAPS, 0x202, 0, 11, ""},
        {usID, MCI_GETDEVCAPS, 0x202, 0, 9, ""},
        {usID, MCI_GETDEVCAPS, 0x202, 0, 5, ""},
        {usID, MCI_GETDEVCAPS, 0x202, 0, 3, ""},
        {0, MCI_CONNECTORINFO, 0x40802, 0, 8, ""},
        {0, MCI_CONNECTORINFO, 0x40802, 0, 9, ""},
        {0, MCI_CONNECTORINFO, 0x40802, 0, 10, ""},
        {0, MCI_CONNECTORINFO, 0x40802, 0, 7, ""},
        {usID, MCI_CONNECTOR, 0x902, 0, 9, ""},
        {usID, MCI_CONNECTOR, 0x902, 0, 7, ""},
        {usID, MCI_MASTERAUDIO, 0x9002, 0, 0, ""},
        {usID, MCI_SET, 0x99000002, 0, 44100, ""},
        {usID, MCI_SET, 0x81002, 0, 70, ""},
        {usID, MCI_RECORD, 0x1, c, 0, "capture 1470 8820 8820 loop 3"},
        {usID, MCI_SET, 0x81002, 0, 50, ""},
    };
    EXPECT_EQ(g_aSent, aExpected);
    EXPECT_EQ(pAppState->usFunction, usFunctionScope);
}

// Each switch from each other function, at a volume the generators lower by 10 and at one they lower to 0: the
// oscilloscope stops the device, sets the stored volume and records; the sine stops, sets the generators' volume
// and plays sine buffer 0 at the slider's frequency with the trace armed; the noise stops, sets the generators'
// volume, rewinds and plays the noise with the trace armed. A switch to the running function asks nothing.
TEST_F(FunctionSwitch, EachSwitchAsksTheDeviceInItsOrder)
{
    WinRegisterClass(hab, "VTXSECOND", ControlWindowProc, CS_SIZEREDRAW, 0);
    WinRegisterClass(hab, "VTXPROBE", DisplayProc, 0, 0);
    ULONG flFrame = FCF_SIZEBORDER;
    HWND hwndClient = NULLHANDLE;
    pAppState->hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrame, "VTXPROBE", "", 0, NULLHANDLE, 1000,
                                              &hwndClient);
    WinSetWindowPos(pAppState->hwndFrame, HWND_TOP, 100, 300, 516, 388, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    const HWND c = pAppState->hwndClient;
    ASSERT_EQ(c, hwndClient);
    ULONG fl = flControlFrame;
    pAppState->hwndCtlFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "VTXSECOND", "", 0, NULLHANDLE, idPanelResources,
                                                 &pAppState->hwndCtlClient);
    ASSERT_NE(pAppState->hwndCtlFrame, NULLHANDLE);
    vtx::test::PumpMessages(hab);
    pAppState->fDeviceOpen = TRUE;
    pAppState->fCanPlay = TRUE;
    pAppState->fCanRecord = TRUE;
    pAppState->mciOpenParms.usDeviceID = usID;
    pAppState->mciOpenParms.hwndCallback = c;

    struct Case {
        USHORT usFrom;
        USHORT usCommand;
        USHORT usVolume;
        std::vector<Sent> aExpected;
        USHORT usTo;
    };
    const std::vector<Case> aCases = {
        {usFunctionSine, idOscilloscope, 50,
         {{usID, MCI_STOP, 0x2, 0, 0, ""}, {usID, MCI_SET, 0x81002, 0, 50, ""},
          {usID, MCI_RECORD, 0x1, c, 0, "capture 1470 8820 8820 loop 3"}},
         usFunctionScope},
        {usFunctionNoise, idOscilloscope, 7,
         {{usID, MCI_STOP, 0x2, 0, 0, ""}, {usID, MCI_SET, 0x81002, 0, 7, ""},
          {usID, MCI_RECORD, 0x1, c, 0, "capture 1470 8820 8820 loop 3"}},
         usFunctionScope},
        {usFunctionScope, idSineGenerator, 50,
         {{usID, MCI_STOP, 0x2, 0, 0, ""}, {usID, MCI_SET, 0x81002, 0, 40, ""},
          {usID, MCI_PLAY, 0x1, c, 0, "armed sine 0 500 Hz"}},
         usFunctionSine},
        {usFunctionNoise, idSineGenerator, 10,
         {{usID, MCI_STOP, 0x2, 0, 0, ""}, {usID, MCI_SET, 0x81002, 0, 0, ""},
          {usID, MCI_PLAY, 0x1, c, 0, "armed sine 0 500 Hz"}},
         usFunctionSine},
        {usFunctionScope, idWhiteNoise, 11,
         {{usID, MCI_STOP, 0x2, 0, 0, ""}, {usID, MCI_SET, 0x81002, 0, 1, ""}, {usID, MCI_SEEK, 0x100, c, 0, ""},
          {usID, MCI_PLAY, 0x1, c, 0, "armed noise 44100"}},
         usFunctionNoise},
        {usFunctionSine, idWhiteNoise, 50,
         {{usID, MCI_STOP, 0x2, 0, 0, ""}, {usID, MCI_SET, 0x81002, 0, 40, ""}, {usID, MCI_SEEK, 0x100, c, 0, ""},
          {usID, MCI_PLAY, 0x1, c, 0, "armed noise 44100"}},
         usFunctionNoise},
        {usFunctionScope, idOscilloscope, 50, {}, usFunctionScope},
        {usFunctionSine, idSineGenerator, 50, {}, usFunctionSine},
        {usFunctionNoise, idWhiteNoise, 50, {}, usFunctionNoise},
    };
    for (const Case& k : aCases) {
        SCOPED_TRACE(testing::Message() << "command " << k.usCommand << " from function " << k.usFrom << " at volume "
                                        << k.usVolume);
        pAppState->usFunction = k.usFrom;
        pAppState->usCurBuffer = 1;  // what a sweep or a typed tone may have left
        GenerateSine(1200);  // into buffer 1
        std::fill(std::begin(pSampleStore->asSine[0]), std::end(pSampleStore->asSine[0]), SHORT{0});
        BuildCapturePlaylist(8820);
        pWindowData->usVolume = k.usVolume;
        // The panel shows in the sine generator alone.
        WinSetWindowPos(pAppState->hwndCtlFrame, HWND_TOP, 0, 0, 230, 370,
                        k.usFrom == usFunctionSine ? SWP_SIZE | SWP_MOVE | SWP_SHOW : SWP_HIDE);
        vtx::test::PumpMessages(hab, 0);
        g_aSent.clear();

        WinSendMsg(c, WM_COMMAND, MPFROMSHORT(k.usCommand), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        vtx::test::PumpMessages(hab, 0);

        EXPECT_EQ(g_aSent, k.aExpected);
        EXPECT_EQ(pAppState->usFunction, k.usTo);
        EXPECT_EQ(WinIsWindowVisible(pAppState->hwndCtlFrame), k.usTo == usFunctionSine ? TRUE : FALSE)
            << "the panel shows in the sine generator alone";
    }
}

// Activating the display window takes a lost device back, with a notification to the window; a deactivation, or an
// activation while the device is ours, asks nothing.
TEST_F(FunctionSwitch, ActivationTakesALostDeviceBack)
{
    constexpr HWND hwnd = 4711;
    pAppState->fDeviceOpen = TRUE;
    pAppState->mciOpenParms.usDeviceID = usID;
    struct Case {
        BOOL fActivated;
        BOOL fLost;
        std::vector<Sent> aExpected;
    };
    const Case aCases[] = {
        {TRUE, TRUE, {{usID, MCI_ACQUIREDEVICE, 0x3, hwnd, 0, ""}}},
        {FALSE, TRUE, {}},
        {TRUE, FALSE, {}},
        {FALSE, FALSE, {}},
    };
    for (const Case& k : aCases) {
        SCOPED_TRACE(testing::Message() << "activated " << k.fActivated << ", lost " << k.fLost);
        pAppState->fDeviceLost = k.fLost;
        g_aSent.clear();
        DisplayActivate(hwnd, MPFROMLONG(k.fActivated));
        EXPECT_EQ(g_aSent, k.aExpected);
    }
}

}  // namespace
