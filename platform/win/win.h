// Window services: anchor blocks, message queues, classes, windows and frames, messages, painting, message
// boxes, presentation parameters, pointers, focus and the last-error record. Implemented on Qt 6 Widgets; no Qt
// type appears here.
//
// Threads: each thread that calls WinInitialize has its own anchor block; the first one to call it is the window
// thread, the only one that owns windows with a picture. Object windows (parent HWND_OBJECT) may belong to any
// thread with a queue. A window procedure runs only on its window's thread: WinSendMsg from another thread waits
// until that thread has run it. Coordinates are pels with the origin at the bottom left.
#pragma once

#include "platform/types.h"

inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};
using PQMSG = QMSG*;

// Anchor blocks and queues.
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
// Serves sends from other threads, then gives the oldest posted message, then WM_PAINT for an invalid window,
// else waits. FALSE once it gives WM_QUIT.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
// Like WinGetMsg without waiting: FALSE when nothing is there. PM_NOREMOVE leaves the message queued.
inline constexpr ULONG PM_REMOVE = 0x0001;
inline constexpr ULONG PM_NOREMOVE = 0x0000;
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Messages.
inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_SETWINDOWPARAMS = 0x000B;
inline constexpr ULONG WM_QUERYWINDOWPARAMS = 0x000C;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_SETFOCUS = 0x000F;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_INITMENU = 0x0031;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_QUERYBORDERSIZE = 0x0046;
inline constexpr ULONG WM_SETBORDERSIZE = 0x0047;
inline constexpr ULONG WM_ERASEBACKGROUND = 0x004F;
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
inline constexpr ULONG WM_BUTTON2DOWN = 0x0074;
inline constexpr ULONG WM_BUTTON2UP = 0x0075;
inline constexpr ULONG WM_CHAR = 0x007A;
inline constexpr ULONG WM_PRESPARAMCHANGED = 0x0078;
inline constexpr ULONG WM_CONTEXTMENU = 0x0404;
inline constexpr ULONG WM_BUTTON1MOTIONSTART = 0x0411;
inline constexpr ULONG WM_BUTTON1MOTIONEND = 0x0412;
inline constexpr ULONG WM_USER = 0x1000;

// WM_COMMAND sources (high word of mp2).
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
inline constexpr USHORT CMDSRC_OTHER = 0;

// Classes and window styles.
inline constexpr ULONG CS_MOVENOTIFY = 0x00000001;
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;
inline constexpr ULONG CS_CLIPCHILDREN = 0x20000000;

inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

// Frame creation flags.
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_BORDER = 0x00000200;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000;
inline constexpr ULONG FCF_NOMOVEWITHOWNER = 0x00002000;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;

// Frame styles (dialog templates).
inline constexpr ULONG FS_DLGBORDER = 0x00000004;
inline constexpr ULONG FS_NOBYTEALIGN = 0x00000200;

// Predefined classes.
inline constexpr PCSZ WC_FRAME = "#1";

// Frame control ids.
inline constexpr ULONG FID_CLIENT = 0x8008;

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams);
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG styleClient, HMODULE hmod, ULONG idResources, HWND* phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
BOOL WinIsWindow(HAB hab, HWND hwnd);

// WM_CREATE: mp1 the control data, mp2 a CREATESTRUCT.
struct CREATESTRUCT {
    PVOID pPresParams;
    PVOID pCtlData;
    ULONG id;
    HWND hwndInsertBehind;
    HWND hwndOwner;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    ULONG flStyle;
    PCSZ pszText;
    PCSZ pszClass;
    HWND hwndParent;
};
using PCREATESTRUCT = CREATESTRUCT*;

// System values.
inline constexpr LONG SV_CXSIZEBORDER = 4;
inline constexpr LONG SV_CYSIZEBORDER = 5;
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_CXPOINTER = 22;
inline constexpr LONG SV_CYPOINTER = 23;
inline constexpr LONG SV_CXDLGFRAME = 28;
inline constexpr LONG SV_CYDLGFRAME = 29;
// SV_CXSCREEN and SV_CYSCREEN are the desktop's: every screen together, from the bottom-left corner of the
// lowest, leftmost screen.
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
// The screens of the desktop in its pels from the bottom left, the primary screen first: up to crclMax of them
// into arcl; the number of screens.
LONG WinQueryDesktopScreens(HWND hwndDesktop, LONG crclMax, PRECTL arcl);
// Our own: TRUE where the program places and moves its top-level windows itself (X11, and the offscreen platform);
// FALSE where the display server alone places and moves them (a native Wayland session). There a top-level window
// keeps, for WinQueryWindowPos, the place the program last gave it, wherever the display server shows it; its
// sizing border and a WinTrackRect that a drag with button 1 started hand the pointer to the display server's own
// resize and move.
BOOL VtxQueryPlacesWindows();
// Our own: what a window shows only as a picture (the band display's bars), as readings that assistive technology
// reads when asked: each a name, a value within its range, and where it shows in the window. The readings replace
// the window's last ones (cReadings 0: none). No event is sent for a new value, only when their number changes:
// a renderer may hand its figures over on every pass. Any thread; FALSE when hwnd is no window.
struct VTXREADING {
    CHAR szName[32];
    LONG lValue;
    LONG lMinimum;
    LONG lMaximum;
    RECTL rcl;
};
BOOL VtxSetWindowReadings(HWND hwnd, ULONG cReadings, const VTXREADING* aReadings);

// Positions and sizes, in screen pels with the origin at the bottom left (a child's are its parent's).
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_DEACTIVATE = 0x0100;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
// TRUE while the window and its parents are visible, not minimised and not empty. Whether other windows cover it
// is not told: under XWayland the desktop's own windows are not in the X server's stacking order, and a compositing
// window manager may draw over or beside what that order says, so a covered window still counts as showing.
BOOL WinIsWindowShowing(HWND hwnd);
BOOL WinSetRect(HAB hab, PRECTL prcl, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop);

// Focus and activation.
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);
// The keyboard's way among a window's children: those that take the keyboard (no statics), shown and enabled, in
// their order on the screen, from the top down and from left to right along a row. The first, the last, or the
// one after or before hwnd, wrapping at the ends; from a window that is none of them, next is the first and
// previous the last. NULLHANDLE when the window has none.
inline constexpr ULONG EDI_FIRSTTABITEM = 0;
inline constexpr ULONG EDI_LASTTABITEM = 1;
inline constexpr ULONG EDI_NEXTTABITEM = 2;
inline constexpr ULONG EDI_PREVTABITEM = 3;
HWND WinEnumDlgItem(HWND hwndDlg, HWND hwnd, ULONG code);

// Window text.
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);

// WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS carry a WNDPARAMS.
inline constexpr ULONG WPM_TEXT = 0x0001;
inline constexpr ULONG WPM_CCHTEXT = 0x0008;
struct WNDPARAMS {
    ULONG fsStatus;
    ULONG cchText;
    PSZ pszText;
    ULONG cbPresParams;
    PVOID pPresParams;
    ULONG cbCtlData;
    PVOID pCtlData;
};
using PWNDPARAMS = WNDPARAMS*;

// The classic sixteen colours, and the two that stand for a presentation space's defaults.
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

// Painting. Rectangles include their left and bottom edges and exclude their right and top.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinUpdateWindow(HWND hwnd);
// hps NULLHANDLE: a presentation space of the window, released by WinEndPaint.
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);

inline constexpr ULONG DB_PATCOPY = 0x0000;
inline constexpr ULONG DB_INTERIOR = 0x0008;
inline constexpr ULONG DB_AREAATTRS = 0x0010;
inline constexpr ULONG DB_RAISED = 0x0400;
inline constexpr ULONG DB_DEPRESSED = 0x0800;
BOOL WinDrawBorder(HPS hps, const RECTL* prcl, LONG cx, LONG cy, LONG clrFore, LONG clrBack, ULONG flCmd);

inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_TOP = 0x0000;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_BOTTOM = 0x0800;
inline constexpr ULONG DT_MNEMONIC = 0x2000;
inline constexpr ULONG DT_WORDBREAK = 0x4000;
inline constexpr ULONG DT_ERASERECT = 0x8000;
// cchText -1: the text runs to its terminating zero. Gives the number of characters drawn.
LONG WinDrawText(HPS hps, LONG cchText, PCSZ lpchText, PRECTL prcl, LONG clrFore, LONG clrBack, ULONG flCmd);

inline constexpr ULONG DBM_NORMAL = 0x0000;
inline constexpr ULONG DBM_INVERT = 0x0001;
inline constexpr ULONG DBM_STRETCH = 0x0004;
inline constexpr ULONG DBM_IMAGEATTRS = 0x0008;
// pwrcSrc null: the whole bitmap. With DBM_STRETCH pwrcDst is a RECTL the bitmap fills; without, a POINTL.
BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, const RECTL* pwrcSrc, const void* pptlDst, LONG clrFore, LONG clrBack,
                   ULONG fl);

// Presentation parameters: values of a window's look that its owner may set.
inline constexpr ULONG PP_FOREGROUNDCOLOR = 1;
inline constexpr ULONG PP_FOREGROUNDCOLORINDEX = 2;
inline constexpr ULONG PP_BACKGROUNDCOLOR = 3;
inline constexpr ULONG PP_BACKGROUNDCOLORINDEX = 4;
inline constexpr ULONG PP_BORDERCOLOR = 13;
inline constexpr ULONG PP_BORDERCOLORINDEX = 14;
inline constexpr ULONG PP_FONTNAMESIZE = 15;
// RGB values are 3 bytes blue, green, red (a LONG 0x00RRGGBB in memory); colour indexes are LONG CLR_ values.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
BOOL WinRemovePresParam(HWND hwnd, ULONG id);
inline constexpr ULONG QPF_NOINHERIT = 0x0001;
inline constexpr ULONG QPF_ID1COLORINDEX = 0x0002;
inline constexpr ULONG QPF_ID2COLORINDEX = 0x0004;
// Gives the number of bytes copied (0 when neither id is set); *pidAttrFound says which id it was.
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pidAttrFound, ULONG cbBuf, PVOID pAttrValue, ULONG fs);

// Pointers.
inline constexpr LONG SPTR_ARROW = 1;
inline constexpr LONG SPTR_TEXT = 2;
inline constexpr LONG SPTR_WAIT = 3;
inline constexpr LONG SPTR_MOVE = 5;
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fLoad);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
HPOINTER WinQueryPointer(HWND hwndDesktop);
BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);

// Message boxes: modal; the window thread keeps dispatching while one is open. Callable from any thread: a
// worker's box is shown by the window thread while the worker waits for the answer.
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_OKCANCEL = 0x0001;
inline constexpr ULONG MB_INFORMATION = 0x0030;
inline constexpr ULONG MB_ERROR = 0x0040;
inline constexpr ULONG MB_MOVEABLE = 0x4000;
inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_CANCEL = 2;
inline constexpr ULONG MBID_ERROR = 0xFFFF;
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

// The last error of an anchor block. An ERRORID holds the severity in its high word and the code in its low.
inline constexpr ULONG SEVERITY_WARNING = 0x0004;
inline constexpr ULONG SEVERITY_ERROR = 0x0008;
inline constexpr ERRORID MAKEERRORID(ULONG sev, ULONG code)
{
    return (sev << 16) | code;
}
inline constexpr ULONG ERRORIDERROR(ERRORID id)
{
    return id & 0xFFFF;
}

// Error codes the window and graphics groups record.
inline constexpr ULONG PMERR_INVALID_HWND = 0x1001;
inline constexpr ULONG PMERR_INVALID_HMQ = 0x1002;
inline constexpr ULONG PMERR_PARAMETER_OUT_OF_RANGE = 0x1003;
inline constexpr ULONG PMERR_INVALID_PARAMETER = 0x1004;
inline constexpr ULONG PMERR_NOT_IN_A_PM_SESSION = 0x1005;
inline constexpr ULONG PMERR_INVALID_FLAG = 0x1006;
inline constexpr ULONG PMERR_INVALID_HAB = 0x1007;
inline constexpr ULONG PMERR_MSG_QUEUE_ALREADY_EXISTS = 0x1008;
inline constexpr ULONG PMERR_NO_MSG_QUEUE = 0x1009;
inline constexpr ULONG PMERR_WINDOW_NOT_LOCKED = 0x100A;
inline constexpr ULONG PMERR_INVALID_CLASS = 0x100B;
inline constexpr ULONG PMERR_WRONG_THREAD = 0x100C;
inline constexpr ULONG PMERR_RESOURCE_NOT_FOUND = 0x100D;
inline constexpr ULONG PMERR_QUEUE_FULL = 0x100E;
inline constexpr ULONG PMERR_INVALID_HPS = 0x2001;
inline constexpr ULONG PMERR_INVALID_HDC = 0x2002;
inline constexpr ULONG PMERR_INVALID_HBITMAP = 0x2003;
inline constexpr ULONG PMERR_INVALID_SETID = 0x2004;
inline constexpr ULONG PMERR_INSUFFICIENT_MEMORY = 0x2005;
inline constexpr ULONG PMERR_BITMAP_NOT_SELECTED = 0x2006;
inline constexpr ULONG PMERR_PS_BUSY = 0x2007;

// The information block of the last error: offaoffszMsg is the offset of an array of text offsets, each from
// the start of the block; offBinaryData the offset of the raw data, whose first word is the error's code.
struct ERRINFO {
    ULONG cbFixedErrInfo;
    ERRORID idError;
    ULONG cDetailLevel;
    ULONG offaoffszMsg;
    ULONG offBinaryData;
};
using PERRINFO = ERRINFO*;

// Gives the anchor block's last error and clears it (0 when there is none).
ERRORID WinGetLastError(HAB hab);
// Gives the information block of the anchor block's last error, or null when there is none.
PERRINFO WinGetErrorInfo(HAB hab);
BOOL WinFreeErrorInfo(PERRINFO perrinfo);

// Menus, accelerator tables, keyboard messages and tracking; controls and dialogs.
#include "platform/win/controls.h"
#include "platform/win/menus.h"
