// The keyboard: Qt key events as WM_CHAR, accelerator tables as WM_COMMAND for a frame's client, WM_CHAR's
// default handling, and the application-wide input watch that also keeps the pointer's last place. Window
// thread only.
//
// Accelerators are matched before the focus widget sees the key, as the program expects them to work whichever
// window of the frame has the focus, a control of its own included. A key that arrives while a focus the program
// gave is still to be carried out by the host is the program's focus window's (focus.cpp), its frame's keys too.
// A key with Ctrl or Alt that gives a letter of another script than Latin is matched as typed and then as the
// Latin letter at its place (keyplace.h), so that Ctrl+L is the same key under a Russian or Greek layout; its
// WM_CHAR keeps the letter the layout gives.
#include "platform/win/input.h"
#include "platform/win/keyplace.h"
#include "platform/win/resources.h"
#include "platform/win/winstate.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace vtx::win {

namespace {

struct KeyInfo {
    USHORT fs = 0;
    USHORT ch = 0;
    USHORT vk = 0;
    UCHAR scan = 0;
};

// The host's keys that have a virtual key, each once (F1 to F12 follow from their first).
const struct {
    int key;
    USHORT vk;
} kVirtualKeys[] = {
    {Qt::Key_Backspace, VK_BACKSPACE},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_BACKTAB},
    {Qt::Key_Return, VK_NEWLINE},
    {Qt::Key_Enter, VK_ENTER},
    {Qt::Key_Escape, VK_ESC},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CTRL},
    {Qt::Key_Alt, VK_ALT},
    {Qt::Key_CapsLock, VK_CAPSLOCK},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_PageUp, VK_PAGEUP},
    {Qt::Key_PageDown, VK_PAGEDOWN},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
};

KeyInfo KeyInfoOf(const QKeyEvent& event)
{
    KeyInfo info;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier)
        info.fs |= KC_SHIFT;
    if (mods & Qt::ControlModifier)
        info.fs |= KC_CTRL;
    if (mods & Qt::AltModifier)
        info.fs |= KC_ALT;
    if (event.type() == QEvent::KeyRelease) {
        info.fs |= KC_KEYUP;
    } else if (event.isAutoRepeat()) {
        info.fs |= KC_PREVDOWN;
    }
    info.vk = VirtualKeyOf(event.key());
    if (info.vk != 0) {
        info.fs |= KC_VIRTUALKEY;
    }
    info.scan = static_cast<UCHAR>(event.nativeScanCode() & 0xFF);
    if (info.scan != 0) {
        info.fs |= KC_SCANCODE;
    }
    const int key = event.key();
    const QString text = event.text();
    if ((mods & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Hosts give Ctrl+letter as a control code; the program's tables name the letter, in the case typed.
        const char base = (mods & Qt::ShiftModifier) ? 'A' : 'a';
        info.ch = static_cast<USHORT>(base + (key - Qt::Key_A));
    } else if (!text.isEmpty()) {
        const USHORT c = text.at(0).unicode();
        const bool fControlKey = info.vk == VK_NEWLINE || info.vk == VK_ENTER || info.vk == VK_ESC ||
            info.vk == VK_BACKSPACE || info.vk == VK_TAB;
        if ((c >= 0x20 && c != 0x7F) || fControlKey) {
            info.ch = c;
        }
    }
    if (info.ch != 0) {
        info.fs |= KC_CHAR;
    }
    return info;
}

bool Matches(const ACCEL& accel, const KeyInfo& key)
{
    const USHORT fsHeld = key.fs & (KC_SHIFT | KC_CTRL | KC_ALT);
    const bool fCtrl = (accel.fs & AF_CONTROL) != 0;
    const bool fAlt = (accel.fs & AF_ALT) != 0;
    const bool fShift = (accel.fs & AF_SHIFT) != 0;
    if (fCtrl != ((fsHeld & KC_CTRL) != 0) || fAlt != ((fsHeld & KC_ALT) != 0)) {
        return false;
    }
    if ((accel.fs & AF_VIRTUALKEY) != 0) {
        return (key.fs & KC_VIRTUALKEY) != 0 && key.vk == accel.key && fShift == ((fsHeld & KC_SHIFT) != 0);
    }
    if ((accel.fs & AF_CHAR) != 0) {
        return (key.fs & KC_CHAR) != 0 && key.ch == accel.key && (!fShift || (fsHeld & KC_SHIFT) != 0);
    }
    return false;
}

// For the accelerators, the key as the Latin letter at its place: when Ctrl or Alt is held and the key gives a
// character beyond Latin-1 in the active layout. Otherwise, or when the place has no Latin letter, false. The
// letter's case follows Shift alone, as for a Latin key with Ctrl.
bool LatinKeyOf(const QKeyEvent& event, const KeyInfo& typed, KeyInfo* pLatin)
{
    const int key = event.key();
    if ((typed.fs & (KC_CTRL | KC_ALT)) == 0 || key <= 0xFF || key >= Qt::Key_Escape || event.nativeScanCode() == 0) {
        return false;
    }
    xkb_keymap* pKeymap = KeyboardKeymap();
    const char letter = AcceleratorLetterAt(pKeymap, event.nativeScanCode());
    xkb_keymap_unref(pKeymap);
    if (letter == 0) {
        return false;
    }
    *pLatin = typed;
    pLatin->ch = static_cast<USHORT>((typed.fs & KC_SHIFT) != 0 ? letter - 'a' + 'A' : letter);
    pLatin->fs |= KC_CHAR;
    return true;
}

// The WM_COMMAND of the frame's accelerator table for the key, if any.
bool TranslateAccelerator(HWND hwndFrame, const KeyInfo& key)
{
    auto frame = FindWindow(hwndFrame);
    if (!frame || (key.fs & KC_KEYUP) != 0) {
        return false;
    }
    ULONG idAccel;
    HWND hwndTarget;
    {
        std::lock_guard guard(g_tableLock);
        idAccel = frame->idAccel;
        hwndTarget = frame->hwndClient != NULLHANDLE ? frame->hwndClient : hwndFrame;
    }
    if (idAccel == 0) {
        return false;
    }
    const Resource res = FindResource(ResourceType::AccelTable, idAccel);
    if (res.pData == nullptr || res.cb < sizeof(ACCELTABLE)) {
        return false;
    }
    const auto* pTable = static_cast<const ACCELTABLE*>(res.pData);
    for (ULONG i = 0; i < pTable->cAccel; ++i) {
        if (Matches(pTable->aaccel[i], key)) {
            WinPostMsg(hwndTarget, WM_COMMAND, MPFROMSHORT(pTable->aaccel[i].cmd),
                       MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
            return true;
        }
    }
    return false;
}

QPoint g_ptLastPointer;  // window thread
QPoint g_ptButton1Down;  // window thread
QPoint g_ptButton1Up;  // window thread

class InputFilter : public QObject {
protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (pEvent->type() != QEvent::MouseMove) {
                ForgetPendingFocus();  // the click's focus is the host's own
            }
            g_ptLastPointer = static_cast<QMouseEvent*>(pEvent)->globalPosition().toPoint();
            if (pEvent->type() != QEvent::MouseMove && static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton) {
                (pEvent->type() == QEvent::MouseButtonRelease ? g_ptButton1Up : g_ptButton1Down) = g_ptLastPointer;
            }
            break;
        case QEvent::KeyPress: {
            // A disabled window (the owner of an open box) takes no keys, its accelerators included; Qt drops
            // the key after this filter. A key that came before a focus the program gave is carried out is that
            // focus's window's.
            QWidget* pWidget = pObject->isWidgetType() ? static_cast<QWidget*>(pObject) : nullptr;
            if (QWidget* pPending = PendingFocusWidget(); pPending != nullptr && pWidget != nullptr) {
                pWidget = pPending;
            }
            if (pWidget != nullptr && pWidget->isEnabled()) {
                const HWND hwndTop = HwndOfWidget(pWidget->window());
                const auto& event = *static_cast<QKeyEvent*>(pEvent);
                const KeyInfo typed = KeyInfoOf(event);
                KeyInfo latin;
                if (hwndTop != NULLHANDLE &&
                    (TranslateAccelerator(hwndTop, typed) ||
                     (LatinKeyOf(event, typed, &latin) && TranslateAccelerator(hwndTop, latin)))) {
                    return true;
                }
            }
            break;
        }
        default: break;
        }
        return false;
    }
};

}  // namespace

USHORT VirtualKeyOf(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return static_cast<USHORT>(VK_F1 + (key - Qt::Key_F1));
    }
    for (const auto& k : kVirtualKeys) {
        if (k.key == key) {
            return k.vk;
        }
    }
    return 0;
}

int HostKeyOf(USHORT vk)
{
    if (vk >= VK_F1 && vk <= VK_F12) {
        return Qt::Key_F1 + (vk - VK_F1);
    }
    for (const auto& k : kVirtualKeys) {
        if (k.vk == vk) {
            return k.key;
        }
    }
    return 0;
}

void PostCharMessage(HWND hwnd, const QKeyEvent& event)
{
    // The host repeats a held key as release-press pairs; the program sees the presses only.
    if (event.type() == QEvent::KeyRelease && event.isAutoRepeat()) {
        return;
    }
    const KeyInfo key = KeyInfoOf(event);
    QWidget* pPending = PendingFocusWidget();
    const HWND hwndTarget = pPending != nullptr ? HwndOfWidget(pPending) : hwnd;
    WinPostMsg(hwndTarget, WM_CHAR, MPFROMSH2CH(key.fs, 1, key.scan), MPFROM2SHORT(key.ch, key.vk));
}

void InstallInputFilter()
{
    static InputFilter* s_pFilter = nullptr;
    if (s_pFilter == nullptr && qApp != nullptr) {
        s_pFilter = new InputFilter;
        qApp->installEventFilter(s_pFilter);
        g_ptLastPointer = QCursor::pos();
    }
}

QPoint LastPointerPos()
{
    return g_ptLastPointer;
}

QPoint Button1DownPos()
{
    return g_ptButton1Down;
}

QPoint Button1UpPos()
{
    return g_ptButton1Up;
}

MRESULT DefCharProc(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    // A chain that leads back to itself must not recurse without end.
    thread_local int t_depth = 0;
    auto w = FindWindow(hwnd);
    if (!w || t_depth > 32) {
        return MRFROMLONG(FALSE);
    }
    HWND hwndNext;
    {
        std::lock_guard guard(g_tableLock);
        hwndNext = w->hwndOwner != NULLHANDLE && FindWindowLocked(w->hwndOwner) ? w->hwndOwner : w->hwndParent;
    }
    if (!FindWindow(hwndNext)) {
        return MRFROMLONG(FALSE);
    }
    ++t_depth;
    MRESULT mr = WinSendMsg(hwndNext, WM_CHAR, mp1, mp2);
    --t_depth;
    return mr;
}

}  // namespace vtx::win
