// The modal pieces' one loop (modal.h).
#include "platform/win/modal.h"

#include <QWidget>

namespace vtx::win {

// Disables an owner's top-level widget and pumps messages until a condition holds; two flags tell
// the destructor what to undo or pass on.
QWidget* TopLevelOf(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    return w && w->widget != nullptr ? w->widget->window() : nullptr;
}

ModalLoop::ModalLoop(HWND hwndOwner) : m_hwndOwner(hwndOwner)
{
    // An owner already disabled, as by an outer loop, leaves the flag false, so this loop's end
    // does not enable it.
    if (QWidget* pOwnerTop = TopLevelOf(hwndOwner); pOwnerTop != nullptr && pOwnerTop->isEnabled()) {
        pOwnerTop->setEnabled(false);
        m_fOwnerDisabled = true;
    }
}

ModalLoop::~ModalLoop()
{
    EnableOwner();
    if (m_fQuit) {
        WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    }
}

bool ModalLoop::Run(const std::function<bool()>& fDone)
{
    const HAB hab = CurrentAnchor();
    QMSG qmsg;
    // Asked again only after a dispatch: a change that brings no message goes unnoticed while
    // WinGetMsg waits.
    while (!fDone()) {
        if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            m_fQuit = true;
            return false;
        }
        WinDispatchMsg(hab, &qmsg);
    }
    return true;
}

void ModalLoop::EnableOwner()
{
    if (m_fOwnerDisabled) {
        // Cleared so that the destructor's call does nothing after an explicit one.
        m_fOwnerDisabled = false;
        if (QWidget* pOwnerTop = TopLevelOf(m_hwndOwner)) {
            pOwnerTop->setEnabled(true);
        }
    }
}

}  // namespace vtx::win
