// Dialogs: WinDlgBox, WinDismissDlg, WinDefDlgProc, WinSendDlgItemMsg, and the dialog window built from a
// template. Window thread; WinDismissDlg from another thread runs there.
//
// A dialog is a top-level window with a surface, its items its children, its procedure the program's dialog
// procedure. Its loop is the modal one of modal.h: posted messages, sends from other threads and painting go on
// for every window while it is open, and a WM_QUIT that arrives meanwhile ends the dialog and is posted again for
// the loop outside.
#include "platform/win/controlkit.h"
#include "platform/win/errorinfo.h"
#include "platform/win/modal.h"
#include "platform/win/probehooks.h"
#include "platform/win/resources.h"

#include <QFontMetrics>
#include <QWidget>

#include <cctype>
#include <cstring>

namespace vtx::win {

namespace {

// Turns a static template into a hidden window with child items, shows it and runs a modal loop
// until it is dismissed. The Dialog entry in g_dialogs links the two ends: BuildDialog makes it,
// WinDismissDlg marks it done and stores the result, and the loop condition in WinDlgBox reads it
// before the entry and the window are removed. Keys and Close that the dialog procedure passes to
// WinDefDlgProc become focus moves, button presses or a posted WM_COMMAND, and ending the dialog
// stays with the program's procedure.
struct Dialog {
    bool fDone = false;
    ULONG ulResult = DID_ERROR;
};

ControlTable<Dialog> g_dialogs;

// Dialog units in pels: a quarter of the default font's average character width, an eighth of its height.
struct DialogUnits {
    LONG cxChar;
    LONG cyChar;
    // Multiplies before dividing to keep the fraction: 50 units at cxChar 7 give 350 / 4 = 87
    // pels, where dividing first would give 50.
    LONG Across(LONG units) const
    {
        return units * cxChar / 4;
    }
    LONG Up(LONG units) const
    {
        return units * cyChar / 8;
    }
};

DialogUnits UnitsOfDefaultFont()
{
    const QFontMetrics fm(FontOfName(""));
    // At least 1 each, so that a font reporting zero metrics cannot collapse every position and
    // size to 0. The dialog's own PP_FONTNAMESIZE has no influence on the units.
    return DialogUnits{std::max(1, fm.averageCharWidth()), std::max(1, fm.height())};
}

void SetPresParams(HWND hwnd, ULONG cPresParams, const DLGPRESPARAM* aPresParams)
{
    for (ULONG i = 0; i < cPresParams; ++i) {
        const DLGPRESPARAM& pp = aPresParams[i];
        LONG lValue = pp.lValue;
        if (pp.psz != nullptr) {
            // The length counts the terminating zero: "8.Helv" goes in as 7 bytes.
            WinSetPresParam(hwnd, pp.id, static_cast<ULONG>(std::strlen(pp.psz) + 1), const_cast<char*>(pp.psz));
        } else {
            WinSetPresParam(hwnd, pp.id, sizeof lValue, &lValue);
        }
    }
}

// False also for a handle that is no longer in the window table.
bool IsClass(HWND hwnd, PCSZ pszClass)
{
    auto w = FindWindow(hwnd);
    return w && w->cls->name == pszClass;
}

// The dialog's items with WS_TABSTOP, in template order.
std::vector<HWND> TabStops(HWND hwndDlg)
{
    std::vector<HWND> stops;
    for (HWND h : ChildrenOf(hwndDlg)) {
        // Read afresh at each call, so a WS_TABSTOP set or cleared while the dialog is open counts
        // from the next Tab.
        if ((StyleOf(h) & WS_TABSTOP) != 0) {
            stops.push_back(h);
        }
    }
    return stops;
}

// The first push button of the dialog for which pred holds.
template <class Pred>
HWND FindButton(HWND hwndDlg, Pred pred)
{
    for (HWND h : ChildrenOf(hwndDlg)) {
        // The class is tested first because low style bits mean different things in different
        // classes; pred may read BS_ bits only on a push button. When several buttons match, the
        // first wins.
        if (IsClass(h, WC_BUTTON) && pred(h)) {
            return h;
        }
    }
    return NULLHANDLE;
}

// Moves round the tab stops as a ring. When the focus is on none of them, it goes to the first, in
// either direction.
void MoveFocus(HWND hwndDlg, bool fForward)
{
    const std::vector<HWND> stops = TabStops(hwndDlg);
    if (stops.empty()) {
        return;
    }
    const HWND hwndFocus = WinQueryFocus(HWND_DESKTOP);
    const auto it = std::find(stops.begin(), stops.end(), hwndFocus);
    size_t i = it == stops.end() ? 0 : static_cast<size_t>(it - stops.begin());
    if (it != stops.end()) {
        // Adding the size before subtracting keeps the unsigned index from wrapping below zero:
        // with 3 stops, back from 0 is (0 + 3 - 1) % 3 = 2, and forward from 2 is 3 % 3 = 0.
        i = fForward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
    }
    WinSetFocus(HWND_DESKTOP, stops[i]);
}

// TRUE means the key was used, FALSE that the dialog had no use for it. Releases are refused
// first, so one keystroke acts once.
MRESULT DialogKey(HWND hwndDlg, MPARAM mp1, MPARAM mp2)
{
    const USHORT fs = SHORT1FROMMP(mp1);
    if ((fs & KC_KEYUP) != 0) {
        return MRFROMLONG(FALSE);
    }
    if ((fs & KC_VIRTUALKEY) != 0) {
        switch (SHORT2FROMMP(mp2)) {
        case VK_ESC:
            // Posted, not sent, so the dialog procedure handles it as an ordinary command after
            // this key is finished.
            WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return MRFROMLONG(TRUE);
        case VK_NEWLINE:
        case VK_ENTER:
            if (HWND hwndDefault = FindButton(hwndDlg, [](HWND h) { return (StyleOf(h) & BS_DEFAULT) != 0; })) {
                PressButton(hwndDefault, false);
            }
            // Enter counts as used even when the dialog has no default button.
            return MRFROMLONG(TRUE);
        case VK_TAB:
        case VK_BACKTAB:
            // Backward for Backtab, with or without Shift, and for Shift+Tab.
            MoveFocus(hwndDlg, SHORT2FROMMP(mp2) == VK_TAB && (fs & KC_SHIFT) == 0);
            return MRFROMLONG(TRUE);
        default: break;
        }
    }
    const USHORT usch = SHORT1FROMMP(mp2);
    // The 0x80 limit keeps isalnum to ASCII, so only ASCII letters and digits can be mnemonics
    // here. Since ch is then never 0, a button without a mnemonic, for which MnemonicOf gives 0,
    // cannot match.
    if ((fs & KC_CHAR) != 0 && usch < 0x80 && std::isalnum(usch)) {
        const char ch = static_cast<char>(std::tolower(usch));
        if (HWND hwndButton = FindButton(hwndDlg, [ch](HWND h) { return MnemonicOf(TextOf(h)) == ch; })) {
            PressButton(hwndButton, false);
            return MRFROMLONG(TRUE);
        }
    }
    return MRFROMLONG(FALSE);
}

void PaintDialog(HWND hwndDlg)
{
    const bool fBorder = (StyleOf(hwndDlg) & FS_DLGBORDER) != 0;
    const int cxBorder = static_cast<int>(WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME));
    const QColor clrBack = ControlBackgroundOf(hwndDlg);
    PaintControl(hwndDlg, [&](QPainter& painter, const QRect& rc) {
        painter.fillRect(rc, clrBack);
        if (!fBorder) {
            return;
        }
        const QColor clrLight = QColor::fromRgb(ColorOfIndex(CLR_WHITE));
        const QColor clrDark = QColor::fromRgb(ColorOfIndex(CLR_DARKGRAY));
        painter.fillRect(QRect(rc.left(), rc.top(), rc.width(), cxBorder), clrLight);
        painter.fillRect(QRect(rc.left(), rc.top(), cxBorder, rc.height()), clrLight);
        // QRect's bottom() is the last row inside, hence the + 1: with height 100 and a border of
        // 3, the strip starts at 99 - 3 + 1 = 97 and covers rows 97 to 99. The dark edges are
        // painted last and so own the two corners they share with the light ones.
        painter.fillRect(QRect(rc.left(), rc.bottom() - cxBorder + 1, rc.width(), cxBorder), clrDark);
        painter.fillRect(QRect(rc.right() - cxBorder + 1, rc.top(), cxBorder, rc.height()), clrDark);
    });
}

// The host's title bar and its Close button are the template's FCF_TITLEBAR and FCF_SYSMENU.
void DecorateDialog(HWND hwndDlg, const DLGTEMPLATE& t)
{
    auto w = FindWindow(hwndDlg);
    // Only a top-level widget has a host frame to decorate.
    if (!w || w->widget == nullptr || !w->widget->isWindow()) {
        return;
    }
    Qt::WindowFlags fl = Qt::Dialog;
    if ((t.flCreateFlags & FCF_TITLEBAR) == 0) {
        fl |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint switches off Qt's default title bar buttons, so Close appears only
        // when FCF_SYSMENU asks for it below.
        fl |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if ((t.flCreateFlags & FCF_SYSMENU) != 0) {
            fl |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
    }
    // Qt hides a widget whose window flags change, so this belongs before the dialog is shown.
    w->widget->setWindowFlags(fl);
    w->widget->setWindowTitle(QString::fromUtf8(t.pszTitle != nullptr ? t.pszTitle : ""));
    PlaceWidget(*w);
}

HWND BuildDialog(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, ULONG idDlg, const DLGTEMPLATE& t)
{
    const DialogUnits du = UnitsOfDefaultFont();
    // WS_VISIBLE is held back so that the items and WM_INITDLG are finished before anything
    // appears; WinDlgBox shows the dialog later, whether or not the template had the style.
    const HWND hwndDlg = WinCreateWindow(hwndParent, kDialogClass, t.pszTitle, t.flStyle & ~WS_VISIBLE, du.Across(t.x),
                                         du.Up(t.y), du.Across(t.cx), du.Up(t.cy), hwndOwner, HWND_TOP, idDlg, nullptr,
                                         nullptr);
    if (hwndDlg == NULLHANDLE) {
        return NULLHANDLE;
    }
    DecorateDialog(hwndDlg, t);
    SetPresParams(hwndDlg, t.cPresParams, t.aPresParams);
    for (ULONG i = 0; i < t.cItems; ++i) {
        const DLGITEM& item = t.aItems[i];
        // An item whose class is unknown is left out; the dialog works with the rest.
        const HWND hwndItem = WinCreateWindow(hwndDlg, item.pszClass, item.pszText, item.flStyle, du.Across(item.x),
                                              du.Up(item.y), du.Across(item.cx), du.Up(item.cy), hwndDlg, HWND_TOP,
                                              item.id, const_cast<void*>(item.pCtlData), nullptr);
        if (hwndItem != NULLHANDLE) {
            SetPresParams(hwndItem, item.cPresParams, item.aPresParams);
        }
    }
    if (auto w = FindWindow(hwndDlg)) {
        std::lock_guard guard(g_tableLock);
        // The program's procedure goes in only after the items exist, so notifications sent while
        // they are being created, such as EN_CHANGE, do not reach it before WM_INITDLG.
        w->pfn = pfnDlgProc;
    }
    // Must exist before WM_INITDLG is sent, or a WinDismissDlg from that message would find no
    // entry and fail.
    g_dialogs.Make(hwndDlg);
    return hwndDlg;
}

}  // namespace

}  // namespace vtx::win

using namespace vtx::win;

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE /*hmod*/, ULONG idDlg, PVOID pCreateParams)
{
    if (!OnWindowThread() || ThisThread()->hmq == NULLHANDLE) {
        SetLastError(CurrentAnchor(), PMERR_WRONG_THREAD, "WinDlgBox: dialogs belong to the window thread's queue.");
        return DID_ERROR;
    }
    const Resource res = FindResource(ResourceType::Dialog, idDlg);
    // The size covers the DLGTEMPLATE alone; items and presentation parameters hang off it by
    // pointer. A null procedure is reported with the same error.
    if (res.pData == nullptr || res.cb != sizeof(DLGTEMPLATE) || pfnDlgProc == nullptr) {
        SetLastError(CurrentAnchor(), PMERR_RESOURCE_NOT_FOUND, "WinDlgBox: no such dialog template.");
        return DID_ERROR;
    }
    const HWND hwndDlg = BuildDialog(hwndParent, hwndOwner, pfnDlgProc, idDlg,
                                     *static_cast<const DLGTEMPLATE*>(res.pData));
    if (hwndDlg == NULLHANDLE) {
        return DID_ERROR;
    }
    const std::vector<HWND> stops = TabStops(hwndDlg);
    const HWND hwndFirst = stops.empty() ? NULLHANDLE : stops.front();
    // TRUE from the procedure means it placed the focus itself, and the first tab stop is then
    // left alone.
    const bool fFocusTaken = LONGFROMMR(WinSendMsg(hwndDlg, WM_INITDLG, MPFROMHWND(hwndFirst),
                                                   MPFROMP(pCreateParams))) != FALSE;

    // The owner takes no input while its dialog is open.
    ModalLoop modal(hwndOwner);
    ULONG ulResult = DID_ERROR;
    bool fShown = false;
    // A dialog dismissed during WM_INITDLG is never shown and calls neither probe hook; its result
    // is still collected by the condition given to Run.
    if (const Dialog* d = g_dialogs.Find(hwndDlg); d != nullptr && !d->fDone) {
        WinShowWindow(hwndDlg, TRUE);
        if (QWidget* pTop = TopLevelOf(hwndDlg)) {
            RaiseWindow(pTop);
        }
        if (!fFocusTaken && hwndFirst != NULLHANDLE) {
            WinSetFocus(HWND_DESKTOP, hwndFirst);
        }
        fShown = true;
        if (g_probeHooks.pfnDialogShown != nullptr) {
            char szTitle[256] = {};
            WinQueryWindowText(hwndDlg, sizeof szTitle, szTitle);
            g_probeHooks.pfnDialogShown(hwndDlg, hwndOwner, idDlg, szTitle);
        }
    }
    // A WM_QUIT ends the dialog with DID_ERROR, as does its own procedure destroying it.
    modal.Run([hwndDlg, &ulResult] {
        const Dialog* d = g_dialogs.Find(hwndDlg);
        if (d != nullptr && d->fDone) {
            // Copied out because the entry is erased before the function returns.
            ulResult = d->ulResult;
        }
        return d == nullptr || d->fDone;
    });
    if (fShown && g_probeHooks.pfnDialogGone != nullptr) {
        g_probeHooks.pfnDialogGone(hwndDlg);
    }
    g_dialogs.Erase(hwndDlg);
    // The dialog's own procedure may have destroyed the window already.
    if (FindWindow(hwndDlg)) {
        WinDestroyWindow(hwndDlg);
    }
    return ulResult;
}

// Only marks and hides the dialog. The window is destroyed later by WinDlgBox, so a dialog
// procedure may go on using its handle after this call.
BOOL WinDismissDlg(HWND hwndDlg, ULONG ulResult)
{
    if (!FindWindow(hwndDlg)) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinDismissDlg: no such window.");
        return FALSE;
    }
    return LONGFROMMR(RunOnWindowThread(hwndDlg, [hwndDlg, ulResult] {
        Dialog* d = g_dialogs.Find(hwndDlg);
        // An existing window that is not an open dialog is refused here.
        if (d == nullptr) {
            return MRFROMLONG(FALSE);
        }
        d->fDone = true;
        // A second dismissal before the loop looks again replaces the first result.
        d->ulResult = ulResult;
        WinShowWindow(hwndDlg, FALSE);
        // A dismissal served inside WinGetMsg must still end its wait.
        WinPostMsg(NULLHANDLE, WM_NULL, nullptr, nullptr);
        return MRFROMLONG(TRUE);
    }));
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: return MRFROMLONG(FALSE);
    case WM_CHAR: return DialogKey(hwndDlg, mp1, mp2);
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return nullptr;
    case WM_COMMAND: return nullptr;
    case WM_PAINT: PaintDialog(hwndDlg); return nullptr;
    // PaintDialog fills the whole surface itself.
    case WM_ERASEBACKGROUND: return MRFROMLONG(FALSE);
    default: return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const HWND hwndItem = WinWindowFromID(hwndDlg, idItem);
    // A missing item and an item that answers 0 look the same to the caller.
    return hwndItem != NULLHANDLE ? WinSendMsg(hwndItem, msg, mp1, mp2) : nullptr;
}
