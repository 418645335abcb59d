// The loop of a modal piece on the window thread: a dialog, a message box, an open popup menu, a tracking
// outline. Private to platform/win.
#pragma once

#include "platform/win/winstate.h"

#include <functional>

namespace vtx::win {

// The top-level widget of a window's host, or null (an object window, or no window).
QWidget* TopLevelOf(HWND hwnd);

// The piece's loop is the program's own WinGetMsg and WinDispatchMsg, so posted messages, sends from other
// threads and painting go on for every window while it is open.
//
// Made with an owner, it disables the owner's top-level window (when it has one and that is enabled) so that the
// owner takes no input while the piece is open, and enables it again in EnableOwner or at the end of its scope,
// looking the owner up anew: it may have gone meanwhile. A WM_QUIT that ends the loop is posted again at the end
// of its scope, after the piece's own clean-up, so that the loop outside ends too. Window thread.
class ModalLoop {
public:
    explicit ModalLoop(HWND hwndOwner = NULLHANDLE);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // Gets and dispatches messages until fDone holds, asked before each; false when a WM_QUIT ended it instead.
    bool Run(const std::function<bool()>& fDone);
    // Enables the owner again now, for a piece that must do so before it goes.
    void EnableOwner();

private:
    HWND m_hwndOwner;
    bool m_fOwnerDisabled = false;
    bool m_fQuit = false;
};

}  // namespace vtx::win
