// The probes: what tests and benchmarks may read and do without Qt types, in a library of their own
// (vtx_gui_probe) that the program does not link. The pels of a window's surface, which threads drew into it
// and when, and how often the host has copied it to the screen; input given as a user gives it; the open popup
// menu, message boxes and tracking outline. Any thread.
//
// The counts and the open menus, boxes and outline are followed from the moment the probe library's part for
// them is linked in: its hooks (platform/win/probehooks.h) are set before main.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

namespace vtx::win {

// The colour 0x00RRGGBB of pel (x, y) of the window's surface, counted from its bottom left.
bool ReadSurfacePel(HWND hwnd, LONG x, LONG y, ULONG* pRgb);
// Every device pixel of the window's surface as 0x00RRGGBB, top row first, and the surface's size in device pixels.
bool ReadSurfaceDevicePixels(HWND hwnd, std::vector<ULONG>* pargb, LONG* pcx, LONG* pcy);
// The colour of pel (x, y) of the window as the host shows it, its child windows drawn over it in their order.
bool ReadShownPel(HWND hwnd, LONG x, LONG y, ULONG* pRgb);
// The child windows of a window as the host stacks them, the topmost first.
std::vector<HWND> ChildrenTopFirst(HWND hwndParent);
// The device pixels where the host's picture of the window's top-level window (its backing store) differs from
// what the same picture holds once that window is repainted whole, the paints pending carried out first; -1 where
// the host keeps no picture of its own. Paints piece by piece, as the surfaces' changes come, must leave the whole.
LONG ShownPixelsUnlikeAWholeRepaint(HWND hwnd);
// The number of times the host has painted the window from its surface.
ULONG ScreenUpdates(HWND hwnd);
// The requests with an answer that the hand-overs to the display server asked for, over every window, and that
// were neither taken nor given up yet (the display client library keeps each answer until one or the other).
LONG ScreenAnswersDue();
// From now on the pels the host paints of the window from its surface are noted (not before: a benchmark's window
// costs nothing for it), and TakeScreenPaints gives those noted since the last call, as rectangles counted from
// the window's bottom left, right and top edges excluded (overlapping, from paint to paint).
void WatchScreenPaints(HWND hwnd);
std::vector<RECTL> TakeScreenPaints(HWND hwnd);

// One thread's drawing into a window's surface: how many changes it made, and when the latest of them was
// complete in the surface, in nanoseconds of the host's steady clock (std::chrono::steady_clock's count).
struct SurfaceDrawer {
    HAB habDrawer = NULLHANDLE;  // the drawing thread's anchor block; NULLHANDLE for a thread without one
    ULONG cChanges = 0;
    long long llLatestNs = 0;
};
// Every thread that has drawn into the window's surface, in the order each first did.
std::vector<SurfaceDrawer> SurfaceDrawers(HWND hwnd);

// Input as a user gives it, through the host's own delivery (focus, mouse grabs, open popups). Any thread: the
// input is given on the window thread, inside whatever loop it runs; TRUE once it was delivered.
// A key pressed and released in the window with the focus: vk a VK_ value or 0, ch a character or 0, fs any of
// KC_SHIFT, KC_CTRL, KC_ALT held meanwhile.
bool ProbeKey(USHORT vk, USHORT ch, USHORT fs);
enum class ProbeMouseAction { Move, Button1Down, Button1Up, Button2Down, Button2Up };
// The pointer's action at (x, y) of the screen, in pels from its bottom left.
bool ProbeMouse(ProbeMouseAction action, LONG x, LONG y);

// An open popup menu as it shows on the screen: every item of it and of its submenus, in order, as drawn.
struct MenuItemSeen {
    USHORT id = 0;
    USHORT idParent = 0;  // the submenu item it is in; 0 at the top level
    std::string label;  // without the mnemonic mark and the key text
    char chMnemonic = 0;  // the underlined letter, 0 for none
    std::string keyText;  // shown right-aligned after the label
    bool fSubmenu = false;
    bool fSeparator = false;
    bool fChecked = false;
    bool fDisabled = false;
};
struct PopupMenuSeen {
    HWND hwndMenu = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    RECTL rcl{};  // on the screen, pels from its bottom left
    std::vector<MenuItemSeen> items;
};
// Waits up to ms milliseconds for an open popup menu that no earlier call has given. Call it from another thread
// than the window thread, which sits in the menu's loop.
bool WaitForPopupMenu(ULONG ms, PopupMenuSeen* pSeen);
// Chooses the item as a click would (a disabled item does nothing), or with id 0 dismisses the menu.
bool ChoosePopupMenuItem(HWND hwndMenu, USHORT id);

// An open message box as the user sees it.
struct MessageBoxSeen {
    HWND hwnd = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    ULONG idWindow = 0;
    ULONG flStyle = 0;
    std::string caption;
    std::string text;
};
// Waits up to ms milliseconds for an open box that no earlier call has given, oldest first.
bool WaitForMessageBox(ULONG ms, MessageBoxSeen* pSeen);
// Presses the box's button with that answer (MBID_OK, MBID_CANCEL), as a click would; nothing happens when the
// box or the button has gone meanwhile. FALSE when the box is not open.
bool PressMessageBoxButton(HWND hwndBox, ULONG mbid);

// An open dialog of WinDlgBox as the user sees it.
struct DialogSeen {
    HWND hwnd = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    ULONG idDlg = 0;  // its template
    std::string title;
};
// Waits up to ms milliseconds for a shown dialog that no earlier call has given, oldest first, whether or not it
// is the active window (a box opened over it takes the activation). A dialog counts as open until its loop ends:
// a dismissed dialog under another that is still open is given too.
bool WaitForDialog(ULONG ms, DialogSeen* pSeen);

// The outline of the open WinTrackRect as shown, on the screen in pels from its bottom left; waits up to ms
// milliseconds for a tracking to be open.
bool WaitForTrackOutline(ULONG ms, RECTL* prcl);

// A drag that WinTrackRect handed to the display server's own move (where the program does not place its
// windows): the top-level window, and whether the display server took the move.
struct SystemMoveSeen {
    HWND hwndFrame = NULLHANDLE;
    bool fTaken = false;
};
// Waits up to ms milliseconds for such a drag that no earlier call has given, oldest first.
bool WaitForSystemMove(ULONG ms, SystemMoveSeen* pSeen);

// The events sent to assistive technology, as its bridge gets them, from WatchAccessibleEvents on (which makes
// the layer send them even where none listens): the toolkit's event number (QAccessible::Event), its source's name
// when it was sent, and the text an entry field's change inserted and removed.
struct AccessibleEventSeen {
    ULONG ulEvent = 0;
    std::string name;
    std::string inserted;
    std::string removed;
};
void WatchAccessibleEvents();
std::vector<AccessibleEventSeen> TakeAccessibleEvents();

}  // namespace vtx::win
