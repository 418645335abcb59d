// Menus: WinLoadMenu, WinPopupMenu and the menu window's messages (MM_SETITEMATTR, MM_QUERYITEMATTR). A menu
// window is an object window of the thread that loaded it; its popup is a QMenu on the window thread, built afresh
// each time it opens; each of its actions carries its item's id. The tests' probes see it through probehooks.h.
//
// The popup's loop is the modal one of modal.h, so the device's notifications and the other windows go on while
// it is open; a WM_QUIT closes the menu without a choice. Qt's signals only record the choice and wake the loop
// with a posted message; the owner's WM_COMMAND is posted once the menu has closed.
#include "platform/win/errorinfo.h"
#include "platform/win/modal.h"
#include "platform/win/probehooks.h"
#include "platform/win/resources.h"
#include "platform/win/winstate.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace vtx::win {

namespace {

// Wakes the popup's loop (mp1 unused).
constexpr ULONG WM_MENUWAKE = 0x0F10;

struct MenuItem {
    USHORT id = 0;
    std::string text;
    USHORT afStyle = 0;
    USHORT afAttribute = 0;
    std::vector<MenuItem> items;
};

struct MenuState {
    ULONG idMenu = 0;
    HWND hwndOwner = NULLHANDLE;
    std::vector<MenuItem> items;  // g_menuLock
    // while open (g_menuLock)
    bool fClosed = false;
    USHORT idChosen = 0;
    bool fByPointer = false;
    // window thread only
    QMenu* pPopup = nullptr;
    std::map<USHORT, QAction*> actions;
};

std::mutex g_menuLock;
std::map<HWND, std::shared_ptr<MenuState>>& Menus()
{
    static std::map<HWND, std::shared_ptr<MenuState>> menus;
    return menus;
}

std::shared_ptr<MenuState> FindMenu(HWND hwnd)
{
    std::lock_guard guard(g_menuLock);
    auto it = Menus().find(hwnd);
    return it == Menus().end() ? nullptr : it->second;
}

std::vector<MenuItem> CopyItems(const MENUDEF* pDef, int depth)
{
    std::vector<MenuItem> items;
    // A table that names itself as its own submenu must not recurse without end.
    if (pDef == nullptr || depth > 8) {
        return items;
    }
    for (ULONG i = 0; i < pDef->cItems; ++i) {
        const MENUITEMDEF& def = pDef->aItems[i];
        MenuItem item;
        item.id = def.id;
        item.text = def.pszText != nullptr ? def.pszText : "";
        item.afStyle = def.afStyle;
        item.afAttribute = def.afAttribute;
        if ((def.afStyle & MIS_SUBMENU) != 0) {
            item.items = CopyItems(def.pSubmenu, depth + 1);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// g_menuLock held.
MenuItem* FindItemLocked(std::vector<MenuItem>& items, USHORT id, bool fSubmenus)
{
    for (MenuItem& item : items) {
        if (item.id == id) {
            return &item;
        }
        if (fSubmenus) {
            if (MenuItem* pFound = FindItemLocked(item.items, id, true)) {
                return pFound;
            }
        }
    }
    return nullptr;
}

QString QtText(const std::string& text)
{
    return QtMnemonicText(QString::fromUtf8(text.c_str()));
}

void ApplyAttributes(QAction* pAction, USHORT afAttribute)
{
    // Only a checked item shows a mark: an unchecked checkable item would show an empty box in some styles.
    const bool fChecked = (afAttribute & MIA_CHECKED) != 0;
    pAction->setCheckable(fChecked);
    pAction->setChecked(fChecked);
    pAction->setEnabled((afAttribute & MIA_DISABLED) == 0);
}

// Records whether the menu was last worked with the pointer, for the command's fPointer.
class PointerWatch : public QObject {
public:
    explicit PointerWatch(std::shared_ptr<MenuState> state) : m_state(std::move(state)) {}

protected:
    bool eventFilter(QObject* /*pObject*/, QEvent* pEvent) override
    {
        const QEvent::Type type = pEvent->type();
        if (type == QEvent::MouseButtonRelease || type == QEvent::KeyPress) {
            std::lock_guard guard(g_menuLock);
            m_state->fByPointer = type == QEvent::MouseButtonRelease;
        }
        return false;
    }

private:
    std::shared_ptr<MenuState> m_state;
};

void BuildMenu(QMenu* pMenu, const std::vector<MenuItem>& items, const std::shared_ptr<MenuState>& state,
               PointerWatch* pWatch)
{
    pMenu->installEventFilter(pWatch);
    for (const MenuItem& item : items) {
        if ((item.afStyle & MIS_SEPARATOR) != 0) {
            pMenu->addSeparator()->setData(item.id);
            continue;
        }
        QAction* pAction = nullptr;
        if ((item.afStyle & MIS_SUBMENU) != 0) {
            QMenu* pSub = pMenu->addMenu(QtText(item.text));
            BuildMenu(pSub, item.items, state, pWatch);
            pAction = pSub->menuAction();
        } else {
            pAction = pMenu->addAction(QtText(item.text));
            const USHORT id = item.id;
            QObject::connect(pAction, &QAction::triggered, pMenu, [state, id] {
                std::lock_guard guard(g_menuLock);
                state->idChosen = id;
            });
        }
        pAction->setData(item.id);
        ApplyAttributes(pAction, item.afAttribute);
        state->actions[item.id] = pAction;
    }
}

// The screen a point of the desktop is on (Qt coordinates), else the primary one.
QRect ScreenRectAt(const QPoint& pt)
{
    QScreen* pScreen = QGuiApplication::screenAt(pt);
    if (pScreen == nullptr) {
        pScreen = QGuiApplication::primaryScreen();
    }
    return pScreen != nullptr ? pScreen->geometry() : QRect();
}

// Where the menu's top-left corner goes: at the point, moved back onto the screen as the flags ask.
QPoint PopupPlace(QPoint pt, QSize size, ULONG fs)
{
    const QRect screen = ScreenRectAt(pt);
    if ((fs & PU_HCONSTRAIN) != 0 && pt.x() + size.width() > screen.right() + 1) {
        pt.setX(std::max(screen.left(), screen.right() + 1 - size.width()));
    }
    if ((fs & PU_VCONSTRAIN) != 0 && pt.y() + size.height() > screen.bottom() + 1) {
        pt.setY(std::max(screen.top(), screen.bottom() + 1 - size.height()));
    }
    return pt;
}

void SetItemAction(MenuState& state, USHORT id, USHORT afAttribute)
{
    if (state.pPopup == nullptr) {
        return;
    }
    if (auto it = state.actions.find(id); it != state.actions.end()) {
        ApplyAttributes(it->second, afAttribute);
    }
}

}  // namespace

MRESULT MenuWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto state = FindMenu(hwnd);
    switch (msg) {
    case MM_SETITEMATTR:
    case MM_QUERYITEMATTR: {
        if (!state) {
            return nullptr;
        }
        const USHORT id = SHORT1FROMMP(mp1);
        const bool fSubmenus = SHORT2FROMMP(mp1) != 0;
        USHORT afAttribute = 0;
        {
            std::lock_guard guard(g_menuLock);
            MenuItem* pItem = FindItemLocked(state->items, id, fSubmenus);
            if (pItem == nullptr) {
                return msg == MM_SETITEMATTR ? MRFROMLONG(FALSE) : nullptr;
            }
            if (msg == MM_QUERYITEMATTR) {
                return MRFROMLONG(pItem->afAttribute & SHORT1FROMMP(mp2));
            }
            const USHORT mask = SHORT1FROMMP(mp2);
            pItem->afAttribute = static_cast<USHORT>((pItem->afAttribute & ~mask) | (SHORT2FROMMP(mp2) & mask));
            afAttribute = pItem->afAttribute;
        }
        // An open menu shows the change at once.
        SetItemAction(*state, id, afAttribute);
        return MRFROMLONG(TRUE);
    }
    case WM_MENUWAKE: return nullptr;
    case WM_DESTROY: {
        std::lock_guard guard(g_menuLock);
        Menus().erase(hwnd);
        return nullptr;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

namespace {}  // namespace

}  // namespace vtx::win

using namespace vtx::win;

HWND WinLoadMenu(HWND hwndFrame, HMODULE /*hmod*/, ULONG idMenu)
{
    const Resource res = FindResource(ResourceType::Menu, idMenu);
    if (res.pData == nullptr || res.cb < sizeof(MENUDEF)) {
        SetLastError(CurrentAnchor(), PMERR_RESOURCE_NOT_FOUND, "WinLoadMenu: no menu of that id.");
        return NULLHANDLE;
    }
    const HWND hwndOwner = hwndFrame == HWND_OBJECT || hwndFrame == HWND_DESKTOP ? NULLHANDLE : hwndFrame;
    HWND hwndMenu = WinCreateWindow(HWND_OBJECT, WC_MENU, "", 0, 0, 0, 0, 0, hwndOwner, HWND_TOP, idMenu, nullptr,
                                    nullptr);
    if (hwndMenu == NULLHANDLE) {
        return NULLHANDLE;
    }
    auto state = std::make_shared<MenuState>();
    state->idMenu = idMenu;
    state->hwndOwner = hwndOwner;
    state->items = CopyItems(static_cast<const MENUDEF*>(res.pData), 0);
    std::lock_guard guard(g_menuLock);
    Menus()[hwndMenu] = state;
    return hwndMenu;
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs)
{
    const HAB hab = CurrentAnchor();
    auto state = FindMenu(hwndMenu);
    if (!state) {
        SetLastError(hab, PMERR_INVALID_HWND, "WinPopupMenu: the window is no menu.");
        return FALSE;
    }
    if (!OnWindowThread() || state->pPopup != nullptr) {
        SetLastError(hab, PMERR_WRONG_THREAD, "WinPopupMenu: menus open on the window thread, one at a time.");
        return FALSE;
    }
    {
        std::lock_guard guard(g_menuLock);
        state->hwndOwner = hwndOwner;
        state->fClosed = false;
        state->idChosen = 0;
        state->fByPointer = false;
    }
    // The owner sets the items' states before the menu is built from them.
    if (FindWindow(hwndOwner)) {
        WinSendMsg(hwndOwner, WM_INITMENU, MPFROMSHORT(static_cast<USHORT>(state->idMenu)), MPFROMHWND(hwndMenu));
    }

    QPoint ptAt(static_cast<int>(x), RowOf(y, DesktopHeight()));
    if (auto parent = FindWindow(hwndParent); parent && parent->widget != nullptr) {
        ptAt = parent->widget->mapToGlobal(QPoint(static_cast<int>(x), RowOf(y, parent->widget->height())));
    }
    auto* pPopup = new QMenu;
    auto* pWatch = new PointerWatch(state);
    pWatch->setParent(pPopup);
    {
        std::lock_guard guard(g_menuLock);
        BuildMenu(pPopup, state->items, state, pWatch);
    }
    QObject::connect(pPopup, &QMenu::aboutToHide, pPopup, [state, hwndMenu] {
        {
            std::lock_guard guard(g_menuLock);
            state->fClosed = true;
        }
        // Qt triggers the chosen item just after hiding the menu: wake the loop once that has happened.
        QTimer::singleShot(0, [hwndMenu] { WinPostMsg(hwndMenu, WM_MENUWAKE, nullptr, nullptr); });
    });
    state->pPopup = pPopup;
    QAction* pSelect = nullptr;
    if ((fs & PU_SELECTITEM) != 0) {
        if (auto it = state->actions.find(static_cast<USHORT>(idItem)); it != state->actions.end()) {
            pSelect = it->second;
        }
    }
    pPopup->popup(PopupPlace(ptAt, pPopup->sizeHint(), fs), pSelect);
    if (g_probeHooks.pfnPopupShown != nullptr) {
        g_probeHooks.pfnPopupShown(hwndMenu, hwndOwner, pPopup);
    }

    ModalLoop modal;
    const bool fQuit = !modal.Run([&state] {
        std::lock_guard guard(g_menuLock);
        return state->fClosed;
    });
    if (fQuit) {
        pPopup->close();
    }
    USHORT idChosen;
    bool fByPointer;
    {
        std::lock_guard guard(g_menuLock);
        idChosen = fQuit ? 0 : state->idChosen;
        fByPointer = state->fByPointer;
    }
    if (g_probeHooks.pfnPopupGone != nullptr) {
        g_probeHooks.pfnPopupGone(hwndMenu);
    }
    state->pPopup = nullptr;
    state->actions.clear();
    // The program's loop never runs Qt's own, which is where a deferred delete would happen.
    delete pPopup;
    if (idChosen != 0 && FindWindow(hwndOwner)) {
        WinPostMsg(hwndOwner, WM_COMMAND, MPFROMSHORT(idChosen), MPFROM2SHORT(CMDSRC_MENU, fByPointer ? TRUE : FALSE));
    }
    return TRUE;
}
