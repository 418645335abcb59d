// Window services: anchor blocks, message queues, windows, messages, controls, menus, dialogs, message boxes,
// pointers, focus and the last-error record. Implemented on Qt 6 Widgets; no Qt type appears here.
//
// Threads: each thread that calls WinInitialize has its own anchor block; a window belongs to the thread that
// created it, and its procedure runs only on that thread.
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
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

inline constexpr ULONG WM_QUIT = 0x002A;

// Window positions, in screen pels with the origin at the bottom left.
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);

// System values.
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_CXSIZEBORDER = 4;
inline constexpr LONG SV_CYSIZEBORDER = 5;
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// Message boxes: modal; the window thread keeps dispatching while one is open.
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
inline constexpr ERRORID MAKEERRORID(ULONG sev, ULONG code) { return (sev << 16) | code; }
inline constexpr ULONG ERRORIDERROR(ERRORID id) { return id & 0xFFFF; }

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
