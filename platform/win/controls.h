// Controls (static, button, entry field, slider, graphic button) and dialogs. Declarations only; no Qt type
// appears here. Controls are windows of the window thread: a message sent to one from another thread runs there
// while the sender waits. Every control tells its owner what happened through WM_CONTROL, sent:
//   SHORT1FROMMP(mp1)  the control's id
//   SHORT2FROMMP(mp1)  the notification code
//   mp2                what the code says (see each code)
#pragma once

#include "platform/types.h"

// ---------------------------------------------------------------------------------------------------------
// Static controls. The low byte of the style is the kind; a text's DT_ alignment flags ride in the style.
// Colours: PP_FOREGROUNDCOLOR(INDEX) for the text or frame, PP_BACKGROUNDCOLOR(INDEX) for the rest, both
// inherited from the parent when the control has none; a frame's own default foreground is CLR_DARKGRAY, a
// text's CLR_BLACK, and the default background is CLR_PALEGRAY. Font: PP_FONTNAMESIZE ("8.Helv").
inline constexpr PCSZ WC_STATIC = "#5";
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_FGNDFRAME = 0x0008;  // a one-pel frame round the window, inside filled with the background

// ---------------------------------------------------------------------------------------------------------
// Push buttons. A click, Space while it has the focus, or its mnemonic ("~" before the letter in its text)
// posts WM_COMMAND to the owner: mp1 the button's id, mp2 MPFROM2SHORT(CMDSRC_PUSHBUTTON, fPointer).
inline constexpr PCSZ WC_BUTTON = "#3";
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_DEFAULT = 0x0400;  // Enter in its dialog presses it

// ---------------------------------------------------------------------------------------------------------
// Entry fields: one line of text, the window text. EN_CHANGE (mp2 the field's window) whenever the text
// changes: typed, deleted, or set with WinSetWindowText / WM_SETWINDOWPARAMS.
inline constexpr PCSZ WC_ENTRYFIELD = "#6";
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_RIGHT = 0x0002;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;  // the text scrolls to keep the cursor in view
inline constexpr ULONG ES_MARGIN = 0x0008;  // a border (PP_BORDERCOLOR(INDEX), default CLR_BLACK) and a margin
// mp1: the most characters the field holds (initially 32); a longer text is cut to it. TRUE.
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
inline constexpr USHORT EN_CHANGE = 4;

// ---------------------------------------------------------------------------------------------------------
// Sliders: an arm on a shaft over a scale of increments numbered from the home end (the bottom of a vertical
// slider, the left of a horizontal one). The scale's ticks and texts lie beside the shaft, away from the side
// SLS_LEFT / SLS_BOTTOM puts the shaft on; SLS_BUTTONSBOTTOM / SLS_BUTTONSLEFT add two step buttons at the home
// end; SLS_RIBBONSTRIP fills the shaft from home to the arm.
inline constexpr PCSZ WC_SLIDER = "#38";
inline constexpr ULONG SLS_HORIZONTAL = 0x0000;
inline constexpr ULONG SLS_VERTICAL = 0x0001;
inline constexpr ULONG SLS_BOTTOM = 0x0002;  // horizontal: the shaft at the bottom of the window
inline constexpr ULONG SLS_LEFT = 0x0002;  // vertical: the shaft at the left of the window
inline constexpr ULONG SLS_BUTTONSBOTTOM = 0x0010;
inline constexpr ULONG SLS_BUTTONSLEFT = 0x0010;
inline constexpr ULONG SLS_RIBBONSTRIP = 0x0100;

// Control data of WinCreateWindow. Spacing 0: the increments spread over the shaft the window leaves.
struct SLDCDATA {
    ULONG cbSize;
    USHORT usScale1Increments;
    USHORT usScale1Spacing;
    USHORT usScale2Increments;  // not used
    USHORT usScale2Spacing;  // not used
};
using PSLDCDATA = SLDCDATA*;
static_assert(sizeof(SLDCDATA) == 12);

// Attributes of SLM_SETSLIDERINFO / SLM_QUERYSLIDERINFO (low word of mp1) and how a position is counted
// (high word of mp1).
inline constexpr USHORT SMA_SHAFTDIMENSIONS = 0;  // value: MPFROM2SHORT(length, breadth); set: the breadth in mp2
inline constexpr USHORT SMA_SHAFTPOSITION = 1;  // value: MPFROM2SHORT(x, y) of the shaft in the window
inline constexpr USHORT SMA_SLIDERARMDIMENSIONS = 2;  // value: MPFROM2SHORT(length, breadth)
inline constexpr USHORT SMA_SLIDERARMPOSITION = 3;
inline constexpr USHORT SMA_RANGEVALUE = 0;  // position in pels from home: MPFROM2SHORT(pels, range pels)
inline constexpr USHORT SMA_INCREMENTVALUE = 1;  // position as an increment number
inline constexpr USHORT SMA_SETALLTICKS = 0xFFFF;

// mp1 MPFROM2SHORT(attribute, SMA_INCREMENTVALUE | SMA_RANGEVALUE), mp2 the value. An arm position outside the
// scale is refused (FALSE, nothing moves, nothing sent); a new one moves the arm and sends SLN_CHANGE.
inline constexpr ULONG SLM_QUERYSLIDERINFO = 0x036C;
inline constexpr ULONG SLM_SETSCALETEXT = 0x0370;  // mp1 increment, mp2 the text (copied)
inline constexpr ULONG SLM_SETSLIDERINFO = 0x0371;
inline constexpr ULONG SLM_SETTICKSIZE = 0x0372;  // mp1 MPFROM2SHORT(increment or SMA_SETALLTICKS, length)
// mp2 of both: the arm's increment. SLN_CHANGE: the arm came to rest at a new place. SLN_SLIDERTRACK: the
// user drags it and it passes a new increment.
inline constexpr USHORT SLN_CHANGE = 1;
inline constexpr USHORT SLN_SLIDERTRACK = 2;

// ---------------------------------------------------------------------------------------------------------
// Graphic buttons: a button that shows one of its bitmaps and, while animated, shows them in turn. A click sends
// GBN_BUTTONUP (mp2 0) to the owner.
inline constexpr PCSZ WC_GRAPHICBUTTON = "#GraphicButton";
inline constexpr ULONG GBS_ANIMATION = 0x4000;
inline constexpr ULONG GBM_SETGRAPHICDATA = 1322;  // mp1 a GBTNCDATA; TRUE when every bitmap was found
// mp1 TRUE starts the animation, FALSE stops it; mp2 TRUE keeps the bitmap shown, FALSE goes back to the first.
inline constexpr ULONG GBM_ANIMATE = 1323;
inline constexpr USHORT GBN_BUTTONUP = 1316;

// Laid out without gaps. The bitmaps are resources of the executable (hmod NULLHANDLE); an id that names a
// bitmap array gives the member drawn for the screen's size.
#pragma pack(push, 2)
struct GBTNCDATA {
    USHORT usReserved;
    PSZ pszText;
    HMODULE hmod;
    USHORT cBitmaps;
    USHORT aidBitmap[1];  // cBitmaps of them
};
#pragma pack(pop)
using PGBTNCDATA = GBTNCDATA*;

// Makes WC_GRAPHICBUTTON available; TRUE.
BOOL WinRegisterGraphicButton();

// ---------------------------------------------------------------------------------------------------------
// Dialogs.
//
// A template is static data registered as a resource (ResourceType::Dialog) by id. Positions and sizes are in
// dialog units, counted from the bottom left: a quarter of the default font's average character width across,
// an eighth of its height up. The dialog's size is the area inside its title bar and border; items are placed
// in it and created in template order, later items over earlier ones.
//
//   static const DLGPRESPARAM aYellow[] = {{PP_BACKGROUNDCOLOR, 0xFFFF00, nullptr}};
//   static const DLGITEM aItems[] = {
//       {WC_BUTTON, 1101, BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 100, 5, 50, 15, "~OK",
//        nullptr, 1, aYellow},
//   };
//   static const DLGTEMPLATE dlg = {"About", FCF_TITLEBAR | FCF_SYSMENU, WS_VISIBLE | FS_DLGBORDER,
//                                   20, 20, 250, 100, 1, aYellow, 1, aItems};
//   static vtx::win::ResourceRegistrar reg(vtx::win::ResourceType::Dialog, 1100, &dlg, sizeof dlg);

// One presentation parameter: a string one (PP_FONTNAMESIZE) when psz is set, given with its terminating zero;
// else the 4 bytes of lValue (a 0x00RRGGBB colour or a CLR_ index).
struct DLGPRESPARAM {
    ULONG id;
    LONG lValue;
    PCSZ psz;
};

struct DLGITEM {
    PCSZ pszClass;
    ULONG id;
    ULONG flStyle;
    SHORT x, y, cx, cy;
    PCSZ pszText;
    const void* pCtlData;
    ULONG cPresParams;
    const DLGPRESPARAM* aPresParams;
};

struct DLGTEMPLATE {
    PCSZ pszTitle;
    ULONG flCreateFlags;  // FCF_TITLEBAR, FCF_SYSMENU
    ULONG flStyle;  // WS_VISIBLE, FS_DLGBORDER, ...
    SHORT x, y, cx, cy;
    ULONG cPresParams;
    const DLGPRESPARAM* aPresParams;
    ULONG cItems;
    const DLGITEM* aItems;
};

inline constexpr ULONG DID_OK = 1;
inline constexpr ULONG DID_CANCEL = 2;
inline constexpr ULONG DID_ERROR = 0xFFFF;

// Builds dialog idDlg of the executable (hmod NULLHANDLE), sends WM_INITDLG (mp1 the item that would get the
// focus, mp2 pCreateParams; FALSE lets the dialog give the focus to its first WS_TABSTOP item), shows it and runs a
// loop of WinGetMsg and WinDispatchMsg until WinDismissDlg; then destroys it and gives WinDismissDlg's result.
// The owner's window takes no input meanwhile. DID_ERROR when the dialog cannot be built. Window thread.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
// Ends the dialog's loop with ulResult and hides it. Any thread.
BOOL WinDismissDlg(HWND hwndDlg, ULONG ulResult);
// What a dialog procedure passes on: Esc and WM_CLOSE (the title bar's Close) post WM_COMMAND DID_CANCEL
// (mp2 MPFROM2SHORT(CMDSRC_OTHER, FALSE)); Enter presses the BS_DEFAULT button; Tab and Backtab move the focus
// between WS_TABSTOP items; a letter presses the button whose mnemonic it is. It never dismisses the
// dialog: a procedure that ignores DID_CANCEL keeps it open.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// WinSendMsg to the item idItem of the dialog (or any parent window); 0 when there is no such item.
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
