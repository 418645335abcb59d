// Keyboard messages, accelerator tables, menus and rectangle tracking. Declarations only; no Qt type appears
// here. Keys and menus belong to the window thread; menu windows answer their messages on the thread that
// loaded them.
#pragma once

#include "platform/types.h"

// ---------------------------------------------------------------------------------------------------------
// WM_CHAR: posted to the window with the keyboard focus for every key pressed and released.
//   SHORT1FROMMP(mp1)  KC_ flags
//   CHAR3FROMMP(mp1)   repeat count (1)
//   CHAR4FROMMP(mp1)   the host's scan code, low 8 bits
//   SHORT1FROMMP(mp2)  the character (KC_CHAR): its Unicode value; with Ctrl held, the letter itself ('l', not 0x0C)
//   SHORT2FROMMP(mp2)  the virtual key (KC_VIRTUALKEY): a VK_ value
// A procedure that does not handle it passes it to WinDefWindowProc, which sends it on to the window's owner,
// else its parent, and gives that window's answer (FALSE when nobody took it).
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;
inline constexpr USHORT KC_PREVDOWN = 0x0080;

inline UCHAR CHAR3FROMMP(MPARAM mp)
{
    return static_cast<UCHAR>((LONGFROMMP(mp) >> 16) & 0xFF);
}
inline UCHAR CHAR4FROMMP(MPARAM mp)
{
    return static_cast<UCHAR>((LONGFROMMP(mp) >> 24) & 0xFF);
}
inline MPARAM MPFROMSH2CH(USHORT s, UCHAR c3, UCHAR c4)
{
    return MPFROMLONG(static_cast<ULONG>(s) | (static_cast<ULONG>(c3) << 16) | (static_cast<ULONG>(c4) << 24));
}

// Virtual keys. Enter on the main keyboard is VK_NEWLINE, on the keypad VK_ENTER; treat both as Enter.
inline constexpr USHORT VK_BACKSPACE = 0x0101;
inline constexpr USHORT VK_TAB = 0x0102;
inline constexpr USHORT VK_BACKTAB = 0x0103;
inline constexpr USHORT VK_NEWLINE = 0x0104;
inline constexpr USHORT VK_ENTER = 0x0105;
inline constexpr USHORT VK_ESC = 0x0106;
inline constexpr USHORT VK_SPACE = 0x0107;
inline constexpr USHORT VK_SHIFT = 0x0110;
inline constexpr USHORT VK_CTRL = 0x0111;
inline constexpr USHORT VK_ALT = 0x0112;
inline constexpr USHORT VK_CAPSLOCK = 0x0113;
inline constexpr USHORT VK_PAUSE = 0x0114;
inline constexpr USHORT VK_PAGEUP = 0x0120;
inline constexpr USHORT VK_PAGEDOWN = 0x0121;
inline constexpr USHORT VK_END = 0x0122;
inline constexpr USHORT VK_HOME = 0x0123;
inline constexpr USHORT VK_LEFT = 0x0124;
inline constexpr USHORT VK_UP = 0x0125;
inline constexpr USHORT VK_RIGHT = 0x0126;
inline constexpr USHORT VK_DOWN = 0x0127;
inline constexpr USHORT VK_INSERT = 0x0128;
inline constexpr USHORT VK_DELETE = 0x0129;
inline constexpr USHORT VK_F1 = 0x0131;
inline constexpr USHORT VK_F2 = 0x0132;
inline constexpr USHORT VK_F3 = 0x0133;
inline constexpr USHORT VK_F4 = 0x0134;
inline constexpr USHORT VK_F5 = 0x0135;
inline constexpr USHORT VK_F6 = 0x0136;
inline constexpr USHORT VK_F7 = 0x0137;
inline constexpr USHORT VK_F8 = 0x0138;
inline constexpr USHORT VK_F9 = 0x0139;
inline constexpr USHORT VK_F10 = 0x013A;
inline constexpr USHORT VK_F11 = 0x013B;
inline constexpr USHORT VK_F12 = 0x013C;

// ---------------------------------------------------------------------------------------------------------
// Accelerator tables: static data registered as resources (ResourceType::AccelTable) by id.
//
//   static const ACCEL aKeys[] = {{AF_VIRTUALKEY, VK_F1, 1002}, {AF_CHAR | AF_CONTROL, 'l', 1024}};
//   static const ACCELTABLE table = {2, aKeys};
//   static vtx::win::ResourceRegistrar reg(vtx::win::ResourceType::AccelTable, 1000, &table, sizeof table);
//
// A frame created with FCF_ACCELTABLE uses the table with the frame's id. A key pressed anywhere in the frame
// that matches an entry is not given as WM_CHAR: WM_COMMAND goes to the frame's client instead, mp1 the command,
// mp2 MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE). AF_VIRTUALKEY entries match the virtual key with exactly the
// modifiers the entry names. AF_CHAR entries match the character case-sensitively (so Ctrl+l and Ctrl+L are two
// entries); Ctrl and Alt must be as the entry names them, Shift only when the entry names it (the character's
// case already says whether it was held).
inline constexpr USHORT AF_CHAR = 0x0001;
inline constexpr USHORT AF_VIRTUALKEY = 0x0002;
inline constexpr USHORT AF_SHIFT = 0x0008;
inline constexpr USHORT AF_CONTROL = 0x0010;
inline constexpr USHORT AF_ALT = 0x0020;

struct ACCEL {
    USHORT fs;
    USHORT key;  // a character (AF_CHAR) or a VK_ value (AF_VIRTUALKEY)
    USHORT cmd;
};
using PACCEL = ACCEL*;

struct ACCELTABLE {
    ULONG cAccel;
    const ACCEL* aaccel;
};

// ---------------------------------------------------------------------------------------------------------
// Menus: static tables registered as resources (ResourceType::Menu) by id, loaded into menu windows.
//
//   static const MENUITEMDEF aOptions[] = {{1002, "~About \tF1", MIS_TEXT, 0, nullptr}};
//   static const MENUDEF options = {1, aOptions};
//   static const MENUITEMDEF aTop[] = {{1005, "~Options", MIS_SUBMENU, 0, &options}};
//   static const MENUDEF menu = {1, aTop};
//   static vtx::win::ResourceRegistrar reg(vtx::win::ResourceType::Menu, 1000, &menu, sizeof menu);
//
// In an item's text "~" marks the mnemonic letter and the text after a tab is the key shown right-aligned.
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_SUBMENU = 0x0002;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;

inline constexpr USHORT MIA_CHECKED = 0x0001;
inline constexpr USHORT MIA_DISABLED = 0x0002;

struct MENUDEF;
struct MENUITEMDEF {
    USHORT id;
    PCSZ pszText;
    USHORT afStyle;  // MIS_
    USHORT afAttribute;  // MIA_ at load time
    const MENUDEF* pSubmenu;  // MIS_SUBMENU: its items
};
struct MENUDEF {
    ULONG cItems;
    const MENUITEMDEF* aItems;
};

// Menu window messages.
//   MM_SETITEMATTR    mp1 MPFROM2SHORT(id, fIncludeSubmenus), mp2 MPFROM2SHORT(mask, value): the attributes in
//                     mask take their bits from value. TRUE when the item was found.
//   MM_QUERYITEMATTR  mp1 MPFROM2SHORT(id, fIncludeSubmenus), mp2 the mask: the item's attributes in mask
//                     (0 when there is no such item).
inline constexpr ULONG MM_SETITEMATTR = 0x0180;
inline constexpr ULONG MM_QUERYITEMATTR = 0x0181;

inline constexpr PCSZ WC_MENU = "#4";

// A menu window of the resource idMenu, owned by hwndFrame (HWND_OBJECT: no owner); destroy it with
// WinDestroyWindow. hmod NULLHANDLE: the executable's own resources.
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);

inline constexpr ULONG PU_HCONSTRAIN = 0x0001;
inline constexpr ULONG PU_VCONSTRAIN = 0x0002;
inline constexpr ULONG PU_SELECTITEM = 0x0004;
inline constexpr ULONG PU_MOUSEBUTTON1 = 0x0010;
inline constexpr ULONG PU_MOUSEBUTTON2 = 0x0020;
inline constexpr ULONG PU_KEYBOARD = 0x0040;

// Opens the menu at (x, y) of hwndParent (HWND_DESKTOP: the screen) and runs a loop of WinGetMsg and
// WinDispatchMsg until it closes. hwndOwner gets WM_INITMENU (mp1 the menu's id, mp2 the menu window) before
// the menu shows and, once an item was chosen, a posted WM_COMMAND: mp1 the item's id, mp2
// MPFROM2SHORT(CMDSRC_MENU, fPointer). PU_HCONSTRAIN and PU_VCONSTRAIN keep the menu on the screen; with
// PU_SELECTITEM the item idItem is preselected. FALSE when the menu window is no menu.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);

// ---------------------------------------------------------------------------------------------------------
// Rectangle tracking.
inline constexpr ULONG TF_LEFT = 0x0001;
inline constexpr ULONG TF_TOP = 0x0002;
inline constexpr ULONG TF_RIGHT = 0x0004;
inline constexpr ULONG TF_BOTTOM = 0x0008;
inline constexpr ULONG TF_MOVE = TF_LEFT | TF_TOP | TF_RIGHT | TF_BOTTOM;

// Moves an outline of pti->rclTrack (in hwndTrack's pels; HWND_DESKTOP: the screen) with the pointer, never
// outside pti->rclBoundary, in a loop of WinGetMsg and WinDispatchMsg. Started while mouse button 1 is down, it
// ends when the button is released; started without it, a click of button 1 ends it. The arrow keys step it by
// cxKeyboard and cyKeyboard, Enter ends it, Esc cancels. TRUE with the outline's last place in rclTrack, its
// size kept; FALSE on Esc, rclTrack as it was. Only TF_MOVE is supported. hps is not used.
BOOL WinTrackRect(HWND hwndTrack, HPS hps, PTRACKINFO pti);
