// The points where the tests' probes (platform/win/probe, a library the program does not link) follow the window
// layer: what is drawn and shown, and the popup menu, message box, dialog and tracking outline while one is open. In the
// program every pointer stays null and nothing is called; the probe library sets the ones it needs before main.
#pragma once

#include "platform/types.h"

#include <string>

class QAccessibleEvent;
class QMenu;
class QRegion;

namespace vtx::win {

struct ProbeHooks {
    // Any thread: a drawing changed the window's surface.
    void (*pfnSurfaceChanged)(HWND hwnd) = nullptr;
    // The host painted the pels rgn (Qt's rows, of a window cy pels high) of the window from its surface: on the
    // window thread, or on the drawing thread that presented them directly.
    void (*pfnScreenPainted)(HWND hwnd, const QRegion& rgn, int cy) = nullptr;
    // Window thread: a popup menu shows; its QMenu lives until pfnPopupGone.
    void (*pfnPopupShown)(HWND hwndMenu, HWND hwndOwner, QMenu* pPopup) = nullptr;
    void (*pfnPopupGone)(HWND hwndMenu) = nullptr;
    // Window thread: a message box shows, and goes once answered.
    void (*pfnBoxShown)(HWND hwndBox, HWND hwndOwner, ULONG idWindow, ULONG flStyle, const std::string& caption,
                        const std::string& text) = nullptr;
    void (*pfnBoxGone)(HWND hwndBox) = nullptr;
    // Window thread: a dialog of WinDlgBox shows (its title as shown), and goes once its loop has ended.
    void (*pfnDialogShown)(HWND hwndDlg, HWND hwndOwner, ULONG idDlg, const std::string& title) = nullptr;
    void (*pfnDialogGone)(HWND hwndDlg) = nullptr;
    // Window thread: the tracking outline is placed (screen pels, bottom-left origin); the tracking takes input
    // from now on (TRUE) or has ended (FALSE).
    void (*pfnOutlinePlaced)(const RECTL& rcl) = nullptr;
    void (*pfnTrackingOpen)(bool fOpen) = nullptr;
    // Window thread: WinTrackRect handed a drag of the top-level window to the display server's own move; whether
    // the display server took it.
    void (*pfnSystemMove)(HWND hwndFrame, bool fTaken) = nullptr;
    // Window thread: the accessibility sends an event to assistive technology (which may not be listening).
    void (*pfnAccessibleEvent)(QAccessibleEvent* pEvent) = nullptr;
};

// Defined in paint.cpp; constant-initialised, so set before any static constructor runs.
extern ProbeHooks g_probeHooks;

}  // namespace vtx::win
