// Base types shared by every platform group and by the program, and the records the program's shared blocks
// hold (a window position, a tracking record, a media device's open parameters), so that the blocks need no
// service's header.
//
// Handles are 32-bit ids from the layer's own tables, so records that hold them keep the sizes the program's
// stored formats rely on. Message parameters and results are pointer-sized, because they carry pointers.
// Touched by every thread; holds no state.
#pragma once

#include <cstddef>
#include <cstdint>

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using BYTE = std::uint8_t;
using BOOL = std::uint32_t;
using APIRET = ULONG;
using PSZ = char*;
using PCHAR = char*;
using PCSZ = const char*;
using PVOID = void*;
using PPVOID = void**;
using PULONG = ULONG*;
using ULONG_PTR = std::uintptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles: ids issued by the layer's own tables, 0 is never a valid handle.
using LHANDLE = ULONG;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HWND = LHANDLE;
using HPS = LHANDLE;
using HDC = LHANDLE;
using HBITMAP = LHANDLE;
using HRGN = LHANDLE;
using HEV = LHANDLE;
using HINI = LHANDLE;
using HMODULE = LHANDLE;
using HPOINTER = LHANDLE;
using TID = LHANDLE;
using ERRORID = ULONG;

inline constexpr LHANDLE NULLHANDLE = 0;

// Message parameters and results carry pointers as well as numbers.
using MPARAM = void*;
using MRESULT = void*;

inline MPARAM MPFROMLONG(ULONG_PTR l)
{
    return reinterpret_cast<MPARAM>(l);
}
inline MPARAM MPFROMP(const void* p)
{
    return const_cast<void*>(p);
}
inline MPARAM MPFROMHWND(HWND h)
{
    return MPFROMLONG(h);
}
inline MPARAM MPFROMSHORT(USHORT s)
{
    return MPFROMLONG(s);
}
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi)
{
    return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline ULONG LONGFROMMP(MPARAM mp)
{
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(mp));
}
inline void* PVOIDFROMMP(MPARAM mp)
{
    return mp;
}
inline HWND HWNDFROMMP(MPARAM mp)
{
    return LONGFROMMP(mp);
}
inline USHORT SHORT1FROMMP(MPARAM mp)
{
    return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF);
}
inline USHORT SHORT2FROMMP(MPARAM mp)
{
    return static_cast<USHORT>(LONGFROMMP(mp) >> 16);
}
inline MRESULT MRFROMLONG(ULONG_PTR l)
{
    return reinterpret_cast<MRESULT>(l);
}
inline MRESULT MRFROMP(const void* p)
{
    return const_cast<void*>(p);
}
inline ULONG LONGFROMMR(MRESULT mr)
{
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(mr));
}
inline USHORT SHORT1FROMMR(MRESULT mr)
{
    return static_cast<USHORT>(LONGFROMMR(mr) & 0xFFFF);
}

struct POINTL {
    LONG x;
    LONG y;
};
using PPOINTL = POINTL*;

struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
using PRECTL = RECTL*;

// Position record of a window: the field order is also the order of the stored settings.
struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
using PSWP = SWP*;
static_assert(sizeof(SWP) == 36);

// Tracking record for WinTrackRect.
struct TRACKINFO {
    LONG cxBorder;
    LONG cyBorder;
    LONG cxGrid;
    LONG cyGrid;
    LONG cxKeyboard;
    LONG cyKeyboard;
    RECTL rclTrack;
    RECTL rclBoundary;
    POINTL ptlMinTrackSize;
    POINTL ptlMaxTrackSize;
    ULONG fs;
};
using PTRACKINFO = TRACKINFO*;
static_assert(sizeof(TRACKINFO) == 76);

// Open parameters of a media device (mciSendCommand's MCI_OPEN, platform/mci). The name fields carry pointers
// (or a type and ordinal packed into the low and high 16 bits of pszDeviceType), so they are pointer-sized.
struct MCI_OPEN_PARMS {
    HWND hwndCallback;
    USHORT usDeviceID;
    USHORT usReserved0;
    PSZ pszDeviceType;
    PSZ pszElementName;
    PSZ pszAlias;
};

// Control-program return codes the layer gives.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INTERRUPT = 95;
inline constexpr APIRET ERROR_TOO_MANY_HANDLES = 105;
inline constexpr APIRET ERROR_INVALID_NAME = 123;
inline constexpr APIRET ERROR_INVALID_THREADID = 309;
inline constexpr APIRET ERROR_DUPLICATE_NAME = 285;
inline constexpr APIRET ERROR_ALREADY_POSTED = 299;
inline constexpr APIRET ERROR_ALREADY_RESET = 300;
inline constexpr APIRET ERROR_SEM_BUSY = 301;
inline constexpr APIRET ERROR_MR_MSG_TOO_LONG = 316;
inline constexpr APIRET ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr APIRET ERROR_MR_INV_MSGF_FORMAT = 318;
inline constexpr APIRET ERROR_TIMEOUT = 640;
