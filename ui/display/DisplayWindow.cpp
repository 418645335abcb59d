// DisplayWindowProc with the display window's creation, geometry, painting, dragging, moving, sizing, focus, keys
// and closing. Window thread only; the renderer threads draw the grid, trace and bars into the same client.
//
// A full repaint (borders, labels, band panel) is costly, so it runs only when fRepaintFrame asks for it; an
// ordinary WM_PAINT only refreshes the background and blackens the scope area for the renderers.
#include "ui/display/DisplayWindow.h"

#include "audio/Audio.h"
#include "core/AppState.h"
#include "core/Flags.h"
#include "core/Report.h"
#include "core/WindowData.h"
#include "platform/dos/dos.h"
#include "platform/gpi/gpi.h"
#include "platform/mci/mci.h"
#include "platform/win/win.h"
#include "render/Renderers.h"
#include "resources/ResourceIds.h"
#include "ui/display/DisplayInternal.h"
#include "ui/panel/ControlPanel.h"

#include <cstring>

namespace {

constexpr const char* apszBandLabels[9] = {"63", "125", "250", "500", "1.0", "2.0", "4.0", "8.0", "16.0"};
constexpr LONG lcidLabels = 1;
constexpr LONG cxLabelBitmap = 445;
constexpr LONG cyLabelBitmap = 245;

BOOL EqualizerShown()
{
    return LoadShared(pWindowData->fEqualizer) != 0;
}

void CreateDrawingObjects(HWND hwnd)
{
    SIZEL sizlPage{0, 0};
    hdcWindow = WinOpenWindowDC(hwnd);
    hpsWindow = GpiCreatePS(hab, hdcWindow, &sizlPage, PU_PELS | GPIA_ASSOC);

    // Logical address none, driver "DISPLAY", the rest none.
    PSZ apszOpenData[5] = {nullptr, const_cast<PSZ>("DISPLAY"), nullptr, nullptr, nullptr};
    hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 5, apszOpenData, NULLHANDLE);
    hpsMemory = GpiCreatePS(hab, hdcMemory, &sizlPage, PU_PELS | GPIA_ASSOC);

    LONG alFormats[2] = {0, 0};
    GpiQueryDeviceBitmapFormats(hpsMemory, 2, alFormats);
    BITMAPINFOHEADER2 bmih{};
    bmih.cbFix = sizeof bmih;
    bmih.cx = cxLabelBitmap;
    bmih.cy = cyLabelBitmap;
    bmih.cPlanes = static_cast<USHORT>(alFormats[0]);
    bmih.cBitCount = static_cast<USHORT>(alFormats[1]);
    pAppState->hbmBandLabels = GpiCreateBitmap(hpsMemory, &bmih, 0, nullptr, nullptr);
    GpiSetBitmap(hpsMemory, pAppState->hbmBandLabels);

    pAppState->hbmBar = GpiLoadBitmap(hpsWindow, NULLHANDLE, idBarBitmap, 40, 20);
    pAppState->hbmBarHigh = GpiLoadBitmap(hpsWindow, NULLHANDLE, idBarHighBitmap, 40, 20);
}

void StartRenderer(PFNTHREAD pfn, TID* ptid)
{
    ulLastRc = DosCreateThread(ptid, pfn, 0, 0, 4096);
    if (ulLastRc != NO_ERROR) {
        ReportError(ulLastRc, 20, TRUE, TRUE);
    }
}

MRESULT OnCreate(HWND hwnd)
{
    // The renderers start below and draw into this client: its handle must be in place before they run,
    // not only once the frame's creation has returned.
    pAppState->hwndClient = hwnd;
    NameDisplayWindow(hwnd, LoadShared(pAppState->usFunction), 0);
    CreateDrawingObjects(hwnd);
    pAppState->hwndMenu = WinLoadMenu(HWND_OBJECT, NULLHANDLE, idDisplayResources);
    ULONG ulPaleGray = CLR_PALEGRAY;
    WinSetPresParam(hwnd, PP_BACKGROUNDCOLORINDEX, sizeof ulPaleGray, &ulPaleGray);
    StartRenderer(ScopeThread, &pAppState->tidScope);
    StartRenderer(SpectrumThread, &pAppState->tidSpectrum);
    return nullptr;
}

BOOL GeneratorRunning()
{
    const USHORT usFunction = LoadShared(pAppState->usFunction);
    return usFunction == usFunctionSine || usFunction == usFunctionNoise;
}

MRESULT OnSize(MPARAM mp2)
{
    StoreShared(pAppState->cxClient, LONG(SHORT1FROMMP(mp2)));
    StoreShared(pAppState->cyClient, LONG(SHORT2FROMMP(mp2)));
    WinQueryWindowPos(pAppState->hwndFrame, &pWindowData->swp);
    if (LoadShared(pAppState->usFunction) == usFunctionSine) {
        PlaceControlPanel();
    }
    if (GeneratorRunning()) {
        ArmTraceMessage();
    }
    return nullptr;
}

MRESULT OnMove()
{
    WinQueryWindowPos(pAppState->hwndFrame, &pWindowData->swp);
    if (LoadShared(pAppState->usFunction) == usFunctionSine) {
        PlaceControlPanel();
    }
    return nullptr;
}

MRESULT OnSetFocus(MPARAM mp2)
{
    if (SHORT1FROMMP(mp2) == 0) {
        return nullptr;
    }
    WinQueryWindowPos(pAppState->hwndFrame, &pWindowData->swp);
    if (GeneratorRunning()) {
        // The control panel comes forward with the display window; the keyboard stays with the display.
        WinSetActiveWindow(HWND_DESKTOP, pAppState->hwndCtlFrame);
        WinSetFocus(HWND_DESKTOP, pAppState->hwndFrame);
    }
    return nullptr;
}

// Tab and Shift+Tab take the keyboard into the control panel while it shows, to its first or its last control.
MRESULT OnChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    const USHORT fs = SHORT1FROMMP(mp1);
    const USHORT usvk = SHORT2FROMMP(mp2);
    if ((fs & (KC_VIRTUALKEY | KC_KEYUP | KC_CTRL | KC_ALT)) == KC_VIRTUALKEY &&
        (usvk == VK_TAB || usvk == VK_BACKTAB) && PanelTakeKeys(usvk == VK_BACKTAB || (fs & KC_SHIFT) != 0)) {
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

void DrawBorder(LONG xLeft, LONG yBottom, LONG xRight, LONG yTop, ULONG flStyle)
{
    RECTL rcl{xLeft, yBottom, xRight, yTop};
    WinDrawBorder(hpsWindow, &rcl, 3, 3, CLR_DARKGRAY, CLR_WHITE, flStyle);
}

// Borders, labels and the band panel: drawn only when a full repaint was asked for.
void PaintFrame(LONG cx, LONG cy, BOOL fEqualizer)
{
    FATTRS fat{};
    fat.usRecordLength = sizeof fat;
    std::strcpy(fat.szFacename, "Helv Bold");
    fat.fsFontUse = FATTR_FONTUSE_OUTLINE | FATTR_FONTUSE_TRANSFORMABLE;
    GpiCreateLogFont(hpsMemory, nullptr, lcidLabels, &fat);
    GpiSetCharSet(hpsMemory, lcidLabels);
    SIZEF sizfxBox{MAKEFIXED(20, 0), MAKEFIXED(16, 0)};
    GpiSetCharBox(hpsMemory, &sizfxBox);

    RECTL rclStrip{0, 0, cxLabelBitmap, 25};
    WinFillRect(hpsMemory, &rclStrip, CLR_BLACK);
    for (LONG i = 0; i < 9; ++i) {
        std::strcpy(pAppState->szLabel, apszBandLabels[i]);
        RECTL rclCell{45 * i, 0, 45 * i + 40, 20};
        WinDrawText(hpsMemory, static_cast<LONG>(std::strlen(pAppState->szLabel)), pAppState->szLabel, &rclCell,
                    CLR_CYAN, CLR_BLACK, DT_CENTER | DT_VCENTER | DT_ERASERECT);
    }

    const LONG cxScope = fEqualizer ? cx - 160 : cx;
    DrawBorder(0, 0, cxScope, cy, DB_RAISED);
    DrawBorder(5, 5, cxScope - 5, cy - 5, DB_DEPRESSED);
    if (fEqualizer) {
        DrawBorder(cx - 160, 0, cx, cy, DB_RAISED);
        DrawBorder(cx - 155, 5, cx - 5, cy - 5, DB_DEPRESSED);
    }

    GpiSetCharSet(hpsMemory, LCID_DEFAULT);
    GpiDeleteSetId(hpsMemory, lcidLabels);

    if (fEqualizer) {
        const POINTL aptl[4] = {{cx - 150, 10}, {cx - 10, cy - 10}, {0, 0}, {405, 245}};
        GpiBitBlt(hpsWindow, hpsMemory, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
    }
}

MRESULT OnPaint(HWND hwnd)
{
    RECTL rclUpdate;
    RECTL rclScratch;
    WinBeginPaint(pAppState->hwndClient, hpsWindow, &rclUpdate);
    WinBeginPaint(hwnd, hpsMemory, &rclScratch);

    const LONG cx = LoadShared(pAppState->cxClient);
    const LONG cy = LoadShared(pAppState->cyClient);
    const BOOL fEqualizer = EqualizerShown();
    WinFillRect(hpsWindow, &rclUpdate, CLR_PALEGRAY);
    RECTL rclScope{8, 8, fEqualizer ? cx - 168 : cx - 8, cy - 8};
    WinFillRect(hpsWindow, &rclScope, CLR_BLACK);

    if (LoadShared(pAppState->fRepaintFrame)) {
        StoreShared(pAppState->fRepaintFrame, BOOL(0));
        PaintFrame(cx, cy, fEqualizer);
        // The scope renderer asks for this repaint for as long as it saw the flag set, so its request can arrive
        // after this paint began. The frame just drawn makes that request redundant; left standing, it would bring
        // an ordinary WM_PAINT that fills the whole client pale and wipes the borders and labels.
        WinValidateRect(pAppState->hwndClient, nullptr, FALSE);
    }

    WinEndPaint(hpsMemory);
    WinEndPaint(hpsWindow);
    if (GeneratorRunning()) {
        ArmTraceMessage();  // the fill above wiped the generator's trace
    }
    return nullptr;
}

MRESULT OnDragStart()
{
    TRACKINFO& ti = pAppState->tiMove;
    ti.cxBorder = pAppState->cxSizeBorder;
    ti.cyBorder = pAppState->cySizeBorder;
    ti.cxGrid = ti.cyGrid = 1;
    ti.cxKeyboard = ti.cyKeyboard = 8;
    ti.ptlMinTrackSize = POINTL{10, 10};
    ti.ptlMaxTrackSize = POINTL{1000, 1000};
    ti.fs = TF_MOVE;
    WinQueryWindowPos(pAppState->hwndFrame, &pWindowData->swp);
    const SWP& swp = pWindowData->swp;
    ti.rclTrack = RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
    WinSetRect(hab, &ti.rclBoundary, 0, 0, pAppState->cxScreen, pAppState->cyScreen);
    WinTrackRect(HWND_DESKTOP, NULLHANDLE, &ti);
    return nullptr;
}

MRESULT OnDragEnd()
{
    const RECTL& rcl = pAppState->tiMove.rclTrack;
    WinSetWindowPos(pAppState->hwndFrame, HWND_TOP, rcl.xLeft, rcl.yBottom, rcl.xRight - rcl.xLeft,
                    rcl.yTop - rcl.yBottom, SWP_MOVE);
    StoreShared(pAppState->fRepaintFrame, BOOL(1));
    return nullptr;
}

}  // namespace

void PlaceControlPanel()
{
    const SWP& swp = pWindowData->swp;
    WinSetWindowPos(pAppState->hwndCtlFrame, HWND_TOP, swp.x + swp.cx + 5, swp.y, 230, 370, flSwpShow);
    WinSetFocus(HWND_DESKTOP, pAppState->hwndFrame);
}

MRESULT DisplayWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd);
    case WM_SIZE: return OnSize(mp2);
    case WM_MOVE: return OnMove();
    case WM_SETFOCUS: return OnSetFocus(mp2);
    case WM_CHAR: return OnChar(hwnd, mp1, mp2);
    case WM_ERASEBACKGROUND:
        WinFillRect(HPS(LONGFROMMP(mp1)), static_cast<PRECTL>(PVOIDFROMMP(mp2)), CLR_PALEGRAY);
        StoreShared(pAppState->fRepaintFrame, BOOL(1));
        return MRFROMLONG(FALSE);
    case WM_PAINT: return OnPaint(hwnd);
    case WM_BUTTON1MOTIONSTART: return OnDragStart();
    case WM_BUTTON1MOTIONEND: return OnDragEnd();
    case WM_CLOSE:
    case WM_DESTROY: WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr); return nullptr;
    case WM_CONTEXTMENU: return DisplayContextMenu(hwnd);
    case WM_INITMENU: return DisplayInitMenu(hwnd, mp2);
    case WM_COMMAND: return DisplayCommand(hwnd, SHORT1FROMMP(mp1));
    case WM_ACTIVATE: return DisplayActivate(hwnd, mp1);
    case MM_MCINOTIFY: return DisplayMciNotify(mp1, mp2);
    case MM_MCIPASSDEVICE: return DisplayPassDevice(mp2);
    case MM_MCIPLAYLISTMESSAGE: return DisplayPlaylistMessage(LONGFROMMP(mp2));
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
