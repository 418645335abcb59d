// Graphics services: device contexts, presentation spaces, colours, lines and polylines, logical fonts, bitmaps
// and bit-block transfer. Implemented on QImage surfaces and QPainter; no Qt type appears here.
//
// Threads: any thread may draw through a presentation space of its own. Drawing on a window's device context
// goes into the window's surface under the surface's lock and reaches the screen without a call from the window
// thread. Coordinates are pels with the origin at the bottom left; rectangles include their left and bottom
// edges and exclude their right and top.
#pragma once

#include "platform/types.h"
#include "platform/win/win.h"

using FIXED = LONG;
inline constexpr FIXED MAKEFIXED(SHORT intpart, USHORT fractpart)
{
    return static_cast<FIXED>((static_cast<ULONG>(static_cast<USHORT>(intpart)) << 16) | fractpart);
}

struct SIZEL {
    LONG cx;
    LONG cy;
};
using PSIZEL = SIZEL*;

struct SIZEF {
    FIXED cx;
    FIXED cy;
};
using PSIZEF = SIZEF*;

// Device contexts.
inline constexpr LONG OD_MEMORY = 8;
using PDEVOPENDATA = PSZ*;
HDC WinOpenWindowDC(HWND hwnd);
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData, HDC hdcComp);
HDC DevCloseDC(HDC hdc);  // NULLHANDLE on success

// Presentation spaces.
inline constexpr ULONG PU_PELS = 0x0004;
inline constexpr ULONG GPIT_NORMAL = 0x0000;
inline constexpr ULONG GPIA_NOASSOC = 0x0000;
inline constexpr ULONG GPIA_ASSOC = 0x4000;
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
BOOL GpiAssociate(HPS hps, HDC hdc);
BOOL GpiDestroyPS(HPS hps);

// Colours are the CLR_ indexes of win.h.
BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);

// Lines: from the current position, which each call moves to its last point.
BOOL GpiMove(HPS hps, const POINTL* pptl);
LONG GpiLine(HPS hps, const POINTL* pptl);
LONG GpiPolyLine(HPS hps, LONG lCount, const POINTL* aptl);
inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;

// Clipping: a presentation space draws only inside its clip area, which starts as all of its surface.
// GpiIntersectClipRectangle narrows the area to the part inside prcl (right and top edges excluded, as fills);
// GpiSetClipRegion with no region (the layer keeps none) makes it the whole surface again.
inline constexpr LONG RGN_ERROR = 0;
inline constexpr LONG RGN_NULL = 1;
inline constexpr LONG RGN_RECT = 2;
LONG GpiIntersectClipRectangle(HPS hps, const RECTL* prcl);
LONG GpiSetClipRegion(HPS hps, HRGN hrgn, HRGN* phrgnOld);

// Logical fonts. "Helv" faces map to the host's sans-serif, "System VIO" to its monospace; "Bold" and
// "Italic" in the face name select those styles.
inline constexpr ULONG FATTR_FONTUSE_NOMIX = 0x0002;
inline constexpr ULONG FATTR_FONTUSE_OUTLINE = 0x0010;
inline constexpr ULONG FATTR_FONTUSE_TRANSFORMABLE = 0x0020;
inline constexpr ULONG FATTR_SEL_ITALIC = 0x0001;
inline constexpr ULONG FATTR_SEL_BOLD = 0x0020;
inline constexpr LONG LCID_DEFAULT = 0;
inline constexpr LONG FONT_MATCH = 2;
inline constexpr LONG FONT_DEFAULT = 1;

struct FATTRS {
    USHORT usRecordLength;
    USHORT fsSelection;
    LONG lMatch;
    CHAR szFacename[32];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lMaxBaselineExt;
    LONG lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
};
using PFATTRS = FATTRS*;
static_assert(sizeof(FATTRS) == 56);

struct STR8 {
    CHAR str[8];
};
// Gives FONT_MATCH (or FONT_DEFAULT when the face is unknown and the host's default is used), GPI_ERROR on error.
LONG GpiCreateLogFont(HPS hps, const STR8* pName, LONG lLcid, const FATTRS* pfat);
BOOL GpiSetCharSet(HPS hps, LONG llcid);
// The character box: width and height of an em in pels, as FIXED.
BOOL GpiSetCharBox(HPS hps, const SIZEF* psizfxBox);
BOOL GpiDeleteSetId(HPS hps, LONG lLcid);

// Bitmaps.
struct BITMAPINFOHEADER2 {
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
};
using PBITMAPINFOHEADER2 = BITMAPINFOHEADER2*;
static_assert(sizeof(BITMAPINFOHEADER2) == 64);
struct BITMAPINFO2;  // colour table and pixels: the program creates its bitmaps uninitialised
using PBITMAPINFO2 = BITMAPINFO2*;

inline constexpr ULONG CBM_INIT = 0x0004;
inline constexpr HBITMAP HBM_ERROR = 0xFFFFFFFFu;

// Fills alArray with lCount LONGs: pairs of planes and bits per pel, the device's preferred format first.
BOOL GpiQueryDeviceBitmapFormats(HPS hps, LONG lCount, LONG* alArray);
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* pbmpNew, ULONG flOptions, const BYTE* pbInitData,
                        const BITMAPINFO2* pbmiInfoTable);
// Selects hbm into a memory presentation space; gives the bitmap selected before, HBM_ERROR on error.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
// A bitmap of the executable's resources, stretched to cx by cy (0, 0: its natural size).
HBITMAP GpiLoadBitmap(HPS hps, HMODULE hmod, ULONG idBitmap, LONG lWidth, LONG lHeight);
BOOL GpiDeleteBitmap(HBITMAP hbm);

// Bit-block transfer. Three points: target bottom-left and top-right, source bottom-left. Four: target and
// source rectangles, the source stretched to fill the target.
inline constexpr LONG ROP_SRCCOPY = 0x00CC;
inline constexpr ULONG BBO_OR = 0;
inline constexpr ULONG BBO_AND = 1;
inline constexpr ULONG BBO_IGNORE = 2;
inline constexpr LONG GPI_HITS = 2;
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints, LONG lRop, ULONG flOptions);
