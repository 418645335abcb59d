// The control panel's read-outs, entry field and sliders as the stored settings leave them at creation, and its
// layout, on the real window services (offscreen) with no sound server.
#include "core/AppState.h"
#include "core/Flags.h"
#include "core/WindowData.h"
#include "platform/win/win.h"
#include "tests/support/SharedBlocks.h"
#include "tests/support/msgbox.h"
#include "tests/ui/PanelControls.h"
#include "ui/panel/ControlPanel.h"
#include "ui/panel/PanelInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the panel sets on its sliders that no query gives back: each tick's scale text and length, by slider and
// increment, as sent (the test program is linked with WinSendDlgItemMsg wrapped).
std::map<std::pair<ULONG, USHORT>, std::string> g_mapScaleTexts;
// The key is the slider's id and the increment, so a second message for the same tick replaces the
// first. The length in pels is kept apart from the text, so that a tick with one but not the other
// shows up in the comparison.
std::map<std::pair<ULONG, USHORT>, LONG> g_mapTickSizes;

}  // namespace

extern "C" {
// With the linker's wrap option this name reaches the real function, while ordinary calls go to
// the __wrap_ twin below. The names carry the C++ mangled signature, and extern "C" keeps them
// from being mangled again. If the signature of WinSendDlgItemMsg changes, both names and the link
// option must change with it.
MRESULT __real__Z17WinSendDlgItemMsgjjjPvS_(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);

MRESULT __wrap__Z17WinSendDlgItemMsgjjjPvS_(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == SLM_SETSCALETEXT) {
        // The text is copied into a std::string at once, so the record doesn't depend on how long
        // the caller's buffer lives.
        g_mapScaleTexts[{idItem, SHORT1FROMMP(mp1)}] = static_cast<const char*>(PVOIDFROMMP(mp2));
    } else if (msg == SLM_SETTICKSIZE) {
        // One parameter carries both numbers: the increment in the low word of mp1 and the tick's
        // length in the high word.
        g_mapTickSizes[{idItem, SHORT1FROMMP(mp1)}] = SHORT2FROMMP(mp1);
    }
    // Every message is passed on unchanged, recorded or not, so the sliders behave as they would
    // without the wrapper.
    return __real__Z17WinSendDlgItemMsgjjjPvS_(hwndDlg, idItem, msg, mp1, mp2);
}
}

namespace {

using vtx::test::ArmPosition;
using vtx::test::ControlText;

// A test first changes whatever stored settings it needs, then calls Create, because the panel
// takes its initial values from them at creation. The shared blocks are a member, so they exist
// before SetUp writes to them and outlast the window destroyed in TearDown.
class PanelTest : public testing::Test {
protected:
    // The window class and the message queue serve the whole suite; each test makes only its own
    // window.
    static void SetUpTestSuite()
    {
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "VTXSECOND", ControlWindowProc, CS_SIZEREDRAW, 0);
    }
    void SetUp() override
    {
        pAppState->usBitsPerSample = 16;
        pAppState->usSamplesPerSec = 44100;
        // The stored numbers are slider positions, not units: frequency 5 reads 500 Hz (100 Hz a
        // step) and delay 100 reads 1000 ms (10 ms a step), while volume and sweep step read as
        // they stand.
        pWindowData->usVolume = 50;
        pWindowData->usFreqPos = 5;
        pWindowData->usSweepDelay = 100;
        pWindowData->usSweepStep = 100;
        std::strcpy(pWindowData->szManualFreq, "100");
    }
    void TearDown() override
    {
        WinDestroyWindow(hwndFrame_);
    }
    vtx::test::SharedBlocks blocks_;
    // Returns the client window, since the controls are looked up by id from it; the frame is kept
    // for TearDown and for sizing. Queued messages are handled before the return, so the checks
    // see a settled panel.
    HWND Create()
    {
        ULONG fl = flControlFrame;
        hwndFrame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "VTXSECOND", "", 0, NULLHANDLE, 1001,
                                        &pAppState->hwndCtlClient);
        vtx::test::PumpMessages(hab);
        return pAppState->hwndCtlClient;
    }
    HWND hwndFrame_ = NULLHANDLE;
};

TEST_F(PanelTest, DefaultSettingsShowTheirReadouts)
{
    HWND hwnd = Create();
    ASSERT_NE(hwnd, NULLHANDLE);
    EXPECT_EQ(ControlText(hwnd, idVolumeReadout), "50 %");
    EXPECT_EQ(ControlText(hwnd, idFrequencyReadout), "500 Hz");
    EXPECT_EQ(ControlText(hwnd, idDelayReadout), "1000 ms");
    EXPECT_EQ(ControlText(hwnd, idStepReadout), "100 Hz");
    EXPECT_EQ(ControlText(hwnd, idManualFreq), "100");
    EXPECT_EQ(ArmPosition(hwnd, idFrequencySlider), 5);
    EXPECT_EQ(ArmPosition(hwnd, idVolumeSlider), 50);
}

TEST_F(PanelTest, PositionsTheSlidersCannotTakeStillShowTheirValues)
{
    // The slider ends at 100, so the arm can't show 201. The read-out must therefore come from the
    // stored value: 201 * 100 = 20100 Hz.
    pWindowData->usFreqPos = 201;  // left by a sweep that reached the top
    pWindowData->usVolume = 0;
    pWindowData->usSweepDelay = 0;
    pWindowData->usSweepStep = 0;
    HWND hwnd = Create();
    EXPECT_EQ(ControlText(hwnd, idFrequencyReadout), "20100 Hz");
    EXPECT_EQ(ControlText(hwnd, idVolumeReadout), "0 %");
    EXPECT_EQ(ControlText(hwnd, idDelayReadout), "0 ms");
    EXPECT_EQ(ControlText(hwnd, idStepReadout), "0 Hz");
    EXPECT_EQ(pWindowData->usFreqPos, 201) << "the refused position stays stored";
}

TEST_F(PanelTest, EachSliderTakesItsTopPositionAndRefusesTheOneAbove)
{
    // All four start at 40, away from the top, so that reaching 100 proves a real move.
    pWindowData->usVolume = 40;
    pWindowData->usFreqPos = 40;
    pWindowData->usSweepDelay = 40;
    pWindowData->usSweepStep = 40;
    HWND hwnd = Create();
    struct Case {
        ULONG idSlider;
        ULONG idReadout;
        USHORT* pusStored;
        const char* pszTop;
    } cases[] = {
        {idVolumeSlider, idVolumeReadout, &pWindowData->usVolume, "100 %"},
        {idFrequencySlider, idFrequencyReadout, &pWindowData->usFreqPos, "10000 Hz"},
        {idDelaySlider, idDelayReadout, &pWindowData->usSweepDelay, "1000 ms"},
        {idStepSlider, idStepReadout, &pWindowData->usSweepStep, "100 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idSlider);
        ASSERT_EQ(ArmPosition(hwnd, c.idSlider), 40);
        // The order matters: 101 is asked for while the arm stands at 100, so a refusal leaves 100
        // in the arm, the stored value and the read-out alike.
        for (LONG lPosition : {100L, 101L}) {
            WinSendDlgItemMsg(hwnd, c.idSlider, SLM_SETSLIDERINFO,
                              MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(lPosition));
            vtx::test::PumpMessages(hab, 20);
            EXPECT_EQ(ArmPosition(hwnd, c.idSlider), 100) << "after asking for " << lPosition;
            EXPECT_EQ(*c.pusStored, 100) << "after asking for " << lPosition;
            EXPECT_EQ(ControlText(hwnd, c.idReadout), c.pszTop) << "after asking for " << lPosition;
        }
    }
}

// The accepted range is 2 to 20000 Hz. The stored position is the frequency divided by 100 and cut
// to a whole number, so 12345 gives 123 and 2 gives 0, yet the read-out keeps the exact typed
// frequency.
TEST_F(PanelTest, TypedFrequenciesOutsideTheRangeOnlyStoreTheText)
{
    HWND hwnd = Create();
    const HWND hwndEntry = WinWindowFromID(hwnd, idManualFreq);
    struct Case {
        const char* pszText;
        USHORT usFreqPos;
        const char* pszReadout;
    } cases[] = {
        {"1", 5, "500 Hz"}, {"abc", 5, "500 Hz"},       {"20001", 5, "500 Hz"},
        {"2", 0, "2 Hz"},   {"20000", 200, "20000 Hz"}, {"12345", 123, "12345 Hz"},
    };
    for (const auto& c : cases) {
        pWindowData->usFreqPos = 5;
        // Going through 500 first makes each case start from the same text, and its position is
        // also 5, so a refused entry is expected to leave 5 behind.
        WinSetWindowText(hwndEntry, "500");
        WinSetWindowText(hwndEntry, c.pszText);
        vtx::test::PumpMessages(hab, 20);
        char szStored[cbManualFreq];
        GetManualFreq(szStored);
        EXPECT_STREQ(szStored, c.pszText);
        EXPECT_EQ(pWindowData->usFreqPos, c.usFreqPos) << c.pszText;
        // Position 5 marks the refused entries, for which only the stored text and position are
        // compared.
        if (c.usFreqPos != 5) {
            EXPECT_EQ(ControlText(hwnd, idFrequencyReadout), c.pszReadout) << c.pszText;
        }
    }
}

// The panel as laid out for a person: every control at its place and size (pels of the client, from its bottom
// left), the scale texts and 5-pel ticks of each slider at the chosen increments and nowhere else, and the breadths
// of the shafts and the sizes of the arms.
TEST_F(PanelTest, ControlsScalesAndSlidersAreLaidOutAsDrawn)
{
    // Earlier tests in the same process may have filled the maps. They are emptied before Create
    // because the scales are sent during creation, and old entries could hide a missing one.
    g_mapScaleTexts.clear();
    g_mapTickSizes.clear();
    HWND hwnd = Create();
    ASSERT_NE(hwnd, NULLHANDLE);
    WinSetWindowPos(hwndFrame_, HWND_TOP, 0, 0, 230, 370, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    vtx::test::PumpMessages(hab);

    struct Place {
        ULONG id;
        LONG x, y, cx, cy;
    };
    const Place aPlaces[] = {
        {1063, 20, 335, 55, 12},  {1064, 135, 335, 65, 12}, {1009, 30, 185, 55, 140}, {1020, 135, 185, 65, 140},
        {1022, 30, 162, 40, 12},  {1021, 135, 162, 55, 12}, {1062, 20, 133, 95, 15},  {1029, 155, 133, 55, 15},
        {1032, 15, 87, 162, 32},  {1071, 160, 87, 50, 12},  {1035, 15, 53, 162, 32},  {1070, 160, 53, 50, 12},
        {1033, 20, 12, 50, 20},   {1034, 80, 12, 50, 20},
    };
    for (const Place& p : aPlaces) {
        SWP swp{};
        ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(hwnd, p.id), &swp)) << p.id;
        EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}), (std::vector<LONG>{p.x, p.y, p.cx, p.cy}))
            << "control " << p.id;
    }

    const std::map<std::pair<ULONG, USHORT>, std::string> mapTexts = {
        {{1032, 0}, "0"},    {{1032, 50}, "500"},  {{1032, 100}, "1000 ms"},                     // delay
        {{1035, 0}, "0"},    {{1035, 50}, "50"},   {{1035, 100}, "100 Hz"},                      // step
        {{1009, 0}, "0%"},   {{1009, 25}, "25%"},  {{1009, 50}, "50%"},    {{1009, 75}, "75%"},  // volume
        {{1009, 100}, "100%"},
        {{1020, 0}, "0 kHz"}, {{1020, 20}, "2 kHz"}, {{1020, 40}, "4 kHz"}, {{1020, 60}, "6 kHz"},  // frequency
        {{1020, 80}, "8 kHz"}, {{1020, 100}, "10 kHz"},
    };
    // Comparing whole maps fails on an extra tick as well as on a missing or different one.
    EXPECT_EQ(g_mapScaleTexts, mapTexts);
    std::map<std::pair<ULONG, USHORT>, LONG> mapTicks;
    for (const auto& [key, text] : mapTexts) {
        // The expected lengths reuse the keys of the texts, so each labelled increment must have a
        // 5-pel tick and no other increment may have one.
        mapTicks[key] = 5;
    }
    EXPECT_EQ(g_mapTickSizes, mapTicks);

    struct SliderLook {
        ULONG id;
        USHORT usShaftBreadth;
        USHORT usArmLength;
        USHORT usArmBreadth;
    };
    const SliderLook aLooks[] = {{1032, 8, 8, 12}, {1035, 8, 8, 12}, {1009, 10, 10, 15}, {1020, 10, 10, 15}};
    for (const SliderLook& l : aLooks) {
        // Each answer is two 16-bit words: length along the shaft (or the shaft's length), then breadth.
        const ULONG ulShaft = LONGFROMMP(
            MPARAM(WinSendDlgItemMsg(hwnd, l.id, SLM_QUERYSLIDERINFO, MPFROMSHORT(SMA_SHAFTDIMENSIONS), nullptr)));
        const ULONG ulArm = LONGFROMMP(
            MPARAM(WinSendDlgItemMsg(hwnd, l.id, SLM_QUERYSLIDERINFO, MPFROMSHORT(SMA_SLIDERARMDIMENSIONS), nullptr)));
        // An arm 8 long and 12 broad, for example, comes back as 0x000C0008. The shaft's length,
        // in the low word, is not compared.
        EXPECT_EQ(ulShaft >> 16, l.usShaftBreadth) << "shaft of " << l.id;
        EXPECT_EQ(ulArm & 0xFFFF, l.usArmLength) << "arm of " << l.id;
        EXPECT_EQ(ulArm >> 16, l.usArmBreadth) << "arm of " << l.id;
    }
}

}  // namespace
