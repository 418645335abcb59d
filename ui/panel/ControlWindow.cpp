// ControlWindowProc and the control panel's creation, layout and painting. Window thread only.
//
// The controls are created without a place; every WM_SIZE (each showing of the panel) lays them out again.
// Setting the sliders' arms at creation announces each position as a change, so the stored volume reaches
// the device here already.
#include "ui/panel/ControlPanel.h"

#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/WindowData.h"
#include "platform/gpi/gpi.h"
#include "platform/win/win.h"
#include "resources/ResourceIds.h"
#include "ui/panel/PanelInternal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Font names use the "points.face" form that PP_FONTNAMESIZE expects.
constexpr char szLabelFont[] = "8.Helv";
constexpr char szEntryFont[] = "11.System VIO";

// A control's place in the panel's own coordinates. The origin is the lower left corner and y
// grows upward, so x and y name the control's lower left corner.
struct Placement {
    ULONG id;
    LONG x, y, cx, cy;
};

// The order matters, because PanelSize stacks the controls in it. The delay slider covers x 15 to
// 177 and its read-out starts at 160, so they share 17 units; a read-out listed before its slider
// would end up beneath it.
constexpr Placement aPlacement[] = {
    {idVolumeTitle, 20, 335, 55, 12},   {idFrequencyTitle, 135, 335, 65, 12},
    {idVolumeSlider, 30, 185, 55, 140}, {idFrequencySlider, 135, 185, 65, 140},
    {idVolumeReadout, 30, 162, 40, 12}, {idFrequencyReadout, 135, 162, 55, 12},
    {idManualLabel, 20, 133, 95, 15},   {idManualFreq, 155, 133, 55, 15},
    {idDelaySlider, 15, 87, 162, 32},   {idDelayReadout, 160, 87, 50, 12},
    {idStepSlider, 15, 53, 162, 32},    {idStepReadout, 160, 53, 50, 12},
    {idStartButton, 20, 12, 50, 20},    {idStopButton, 80, 12, 50, 20},
};

// The group frames, all from x 10 to 215: titles, read-outs, sliders, manual frequency, sweep.
constexpr LONG ayGroupFrames[5][2] = {{330, 352}, {158, 178}, {181, 328}, {128, 153}, {8, 123}};

// The marks along one slider. Ticks are arm positions, not pixels, and only the first cTicks
// entries count; the rest of the array is zero and must not be read as further ticks at 0.
struct SliderScale {
    ULONG id;
    USHORT ausTicks[6];
    int cTicks;
};

constexpr SliderScale aScales[] = {
    {idDelaySlider, {0, 50, 100}, 3},
    {idStepSlider, {0, 50, 100}, 3},
    {idVolumeSlider, {0, 25, 50, 75, 100}, 5},
    {idFrequencySlider, {0, 20, 40, 60, 80, 100}, 6},
};

// The panel is both parent and owner, so each control's WM_CONTROL notifications arrive at
// ControlWindowProc. Size and place are zero until PanelSize runs.
HWND CreateControl(HWND hwnd, PCSZ pszClass, PCSZ pszText, ULONG flStyle, ULONG id, PVOID pCtlData = nullptr)
{
    return WinCreateWindow(hwnd, pszClass, pszText, flStyle, 0, 0, 0, 0, hwnd, HWND_TOP, id, pCtlData, nullptr);
}

// The control must exist already, since it is looked up by id. The length passed includes the
// terminating null.
void SetFont(HWND hwnd, ULONG id, PCSZ pszFont)
{
    WinSetPresParam(WinWindowFromID(hwnd, id), PP_FONTNAMESIZE, static_cast<ULONG>(std::strlen(pszFont) + 1),
                    const_cast<char*>(pszFont));
}

void SetColorIndex(HWND hwnd, ULONG id, ULONG idParam, LONG lColor)
{
    WinSetPresParam(WinWindowFromID(hwnd, id), idParam, sizeof lColor, &lColor);
}

// The scale text of tick k: delay "0", "500", "1000 ms"; step "0", "50", "100 Hz"; volume "0%" to "100%";
// frequency "0 kHz" to "10 kHz".
void FormatScaleText(ULONG id, USHORT k, char* psz, size_t cb)
{
    // The value is computed from the tick: 50 gives 500 for the delay, and 20 gives 20 * 100 /
    // 1000 = 2 kHz for the frequency. That division drops fractions, so frequency ticks must be
    // multiples of 10 to be labelled correctly. Delay and step show their unit only at 100, the
    // last tick.
    switch (id) {
    case idDelaySlider: std::snprintf(psz, cb, k < 100 ? "%d" : "%d ms", k * 10); break;
    case idStepSlider: std::snprintf(psz, cb, k < 100 ? "%d" : "%d Hz", k); break;
    case idVolumeSlider: std::snprintf(psz, cb, "%d%%", k); break;
    default: std::snprintf(psz, cb, "%d kHz", k * 100 / 1000); break;
    }
}

// The slider's change notice leads through PanelControl to the handler for that slider, which
// reads the arm back and stores it. Positions run from 0 to 100.
void SetArm(HWND hwnd, ULONG id, USHORT usPosition)
{
    WinSendDlgItemMsg(hwnd, id, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
                      MPFROMSHORT(usPosition));
}

void SetDimensions(HWND hwnd, ULONG id, USHORT usAttr, MPARAM mp2)
{
    WinSendDlgItemMsg(hwnd, id, SLM_SETSLIDERINFO, MPFROMSHORT(usAttr), mp2);
}

// ausBitmaps must hold cBitmaps ids, and cBitmaps may be at most five, the room the record has;
// there is no check here.
void CreateGraphicButton(HWND hwnd, ULONG id, const USHORT* ausBitmaps, USHORT cBitmaps)
{
    CreateControl(hwnd, WC_GRAPHICBUTTON, "", 0x80024000, id);
    // The record ends in as many bitmap ids as it counts: room for five behind its fixed part.
    alignas(GBTNCDATA) BYTE abData[sizeof(GBTNCDATA) + 4 * sizeof(USHORT)] = {};
    auto* pgbtn = reinterpret_cast<GBTNCDATA*>(abData);
    pgbtn->usReserved = 1;
    pgbtn->pszText = const_cast<PSZ>("");
    pgbtn->hmod = NULLHANDLE;
    pgbtn->cBitmaps = cBitmaps;
    // The ids are copied from the offset of aidBitmap, not from the end of the structure, because
    // the array begins inside it.
    std::memcpy(abData + offsetof(GBTNCDATA, aidBitmap), ausBitmaps, cBitmaps * sizeof(USHORT));
    WinSendDlgItemMsg(hwnd, id, GBM_SETGRAPHICDATA, MPFROMP(pgbtn), nullptr);
}

}  // namespace

// pszFormat must take exactly one int. The text is built in the shared szLabel, so this belongs to
// the window thread alone; text too long for it is cut off but still terminated.
void UpdateReadout(HWND hwndPanel, ULONG idReadout, PCSZ pszFormat, LONG lValue)
{
    std::snprintf(pAppState->szLabel, sizeof pAppState->szLabel, pszFormat, static_cast<int>(lValue));
    WNDPARAMS wp{};
    wp.fsStatus = WPM_TEXT;
    wp.cchText = static_cast<ULONG>(std::strlen(pAppState->szLabel));
    wp.pszText = pAppState->szLabel;
    WinSendDlgItemMsg(hwndPanel, idReadout, WM_SETWINDOWPARAMS, MPFROMP(&wp), nullptr);
}

// Order matters here: the read-outs are created before the slider arms are set, because the change
// handlers write to them. The stored settings must be loaded before this runs.
MRESULT PanelCreate(HWND hwnd)
{
    // The graphic button class has to be registered before CreateGraphicButton can use it.
    WinRegisterGraphicButton();

    const ULONG flReadout = SS_TEXT | DT_RIGHT | DT_VCENTER;
    char szFreq[cbManualFreq];
    CreateControl(hwnd, WC_STATIC, "", flReadout, idFrequencyReadout);
    UpdateReadout(hwnd, idFrequencyReadout, "%d Hz", pWindowData->usFreqPos * 100);
    CreateControl(hwnd, WC_STATIC, "", flReadout, idVolumeReadout);
    UpdateReadout(hwnd, idVolumeReadout, "%d %%", pWindowData->usVolume);
    CreateControl(hwnd, WC_STATIC, "", flReadout, idStepReadout);
    UpdateReadout(hwnd, idStepReadout, "%d Hz", pWindowData->usSweepStep);
    CreateControl(hwnd, WC_STATIC, "", flReadout, idDelayReadout);
    UpdateReadout(hwnd, idDelayReadout, "%d ms", pWindowData->usSweepDelay * 10);

    SLDCDATA sldc{};
    sldc.cbSize = sizeof sldc;
    // 101 increments give positions 0 to 100. One position is thus 1 % of volume, 100 Hz of
    // frequency, 10 ms of delay or 1 Hz of step, and the full frequency range ends at 10000 Hz.
    sldc.usScale1Increments = 101;
    // Zero leaves the spacing to the slider, which works it out from its size; that size is not
    // known until PanelSize.
    sldc.usScale1Spacing = 0;
    const ULONG flHorizontal = SLS_HORIZONTAL | SLS_BOTTOM | SLS_BUTTONSLEFT | SLS_RIBBONSTRIP;
    const ULONG flVertical = SLS_VERTICAL | SLS_LEFT | SLS_BUTTONSBOTTOM | SLS_RIBBONSTRIP;
    CreateControl(hwnd, WC_SLIDER, "", flHorizontal, idDelaySlider, &sldc);
    CreateControl(hwnd, WC_SLIDER, "", flHorizontal, idStepSlider, &sldc);
    CreateControl(hwnd, WC_SLIDER, "", flVertical, idVolumeSlider, &sldc);
    CreateControl(hwnd, WC_SLIDER, "", flVertical, idFrequencySlider, &sldc);

    const ULONG flTitle = SS_TEXT | DT_VCENTER;
    CreateControl(hwnd, WC_STATIC, "Volume", flTitle, idVolumeTitle);
    CreateControl(hwnd, WC_STATIC, "Frequency", flTitle, idFrequencyTitle);

    GetManualFreq(szFreq);
    CreateControl(hwnd, WC_ENTRYFIELD, szFreq,
                  WS_VISIBLE | WS_GROUP | WS_TABSTOP | ES_RIGHT | ES_AUTOSCROLL | ES_MARGIN, idManualFreq);
    // Five characters are enough for 10000 and fit, with the terminator, the six-byte buffer in
    // ManualFrequencyChanged.
    WinSendDlgItemMsg(hwnd, idManualFreq, EM_SETTEXTLIMIT, MPFROMSHORT(5), nullptr);
    SetFont(hwnd, idManualFreq, szEntryFont);
    SetColorIndex(hwnd, idManualFreq, PP_BACKGROUNDCOLORINDEX, CLR_PALEGRAY);
    SetColorIndex(hwnd, idManualFreq, PP_BORDERCOLORINDEX, CLR_BLACK);

    CreateControl(hwnd, WC_STATIC, "manual freq.:", flTitle, idManualLabel);

    for (ULONG id : {idDelaySlider, idStepSlider, idVolumeSlider, idVolumeTitle, idFrequencyTitle, idFrequencySlider,
                     idFrequencyReadout, idVolumeReadout, idManualLabel, idDelayReadout, idStepReadout}) {
        SetFont(hwnd, id, szLabelFont);
    }
    // The labels get the same pale gray that PanelPaint fills with, so they show no boxes of their
    // own.
    for (ULONG id : {idFrequencyReadout, idVolumeReadout, idVolumeTitle, idFrequencyTitle, idManualLabel,
                     idDelayReadout, idStepReadout}) {
        SetColorIndex(hwnd, id, PP_BACKGROUNDCOLORINDEX, CLR_PALEGRAY);
    }

    for (const SliderScale& scale : aScales) {
        for (int i = 0; i < scale.cTicks; ++i) {
            char szText[16];
            FormatScaleText(scale.id, scale.ausTicks[i], szText, sizeof szText);
            WinSendDlgItemMsg(hwnd, scale.id, SLM_SETSCALETEXT, MPFROMSHORT(scale.ausTicks[i]), MPFROMP(szText));
            WinSendDlgItemMsg(hwnd, scale.id, SLM_SETTICKSIZE, MPFROM2SHORT(scale.ausTicks[i], 5), nullptr);
        }
    }

    // These sends return only after the handlers have run. The volume handler passes its level on
    // to SetVolume, whereas the frequency handler restarts the tone only if the panel is showing
    // and no sweep owns it.
    SetArm(hwnd, idDelaySlider, pWindowData->usSweepDelay);
    SetArm(hwnd, idStepSlider, pWindowData->usSweepStep);
    SetArm(hwnd, idVolumeSlider, pWindowData->usVolume);
    SetArm(hwnd, idFrequencySlider, pWindowData->usFreqPos);

    SetDimensions(hwnd, idDelaySlider, SMA_SHAFTDIMENSIONS, MPFROMLONG(8));
    SetDimensions(hwnd, idStepSlider, SMA_SHAFTDIMENSIONS, MPFROMLONG(8));
    SetDimensions(hwnd, idVolumeSlider, SMA_SHAFTDIMENSIONS, MPFROMLONG(10));
    SetDimensions(hwnd, idFrequencySlider, SMA_SHAFTDIMENSIONS, MPFROMLONG(10));
    SetDimensions(hwnd, idDelaySlider, SMA_SLIDERARMDIMENSIONS, MPFROM2SHORT(8, 12));
    SetDimensions(hwnd, idStepSlider, SMA_SLIDERARMDIMENSIONS, MPFROM2SHORT(8, 12));
    SetDimensions(hwnd, idVolumeSlider, SMA_SLIDERARMDIMENSIONS, MPFROM2SHORT(10, 15));
    SetDimensions(hwnd, idFrequencySlider, SMA_SLIDERARMDIMENSIONS, MPFROM2SHORT(10, 15));

    // The Start button's animation frames must keep consecutive resource ids.
    static constexpr USHORT ausStart[] = {idStartBitmapFirst, idStartBitmapFirst + 1, idStartBitmapFirst + 2,
                                          idStartBitmapFirst + 3, idStartBitmapFirst + 4};
    static constexpr USHORT ausStop[] = {idStopBitmap};
    CreateGraphicButton(hwnd, idStartButton, ausStart, 5);
    CreateGraphicButton(hwnd, idStopButton, ausStop, 1);

    // Names a screen reader speaks for the panel and for the controls that no text beside them names; nothing
    // draws them.
    WinSetWindowText(hwnd, "Voltrix: Control Panel");
    WinSetWindowText(WinWindowFromID(hwnd, idDelaySlider), "Sweep delay");
    WinSetWindowText(WinWindowFromID(hwnd, idStepSlider), "Sweep step");
    WinSetWindowText(WinWindowFromID(hwnd, idStartButton), "Start");
    WinSetWindowText(WinWindowFromID(hwnd, idStopButton), "Stop");
    return nullptr;
}

MRESULT PanelSize(HWND hwnd)
{
    // Each control goes on top in placement order, so the sweep read-outs lie over the ends of their sliders.
    for (const Placement& place : aPlacement) {
        // SWP_SHOW is needed because the statics and sliders are created without WS_VISIBLE. The
        // places are fixed and do not scale with the panel.
        WinSetWindowPos(WinWindowFromID(hwnd, place.id), HWND_TOP, place.x, place.y, place.cx, place.cy,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER);
    }
    ArmTraceMessage();
    return nullptr;
}

MRESULT PanelPaint(HWND hwnd)
{
    RECTL rclUpdate;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rclUpdate);
    WinFillRect(hps, &rclUpdate, CLR_PALEGRAY);
    WinDrawBorder(hps, &rclUpdate, WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME) + 1,
                  WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME) + 1, CLR_DARKGRAY, CLR_WHITE, DB_RAISED);
    // Each pair is a frame's bottom and top. The title frame, 330 to 352, leaves 5 units around
    // the titles, which stand from 335 to 347.
    for (const auto& frame : ayGroupFrames) {
        RECTL rcl{10, frame[0], 215, frame[1]};
        WinDrawBorder(hps, &rcl, 2, 2, CLR_DARKGRAY, CLR_WHITE, DB_DEPRESSED);
    }
    WinEndPaint(hps);
    return nullptr;
}

// The keyboard's way through the panel: Tab and Shift+Tab go round its controls in their order on the screen, and
// Esc gives the keys back to the display. The controls pass on the keys they do not use to the panel.
MRESULT PanelChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const USHORT fs = SHORT1FROMMP(mp1);
    // Only presses of virtual keys without Ctrl or Alt pass, so a key's release does not move the
    // focus a second time. Shift is left out of the mask because it is tested below.
    if ((fs & (KC_VIRTUALKEY | KC_KEYUP | KC_CTRL | KC_ALT)) == KC_VIRTUALKEY) {
        switch (SHORT2FROMMP(mp2)) {
        case VK_TAB:
        case VK_BACKTAB: {
            // Shift+Tab counts as backward whether it arrives as VK_BACKTAB or as VK_TAB with
            // Shift held.
            const bool fBack = SHORT2FROMMP(mp2) == VK_BACKTAB || (fs & KC_SHIFT) != 0;
            const HWND hwndNext = WinEnumDlgItem(hwnd, WinQueryFocus(HWND_DESKTOP),
                                                 fBack ? EDI_PREVTABITEM : EDI_NEXTTABITEM);
            if (hwndNext != NULLHANDLE) {
                WinSetFocus(HWND_DESKTOP, hwndNext);
            }
            // Tab counts as used even when no next control was found.
            return MRFROMLONG(TRUE);
        }
        case VK_ESC: WinSetFocus(HWND_DESKTOP, pAppState->hwndFrame); return MRFROMLONG(TRUE);
        default: break;
        }
    }
    return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

BOOL PanelTakeKeys(BOOL fLast)
{
    const HWND hwndPanel = pAppState->hwndCtlClient;
    if (!WinIsWindowShowing(hwndPanel)) {
        return FALSE;
    }
    // Starting from the tab stops rather than fixed ids keeps this in step with the controls'
    // styles. The result is TRUE only if a control was found and took the focus.
    const HWND hwndControl = WinEnumDlgItem(hwndPanel, NULLHANDLE, fLast ? EDI_LASTTABITEM : EDI_FIRSTTABITEM);
    return hwndControl != NULLHANDLE && WinSetFocus(HWND_DESKTOP, hwndControl);
}

MRESULT ControlWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: return PanelCreate(hwnd);
    case WM_SIZE: return PanelSize(hwnd);
    case WM_PAINT: return PanelPaint(hwnd);
    case WM_ERASEBACKGROUND:
        WinFillRect(HPS(LONGFROMMP(mp1)), static_cast<PRECTL>(PVOIDFROMMP(mp2)), CLR_PALEGRAY);
        // FALSE tells the frame that the background is already painted; TRUE would have it erased
        // again in the system window colour.
        return MRFROMLONG(FALSE);
    case WM_CONTROL: return PanelControl(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
    case WM_COMMAND: return PanelCommand(hwnd, SHORT1FROMMP(mp1));
    case WM_CHAR: return PanelChar(hwnd, mp1, mp2);
    // The reply tells the sender whether the step was carried out: FALSE means the sweep had
    // already been stopped.
    case WM_SWEEPSTEP: return PanelSweepStep(hwnd, SHORT1FROMMP(mp1));
    case WM_SWEEPENDED: return PanelSweepEnded(hwnd);
    case WM_CLOSE:
    case WM_DESTROY:
        // Closing the panel ends the display as well, so WM_QUIT goes to both windows. The
        // messages are posted, so this handler returns before either is taken from its queue.
        WinPostMsg(pAppState->hwndClient, WM_QUIT, nullptr, nullptr);
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
