// The keyboard's way among a window's controls: WinEnumDlgItem's tab order, and which focus a key moved, so that
// the control it went to shows its focus mark. Window thread only.
//
// The tab items of a window are its children that take the keyboard (the host's focus policy: statics do not),
// shown and enabled, in their order on the screen: from the top down, and from left to right among those whose
// tops are level. The focus that WinSetFocus moves while a key is handled is the keyboard's; a person working
// with the pointer sees no mark, and every picture stays as it was without one. And keys typed while the host
// has yet to carry out a move of the focus into another window go where the program sent the focus.
#include "platform/win/winstate.h"

#include <QWidget>

#include <algorithm>
#include <chrono>

namespace vtx::win {

namespace {

bool g_fKeyHandled = false;  // window thread: the innermost message handled is a key's
HWND g_hwndKeyFocus = NULLHANDLE;  // window thread: where the last WinSetFocus while a key was handled sent it

// Window thread: the window WinSetFocus gave the focus in a window the host has yet to activate, and when. A
// key pressed meanwhile is the window's, as it would be in a queue that hands each key to the window with the
// focus when the program takes it, not when the person pressed it: a key typed right after Tab belongs to the
// control Tab went to. The host's word, any click, a focus given at once and some time all end it, so that keys
// never go for long where the host shows no focus.
constexpr auto kPendingFocusTime = std::chrono::seconds(1);
HWND g_hwndPendingFocus = NULLHANDLE;
std::chrono::steady_clock::time_point g_tPendingFocus;

bool IsTabItem(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    return w && w->widget != nullptr && !w->widget->isWindow() && w->widget->isVisible() && w->widget->isEnabled() &&
        (w->widget->focusPolicy() & Qt::TabFocus) != 0;
}

std::vector<HWND> TabItems(HWND hwndParent)
{
    struct Item {
        HWND hwnd;
        RECTL rcl;
    };
    std::vector<Item> items;
    for (HWND h : ChildrenOf(hwndParent)) {
        if (IsTabItem(h)) {
            std::lock_guard guard(g_tableLock);
            if (auto w = FindWindowLocked(h)) {
                items.push_back(Item{h, w->rcl});
            }
        }
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.rcl.yTop != b.rcl.yTop) {
            return a.rcl.yTop > b.rcl.yTop;
        }
        return a.rcl.xLeft != b.rcl.xLeft ? a.rcl.xLeft < b.rcl.xLeft : a.hwnd < b.hwnd;
    });
    std::vector<HWND> hwnds;
    for (const Item& item : items) {
        hwnds.push_back(item.hwnd);
    }
    return hwnds;
}

}  // namespace

KeyHandling::KeyHandling(bool fKey) : m_fOuter(g_fKeyHandled)
{
    g_fKeyHandled = fKey;
}

KeyHandling::~KeyHandling()
{
    g_fKeyHandled = m_fOuter;
}

void NoteFocusTarget(HWND hwnd)
{
    g_hwndKeyFocus = g_fKeyHandled ? hwnd : NULLHANDLE;
}

bool FocusCameByKey(HWND hwnd)
{
    return hwnd != NULLHANDLE && hwnd == g_hwndKeyFocus;
}

void NoteFocusRequested(QWidget* pWidget)
{
    QWidget* pTarget = pWidget;
    while (pTarget->focusProxy() != nullptr) {
        pTarget = pTarget->focusProxy();
    }
    g_hwndPendingFocus = pTarget->hasFocus() ? NULLHANDLE : HwndOfWidget(pTarget);
    g_tPendingFocus = std::chrono::steady_clock::now();
}

void FocusArrived(HWND hwnd)
{
    if (hwnd == g_hwndPendingFocus) {
        g_hwndPendingFocus = NULLHANDLE;
    }
}

void ForgetPendingFocus()
{
    g_hwndPendingFocus = NULLHANDLE;
}

QWidget* PendingFocusWidget()
{
    if (g_hwndPendingFocus == NULLHANDLE) {
        return nullptr;
    }
    auto w = FindWindow(g_hwndPendingFocus);
    if (!w || w->widget == nullptr || !w->widget->isVisible() ||
        std::chrono::steady_clock::now() - g_tPendingFocus > kPendingFocusTime) {
        g_hwndPendingFocus = NULLHANDLE;
        return nullptr;
    }
    return w->widget;
}

}  // namespace vtx::win

using namespace vtx::win;

HWND WinEnumDlgItem(HWND hwndDlg, HWND hwnd, ULONG code)
{
    if (!FindWindow(hwndDlg)) {
        return NULLHANDLE;
    }
    return LONGFROMMR(RunOnWindowThread(hwndDlg, [hwndDlg, hwnd, code] {
        const std::vector<HWND> items = TabItems(hwndDlg);
        if (items.empty()) {
            return MRFROMLONG(NULLHANDLE);
        }
        const auto it = std::find(items.begin(), items.end(), hwnd);
        const size_t c = items.size();
        size_t i = 0;
        switch (code) {
        case EDI_FIRSTTABITEM: i = 0; break;
        case EDI_LASTTABITEM: i = c - 1; break;
        case EDI_NEXTTABITEM: i = it == items.end() ? 0 : (static_cast<size_t>(it - items.begin()) + 1) % c; break;
        case EDI_PREVTABITEM:
            i = it == items.end() ? c - 1 : (static_cast<size_t>(it - items.begin()) + c - 1) % c;
            break;
        default: return MRFROMLONG(NULLHANDLE);
        }
        return MRFROMLONG(items[i]);
    }));
}
