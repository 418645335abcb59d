// The control panel's read-outs, entry field and sliders as the stored settings leave them at creation, on
// the real window services (offscreen) with no sound server.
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
#include <string>

namespace {

using vtx::test::ArmPosition;
using vtx::test::ControlText;

class PanelTest : public testing::Test {
protected:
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
        WinSetWindowText(hwndEntry, "500");
        WinSetWindowText(hwndEntry, c.pszText);
        vtx::test::PumpMessages(hab, 20);
        char szStored[cbManualFreq];
        GetManualFreq(szStored);
        EXPECT_STREQ(szStored, c.pszText);
        EXPECT_EQ(pWindowData->usFreqPos, c.usFreqPos) << c.pszText;
        if (c.usFreqPos != 5) {
            EXPECT_EQ(ControlText(hwnd, idFrequencyReadout), c.pszReadout) << c.pszText;
        }
    }
}

}  // namespace
