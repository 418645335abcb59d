// The probes of probe.h for what is open: popup menus, message boxes, dialogs and the tracking outline. The hooks
// run on the window thread and keep what the probes give under one lock; the probes run on any thread, and
// whatever they do to an open menu or box is posted to the window thread and done inside the loop that the menu
// or box runs.
#include "platform/win/probe/probe.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <QMenu>
#include <QPushButton>

#include <chrono>
#include <condition_variable>

namespace vtx::win {

namespace {

struct OpenMenu {
    HWND hwndMenu = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    QMenu* pPopup = nullptr;  // read and used on the window thread only
    bool fGiven = false;
};

struct OpenBox {
    MessageBoxSeen seen;
    bool fGiven = false;
};

struct OpenDialog {
    DialogSeen seen;
    bool fGiven = false;
};

std::mutex g_openLock;
std::condition_variable g_opened;
std::vector<OpenMenu> g_menus;  // g_openLock
std::vector<OpenBox> g_boxes;  // g_openLock, oldest first
std::vector<OpenDialog> g_dialogs;  // g_openLock, oldest first
bool g_fTrackOpen = false;  // g_openLock
RECTL g_rclOutline{};  // g_openLock: the outline as placed
std::vector<SystemMoveSeen> g_moves;  // g_openLock: drags handed to the display server, not yet given
HWND g_hwndProbe = NULLHANDLE;  // g_openLock: see MakeProbeWindow

void MakeProbeWindow();

void OnPopupShown(HWND hwndMenu, HWND hwndOwner, QMenu* pPopup)
{
    MakeProbeWindow();
    {
        std::lock_guard guard(g_openLock);
        g_menus.push_back(OpenMenu{hwndMenu, hwndOwner, pPopup, false});
    }
    g_opened.notify_all();
}

void OnPopupGone(HWND hwndMenu)
{
    std::lock_guard guard(g_openLock);
    std::erase_if(g_menus, [hwndMenu](const OpenMenu& menu) { return menu.hwndMenu == hwndMenu; });
}

void OnBoxShown(HWND hwndBox, HWND hwndOwner, ULONG idWindow, ULONG flStyle, const std::string& caption,
                const std::string& text)
{
    MakeProbeWindow();
    {
        std::lock_guard guard(g_openLock);
        g_boxes.push_back(OpenBox{MessageBoxSeen{hwndBox, hwndOwner, idWindow, flStyle, caption, text}, false});
    }
    g_opened.notify_all();
}

void OnBoxGone(HWND hwndBox)
{
    std::lock_guard guard(g_openLock);
    std::erase_if(g_boxes, [hwndBox](const OpenBox& box) { return box.seen.hwnd == hwndBox; });
}

void OnDialogShown(HWND hwndDlg, HWND hwndOwner, ULONG idDlg, const std::string& title)
{
    {
        std::lock_guard guard(g_openLock);
        g_dialogs.push_back(OpenDialog{DialogSeen{hwndDlg, hwndOwner, idDlg, title}, false});
    }
    g_opened.notify_all();
}

void OnDialogGone(HWND hwndDlg)
{
    std::lock_guard guard(g_openLock);
    std::erase_if(g_dialogs, [hwndDlg](const OpenDialog& dialog) { return dialog.seen.hwnd == hwndDlg; });
}

void OnOutlinePlaced(const RECTL& rcl)
{
    std::lock_guard guard(g_openLock);
    g_rclOutline = rcl;
}

void OnTrackingOpen(bool fOpen)
{
    {
        std::lock_guard guard(g_openLock);
        g_fTrackOpen = fOpen;
    }
    g_opened.notify_all();
}

void OnSystemMove(HWND hwndFrame, bool fTaken)
{
    {
        std::lock_guard guard(g_openLock);
        g_moves.push_back(SystemMoveSeen{hwndFrame, fTaken});
    }
    g_opened.notify_all();
}

// Before main, and so before anything opens.
const bool g_fHooked = [] {
    g_probeHooks.pfnPopupShown = OnPopupShown;
    g_probeHooks.pfnPopupGone = OnPopupGone;
    g_probeHooks.pfnBoxShown = OnBoxShown;
    g_probeHooks.pfnBoxGone = OnBoxGone;
    g_probeHooks.pfnDialogShown = OnDialogShown;
    g_probeHooks.pfnDialogGone = OnDialogGone;
    g_probeHooks.pfnOutlinePlaced = OnOutlinePlaced;
    g_probeHooks.pfnTrackingOpen = OnTrackingOpen;
    g_probeHooks.pfnSystemMove = OnSystemMove;
    return true;
}();

// The open popup of the menu window, on the window thread; null once it has gone.
QMenu* PopupOf(HWND hwndMenu)
{
    std::lock_guard guard(g_openLock);
    for (const OpenMenu& menu : g_menus) {
        if (menu.hwndMenu == hwndMenu) {
            return menu.pPopup;
        }
    }
    return nullptr;
}

// Waits up to ms milliseconds for an open menu or box that no earlier call has given, oldest first, and marks it
// given. g_openLock held through guard.
template <typename T>
T* WaitForNew(std::unique_lock<std::mutex>& guard, ULONG ms, std::vector<T>& open)
{
    T* pFound = nullptr;
    g_opened.wait_for(guard, std::chrono::milliseconds(ms), [&] {
        for (T& item : open) {
            if (!item.fGiven) {
                pFound = &item;
                return true;
            }
        }
        return false;
    });
    if (pFound != nullptr) {
        pFound->fGiven = true;
    }
    return pFound;
}

// Every item of the menu and of its submenus, in order, as drawn; each action carries its item's id.
void FillSeen(const QMenu& menu, USHORT idParent, std::vector<MenuItemSeen>& out)
{
    for (const QAction* pAction : menu.actions()) {
        MenuItemSeen seen;
        seen.id = static_cast<USHORT>(pAction->data().toUInt());
        seen.idParent = idParent;
        seen.fSeparator = pAction->isSeparator();
        const QMenu* pSub = QMenu::menuInAction(pAction);
        seen.fSubmenu = pSub != nullptr;
        if (!seen.fSeparator) {
            // The label as the menu draws it: Qt shows the text after the tab right-aligned.
            QString text = pAction->text();
            const qsizetype tab = text.indexOf(u'\t');
            if (tab >= 0) {
                seen.keyText = text.mid(tab + 1).toStdString();
                text.truncate(tab);
            }
            QString label;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] == u'&' && i + 1 < text.size()) {
                    ++i;
                    if (text[i] != u'&' && seen.chMnemonic == 0) {
                        seen.chMnemonic = static_cast<char>(text[i].toLatin1());
                    }
                }
                label += text[i];
            }
            seen.label = label.toStdString();
            seen.fChecked = pAction->isCheckable() && pAction->isChecked();
            seen.fDisabled = !pAction->isEnabled();
        }
        const USHORT id = seen.id;
        out.push_back(std::move(seen));
        if (pSub != nullptr) {
            FillSeen(*pSub, id, out);
        }
    }
}

QAction* FindAction(const QMenu& menu, USHORT id)
{
    for (QAction* pAction : menu.actions()) {
        if (!pAction->isSeparator() && pAction->data().toUInt() == id) {
            return pAction;
        }
        if (const QMenu* pSub = QMenu::menuInAction(pAction)) {
            if (QAction* pFound = FindAction(*pSub, id)) {
                return pFound;
            }
        }
    }
    return nullptr;
}

// What a click on the item does (id 0: what Escape does): an enabled item that is no submenu chooses and closes
// the menu; a disabled item stays open, as it does for a click. Window thread.
void ChooseNow(HWND hwndMenu, USHORT id)
{
    QMenu* pPopup = PopupOf(hwndMenu);
    if (pPopup == nullptr) {
        return;
    }
    QAction* pAction = id != 0 ? FindAction(*pPopup, id) : nullptr;
    if (pAction != nullptr) {
        pAction->trigger();
    }
    if (id == 0 || (pAction != nullptr && pAction->isEnabled() && QMenu::menuInAction(pAction) == nullptr)) {
        pPopup->close();
    }
}

// A click on the box's button with that answer. Window thread.
void PressNow(HWND hwndBox, ULONG mbid)
{
    auto w = FindWindow(hwndBox);
    if (!w || w->widget == nullptr) {
        return;
    }
    for (QPushButton* pButton : w->widget->findChildren<QPushButton*>()) {
        if (pButton->property("mbid").toUInt() == mbid) {
            pButton->click();
        }
    }
}

// The probes' requests to the window thread, posted to an object window of its own there, so that they run in
// whatever loop the open menu or box runs: a choice (mp1 the menu window, mp2 the item) and a press (mp1 the
// box, mp2 the answer).
constexpr ULONG WM_PROBECHOOSE = 0x0F20;
constexpr ULONG WM_PROBEPRESS = 0x0F21;

MRESULT ProbeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PROBECHOOSE: ChooseNow(HWNDFROMMP(mp1), SHORT1FROMMP(mp2)); return nullptr;
    case WM_PROBEPRESS: PressNow(HWNDFROMMP(mp1), LONGFROMMP(mp2)); return nullptr;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Made on the window thread by the first menu or box shown, before any probe can ask for it.
void MakeProbeWindow()
{
    {
        std::lock_guard guard(g_openLock);
        if (g_hwndProbe != NULLHANDLE) {
            return;
        }
    }
    // A layer's own class ("#" names are not the program's to register).
    WindowClass cls;
    cls.name = "#probe";
    cls.pfn = ProbeWndProc;
    RegisterSystemClass(cls);
    const HWND hwnd = WinCreateWindow(HWND_OBJECT, "#probe", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr,
                                      nullptr);
    std::lock_guard guard(g_openLock);
    g_hwndProbe = hwnd;
}

// Posts a request for an open menu or box (FALSE when none has shown yet, or the window does not exist).
bool PostRequest(HWND hwndFor, ULONG msg, MPARAM mp2)
{
    if (!FindWindow(hwndFor)) {
        return false;
    }
    HWND hwndProbe;
    {
        std::lock_guard guard(g_openLock);
        hwndProbe = g_hwndProbe;
    }
    return hwndProbe != NULLHANDLE && WinPostMsg(hwndProbe, msg, MPFROMHWND(hwndFor), mp2) != FALSE;
}

}  // namespace

bool WaitForPopupMenu(ULONG ms, PopupMenuSeen* pSeen)
{
    HWND hwndMenu = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    {
        std::unique_lock guard(g_openLock);
        if (const OpenMenu* pMenu = WaitForNew(guard, ms, g_menus)) {
            hwndMenu = pMenu->hwndMenu;
            hwndOwner = pMenu->hwndOwner;
        }
    }
    if (hwndMenu == NULLHANDLE) {
        return false;
    }
    auto q = WindowThread();
    if (!q) {
        return false;
    }
    PopupMenuSeen seen;
    RunOnThread(q, [&] {
        const QMenu* pPopup = PopupOf(hwndMenu);
        if (pPopup == nullptr) {
            return MRFROMLONG(FALSE);
        }
        seen.rcl = ToRectl(pPopup->geometry(), DesktopHeight());
        FillSeen(*pPopup, 0, seen.items);
        return MRFROMLONG(TRUE);
    });
    seen.hwndMenu = hwndMenu;
    seen.hwndOwner = hwndOwner;
    if (pSeen != nullptr) {
        *pSeen = std::move(seen);
    }
    return true;
}

bool ChoosePopupMenuItem(HWND hwndMenu, USHORT id)
{
    return PostRequest(hwndMenu, WM_PROBECHOOSE, MPFROMSHORT(id));
}

bool WaitForMessageBox(ULONG ms, MessageBoxSeen* pSeen)
{
    std::unique_lock guard(g_openLock);
    const OpenBox* pFound = WaitForNew(guard, ms, g_boxes);
    if (pFound == nullptr) {
        return false;
    }
    if (pSeen != nullptr) {
        *pSeen = pFound->seen;
    }
    return true;
}

bool PressMessageBoxButton(HWND hwndBox, ULONG mbid)
{
    return PostRequest(hwndBox, WM_PROBEPRESS, MPFROMLONG(mbid));
}

bool WaitForDialog(ULONG ms, DialogSeen* pSeen)
{
    std::unique_lock guard(g_openLock);
    const OpenDialog* pFound = WaitForNew(guard, ms, g_dialogs);
    if (pFound == nullptr) {
        return false;
    }
    if (pSeen != nullptr) {
        *pSeen = pFound->seen;
    }
    return true;
}

bool WaitForTrackOutline(ULONG ms, RECTL* prcl)
{
    std::unique_lock guard(g_openLock);
    if (!g_opened.wait_for(guard, std::chrono::milliseconds(ms), [] { return g_fTrackOpen; })) {
        return false;
    }
    if (prcl != nullptr) {
        *prcl = g_rclOutline;
    }
    return true;
}

bool WaitForSystemMove(ULONG ms, SystemMoveSeen* pSeen)
{
    std::unique_lock guard(g_openLock);
    if (!g_opened.wait_for(guard, std::chrono::milliseconds(ms), [] { return !g_moves.empty(); })) {
        return false;
    }
    if (pSeen != nullptr) {
        *pSeen = g_moves.front();
    }
    g_moves.erase(g_moves.begin());
    return true;
}

}  // namespace vtx::win
