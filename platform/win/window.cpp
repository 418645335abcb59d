// Classes and windows: WinRegisterClass, WinCreateWindow, WinCreateStdWindow, WinDestroyWindow,
// WinDefWindowProc, WinWindowFromID, WinIsWindow, window text, and the frame's own procedure. The tables are read
// by any thread; windows with a picture are made and destroyed on the window thread only.
//
// A frame is a host window whose client fills it inside its border. The client's WM_CREATE runs inside
// WinCreateStdWindow, before the frame is shown, so a procedure may set up its drawing objects there.
#include "platform/win/controlkit.h"
#include "platform/win/errorinfo.h"
#include "platform/win/input.h"
#include "platform/surface/present.h"
#include "platform/win/winstate.h"

#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vtx::win {

// Lookups hold this lock briefly and hand out shared references, so a Window or WindowClass record
// outlives its table entry for as long as a caller keeps it. The mutex is not recursive: code that
// already holds it must use FindWindowLocked, as FindWindow would lock it a second time.
std::mutex g_tableLock;

namespace {

// The caller holds g_tableLock. The static is built on first use, so it does not depend on the
// initialization order of other files. The map is ordered by handle, and handles count upward, so
// a walk meets older windows first.
std::map<HWND, std::shared_ptr<Window>>& Windows()
{
    static std::map<HWND, std::shared_ptr<Window>> windows;
    return windows;
}
std::map<std::string, std::shared_ptr<WindowClass>>& Classes()
{
    static std::map<std::string, std::shared_ptr<WindowClass>> classes;
    return classes;
}
// Atomic because object windows may be made on any thread with a message queue, and two of them
// must not draw the same handle.
std::atomic<ULONG> g_nextHwnd{0x00010000};

bool IsTopLevel(HWND hwndParent)
{
    return hwndParent == HWND_DESKTOP || hwndParent == NULLHANDLE;
}

// Children of hwnd, deepest last, for destruction in parent-first order.
void CollectTree(HWND hwnd, std::vector<std::shared_ptr<Window>>& out)
{
    // The caller holds g_tableLock for the whole recursion, hence the lookup that does not lock.
    auto w = FindWindowLocked(hwnd);
    if (!w) {
        return;
    }
    out.push_back(w);
    // Records know their parent but not their children, so the whole table is scanned for each
    // window found. For a frame F with client C and a button B in C, out becomes F, C, B. Only the
    // parent link counts; a window merely owned by hwnd is not collected.
    for (auto& [h, child] : Windows()) {
        if (child->hwndParent == hwnd) {
            CollectTree(h, out);
        }
    }
}

}  // namespace

// The caller holds g_tableLock. The result stays usable after the lock is released, though the
// window may by then have left the table.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd)
{
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

std::shared_ptr<Window> FindWindow(HWND hwnd)
{
    std::lock_guard guard(g_tableLock);
    return FindWindowLocked(hwnd);
}

// Gives direct children only, as a copy in handle order, which says nothing of stacking. A child
// may be destroyed once the lock is gone, so look each handle up again before use.
std::vector<HWND> ChildrenOf(HWND hwnd)
{
    std::vector<HWND> children;
    std::lock_guard guard(g_tableLock);
    for (auto& [h, w] : Windows()) {
        if (w->hwndParent == hwnd) {
            children.push_back(h);
        }
    }
    return children;
}

std::shared_ptr<WindowClass> FindClass(const std::string& name)
{
    std::lock_guard guard(g_tableLock);
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : it->second;
}

void RegisterSystemClass(const WindowClass& cls)
{
    std::lock_guard guard(g_tableLock);
    // A name registered before is replaced. Windows already made keep their reference to the
    // earlier class record and their own copy of its procedure, so only later windows get the new
    // one.
    Classes()[cls.name] = std::make_shared<WindowClass>(cls);
}

void RegisterSystemClasses()
{
    // An entry without make gets the plain host widget in WinCreateWindow. Fields not named here
    // stay zero, so these classes reserve no window words.
    const WindowClass aClasses[] = {
        {.name = WC_FRAME, .pfn = FrameWndProc},
        {.name = WC_STATIC, .pfn = StaticWndProc},
        {.name = WC_BUTTON, .pfn = ButtonWndProc},
        {.name = WC_ENTRYFIELD, .pfn = EntryFieldWndProc},
        {.name = WC_SLIDER, .pfn = SliderWndProc},
        {.name = WC_MENU, .pfn = MenuWndProc},
        {.name = kDialogClass, .pfn = WinDefDlgProc},
        {.name = kMessageBoxClass, .pfn = MessageBoxWndProc, .make = MakeMessageBoxWidget},
    };
    for (const WindowClass& cls : aClasses) {
        RegisterSystemClass(cls);
    }
}

MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        return nullptr;
    }
    switch (msg) {
    case WM_QUERYBORDERSIZE: {
        auto* pptl = static_cast<PPOINTL>(PVOIDFROMMP(mp1));
        if (pptl == nullptr) {
            return MRFROMLONG(FALSE);
        }
        std::lock_guard guard(g_tableLock);
        pptl->x = w->cxBorder;
        pptl->y = w->cyBorder;
        return MRFROMLONG(TRUE);
    }
    case WM_SETBORDERSIZE: {
        {
            // The inner block releases the table lock before the layout runs; both sizes change
            // under one lock, so a reader holding it sees a matching pair.
            std::lock_guard guard(g_tableLock);
            w->cxBorder = static_cast<LONG>(LONGFROMMP(mp1));
            w->cyBorder = static_cast<LONG>(LONGFROMMP(mp2));
        }
        LayoutFrame(hwnd);
        return MRFROMLONG(TRUE);
    }
    case WM_CLOSE:
    case WM_ACTIVATE:
        // The frame's own events belong to the program's client.
        if (HWND hwndClient = w->hwndClient; hwndClient != NULLHANDLE && FindWindow(hwndClient)) {
            // The client's result becomes the frame's. While the client is still in its WM_CREATE,
            // hwndClient is not yet set and these messages take the default path below.
            return WinSendMsg(hwndClient, msg, mp1, mp2);
        }
        break;
    default: break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace vtx::win

using namespace vtx::win;

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData)
{
    // Names beginning with '#' are kept for the layer, such as "#dialog"; refusing them here stops
    // a program from replacing those classes.
    if (pszClassName == nullptr || *pszClassName == '\0' || *pszClassName == '#' || pfnWndProc == nullptr) {
        SetLastError(hab, PMERR_INVALID_PARAMETER, "WinRegisterClass: a class needs a name and a procedure.");
        return FALSE;
    }
    // CurrentAnchor gives NULLHANDLE before WinInitialize, so the comparison alone would accept a
    // null anchor on such a thread.
    if (hab == NULLHANDLE || hab != CurrentAnchor()) {
        SetLastError(hab, PMERR_INVALID_HAB, "WinRegisterClass: the anchor block is not the calling thread's.");
        return FALSE;
    }
    WindowClass cls;
    cls.name = pszClassName;
    cls.pfn = pfnWndProc;
    cls.flStyle = flStyle;
    cls.cbWindowData = cbWindowData;
    RegisterSystemClass(cls);
    return TRUE;
}

// All checks come before anything is built, so an early failure leaves nothing to undo. Then the
// record, canvas and widget are made, the record enters the table, the widget is placed, and
// WM_CREATE runs on the calling thread. The procedure can therefore already look up its own window
// and make children in it.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams)
{
    auto cls = FindClass(pszClass != nullptr ? pszClass : "");
    if (!cls) {
        SetLastError(NULLHANDLE, PMERR_INVALID_CLASS, "WinCreateWindow: the class is not registered.");
        return NULLHANDLE;
    }
    auto self = ThisThread();
    if (self->hmq == NULLHANDLE) {
        SetLastError(NULLHANDLE, PMERR_NO_MSG_QUEUE, "WinCreateWindow: the calling thread has no message queue.");
        return NULLHANDLE;
    }
    // An object window has no widget and no canvas. It needs a message queue, but not the window
    // thread.
    const bool fObject = hwndParent == HWND_OBJECT;
    std::shared_ptr<Window> parent;
    if (!fObject && !IsTopLevel(hwndParent)) {
        parent = FindWindow(hwndParent);
        if (!parent) {
            SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinCreateWindow: the parent is no window.");
            return NULLHANDLE;
        }
    }
    // A child must share its parent's queue. WinDestroyWindow relies on this when it cleans up a
    // whole tree under one queue's lock.
    if (!fObject && (!self->fWindowThread || (parent && parent->queue != self))) {
        SetLastError(NULLHANDLE, PMERR_WRONG_THREAD,
                     "WinCreateWindow: windows with a picture belong to the window thread.");
        return NULLHANDLE;
    }
    if (parent && !parent->widget) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinCreateWindow: an object window holds no children.");
        return NULLHANDLE;
    }

    auto w = std::make_shared<Window>();
    w->hwnd = g_nextHwnd++;
    w->cls = cls;
    w->queue = self;
    w->pfn = cls->pfn;
    // Visibility is held back until WM_CREATE has succeeded; the caller's flStyle still carries
    // the bit for the test at the end.
    w->flStyle = flStyle & ~WS_VISIBLE;
    w->id = id;
    // A NULLHANDLE parent is stored as HWND_DESKTOP, so top-level windows share one parent value
    // in the table.
    w->hwndParent = fObject ? HWND_OBJECT : (parent ? hwndParent : HWND_DESKTOP);
    w->hwndOwner = hwndOwner;
    w->text = pszName != nullptr ? pszName : "";
    // Right and top edges lie outside the window: x 10, y 20, cx 100, cy 50 gives {10, 20, 110,
    // 70}. A negative size counts as zero, so x 10 with cx -5 gives an empty width from 10 to 10.
    w->rcl = RECTL{x, y, x + std::max<LONG>(cx, 0), y + std::max<LONG>(cy, 0)};
    w->words.assign(cls->cbWindowData, 0);
    const bool fFrame = cls->name == WC_FRAME;
    // For a frame the control data is its FCF_ flags. They are read here because the host widget
    // below is built from them.
    if (fFrame && pCtlData != nullptr) {
        w->flFrame = *static_cast<const ULONG*>(pCtlData);
    }
    if (!fObject) {
        if (!fFrame) {
            w->surface = std::make_shared<Canvas>();
            w->surface->hwnd = w->hwnd;
        }
        // The toolkit composes a window with children: the parent leaves direct presentation to it.
        if (parent && parent->surface && parent->surface->fDirect.load()) {
            StopDirectPresentation(*parent);
        }
        QWidget* pParentWidget = parent ? parent->widget : nullptr;
        // A class with its own make decides on the widget alone; the frame flags reach only the
        // plain host widget.
        w->widget = cls->make ? cls->make(w->hwnd, pParentWidget)
                              : MakeHostWidget(w->hwnd, pParentWidget, fFrame, w->flFrame);
        if (cls->name == WC_STATIC) {
            // A static only shows: it never has the keyboard, and the keyboard's way passes it by.
            w->widget->setFocusPolicy(Qt::NoFocus);
        }
    }
    {
        std::lock_guard guard(g_tableLock);
        // Entered only now, with widget and surface set, so another thread cannot find a
        // half-built window. Until this point a lookup of the new handle gives null, even from the
        // widget's own construction.
        Windows()[w->hwnd] = w;
    }
    if (w->widget) {
        PlaceWidget(*w);
        // Only HWND_BOTTOM changes the stacking here; any other value leaves the widget where the
        // toolkit put it.
        if (hwndInsertBehind == HWND_BOTTOM) {
            w->widget->lower();
        }
    }
    // The members run in the reverse order of the parameters, cy before cx and y before x. The
    // procedure sees the caller's own values: the style with WS_VISIBLE, sizes not clamped, and a
    // name that may be null.
    CREATESTRUCT cs{pPresParams, pCtlData, id,      hwndInsertBehind, hwndOwner,         cy,        cx,
                    y,           x,        flStyle, pszName,          cls->name.c_str(), hwndParent};
    // Anything but null means refusal. The window then gets WM_DESTROY like any other, and
    // children it made go with it. The error is set after the destruction so that it is the one
    // the caller finds.
    if (w->pfn(w->hwnd, WM_CREATE, MPFROMP(pCtlData), MPFROMP(&cs)) != nullptr) {
        WinDestroyWindow(w->hwnd);
        SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "WinCreateWindow: the window refused its creation.");
        return NULLHANDLE;
    }
    if ((flStyle & WS_VISIBLE) != 0) {
        WinShowWindow(w->hwnd, TRUE);
    }
    return w->hwnd;
}

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG styleClient, HMODULE /*hmod*/, ULONG idResources, HWND* phwndClient)
{
    ULONG flFrame = pflCreateFlags != nullptr ? *pflCreateFlags : 0;
    // Made hidden and with zero size, so that nothing appears before the client exists and has
    // been laid out.
    HWND hwndFrame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0, 0, NULLHANDLE,
                                     HWND_TOP, idResources, &flFrame, nullptr);
    if (hwndFrame == NULLHANDLE) {
        return NULLHANDLE;
    }
    auto frame = FindWindow(hwndFrame);
    LONG border = 0;
    // The first matching flag wins: FCF_SIZEBORDER together with FCF_BORDER gives the sizing
    // border, not 1. One width serves both axes.
    if ((flFrame & FCF_SIZEBORDER) != 0) {
        border = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    } else if ((flFrame & FCF_DLGBORDER) != 0) {
        border = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    } else if ((flFrame & FCF_BORDER) != 0) {
        border = 1;
    }
    {
        std::lock_guard guard(g_tableLock);
        frame->cxBorder = border;
        frame->cyBorder = border;
        frame->idAccel = (flFrame & FCF_ACCELTABLE) != 0 ? idResources : 0;
    }
    if (pszClientClass != nullptr && *pszClientClass != '\0') {
        // The client has WS_VISIBLE from the start, but its frame is still hidden, so it appears
        // together with the frame.
        HWND hwndClient = WinCreateWindow(hwndFrame, pszClientClass, nullptr, styleClient | WS_VISIBLE, 0, 0, 0, 0,
                                          hwndFrame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
        if (hwndClient == NULLHANDLE) {
            // Saved first, because destroying the frame runs window procedures that may set
            // another error. ERRORIDERROR then takes the error code out of the full id.
            const ERRORID err = WinGetLastError(CurrentAnchor());
            WinDestroyWindow(hwndFrame);
            SetLastError(NULLHANDLE, ERRORIDERROR(err), "WinCreateStdWindow: the client window cannot be created.");
            return NULLHANDLE;
        }
        {
            std::lock_guard guard(g_tableLock);
            frame->hwndClient = hwndClient;
        }
        if (phwndClient != nullptr) {
            *phwndClient = hwndClient;
        }
    } else if (phwndClient != nullptr) {
        *phwndClient = NULLHANDLE;
    }
    // The client was made 0 by 0. The layout waits until the border and hwndClient are stored,
    // since it sizes the client from them.
    LayoutFrame(hwndFrame);
    if ((flStyle & WS_VISIBLE) != 0) {
        WinShowWindow(hwndFrame, TRUE);
    }
    return hwndFrame;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinDestroyWindow: no such window.");
        return FALSE;
    }
    // Window procedures and widgets belong to the owning thread, so the call is repeated there
    // while this one waits. If the window has gone by then, the repeated call returns FALSE.
    if (w->queue != ThisThread()) {
        return LONGFROMMR(RunOnWindowThread(hwnd, [hwnd] { return MRFROMLONG(WinDestroyWindow(hwnd)); }));
    }
    std::vector<std::shared_ptr<Window>> tree;
    {
        std::lock_guard guard(g_tableLock);
        // The shared references in tree keep the records alive after they are erased from the
        // table, for the steps that follow.
        CollectTree(hwnd, tree);
    }
    // No lock is held here, so a procedure may call back into the window functions. The whole tree
    // is still in the table, and a parent hears WM_DESTROY before its children, so it can still
    // query them.
    for (auto& node : tree) {
        node->pfn(node->hwnd, WM_DESTROY, nullptr, nullptr);
    }
    {
        std::lock_guard guard(g_tableLock);
        for (auto& node : tree) {
            // From here on lookups of these handles give null on every thread.
            Windows().erase(node->hwnd);
        }
    }
    for (auto& node : tree) {
        ForgetAccessible(node->hwnd);
    }
    {
        auto self = ThisThread();
        // The calling thread owns the whole tree, so its queue is the only one to clean. Handles
        // left in these lists would name windows that no longer exist.
        std::lock_guard guard(self->lock);
        for (auto& node : tree) {
            std::erase(self->invalid, node->hwnd);
            std::erase(self->dirty, node->hwnd);
            std::erase(self->dirtyDirect, node->hwnd);
        }
    }
    for (auto& node : tree) {
        if (node->surface) {
            // Before the toolkit destroys the X window: no drawing thread copies into it any more.
            SetPresentWindow(*node->surface, 0);
            // Another holder may keep the canvas longer than the window lives; the cleared handle
            // no longer leads it to a window.
            std::lock_guard guard(node->surface->lock);
            node->surface->hwnd = NULLHANDLE;
        }
    }
    // Qt deletes the child widgets with their parent.
    delete w->widget;
    return TRUE;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CHAR: return DefCharProc(hwnd, mp1, mp2);
    // Posted rather than sent, so the caller returns first and the message loop meets WM_QUIT in
    // its turn.
    case WM_CLOSE: WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr); return nullptr;
    case WM_PAINT: {
        // Nothing is drawn, but the pair marks the update region as painted; without it the window
        // would stay invalid and WM_PAINT would come again.
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinEndPaint(hps);
        return nullptr;
    }
    case WM_SETWINDOWPARAMS: {
        auto* pwp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
        // Only the text is handled here; a request without WPM_TEXT is answered FALSE.
        if (pwp == nullptr || (pwp->fsStatus & WPM_TEXT) == 0) {
            return MRFROMLONG(FALSE);
        }
        auto w = FindWindow(hwnd);
        if (!w) {
            return MRFROMLONG(FALSE);
        }
        std::string textOld;
        {
            std::lock_guard guard(g_tableLock);
            // The old text is taken in the same locked step that stores the new one, so the
            // accessibility notice below reports the text really replaced. A null pointer stores
            // an empty text.
            textOld = std::exchange(w->text, pwp->pszText != nullptr ? pwp->pszText : "");
        }
        NotifyAccessibleText(hwnd, textOld, TextOf(hwnd));
        if (w->widget) {
            // Only a top-level widget has a title bar to change; a child window just repaints.
            // Window text is taken as UTF-8.
            if (w->widget->isWindow()) {
                w->widget->setWindowTitle(QString::fromUtf8(w->text.c_str()));
            }
            w->widget->update();
        }
        return MRFROMLONG(TRUE);
    }
    case WM_PRESPARAMCHANGED:
        // The window draws itself anew in its new colours.
        if (auto w = FindWindow(hwnd); w && w->widget) {
            // A window with a canvas must draw into it again, so it is invalidated. A frame has
            // none, and the widget's repaint is enough.
            if (w->surface) {
                WinInvalidateRect(hwnd, nullptr, FALSE);
            }
            w->widget->update();
        }
        return nullptr;
    default: return nullptr;
    }
}

HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    // Searches direct children only. If several share an id, the one with the lowest handle is
    // found. Top-level windows are stored under HWND_DESKTOP, so that is the parent to ask with.
    std::lock_guard guard(g_tableLock);
    for (auto& [h, w] : Windows()) {
        if (w->hwndParent == hwndParent && w->id == id) {
            return h;
        }
    }
    return NULLHANDLE;
}

BOOL WinIsWindow(HAB /*hab*/, HWND hwnd)
{
    // The answer holds only for the moment of the lookup; another thread may destroy the window
    // right after.
    return FindWindow(hwnd) ? TRUE : FALSE;
}

// The text travels as a message, so a window's procedure can act on the change or refuse it.
// WinSendMsg returns only when the message has been handled, which is why wp can live on this
// stack.
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    WNDPARAMS wp{};
    wp.fsStatus = WPM_TEXT;
    wp.pszText = const_cast<PSZ>(pszText != nullptr ? pszText : "");
    wp.cchText = static_cast<ULONG>(std::strlen(wp.pszText));
    if (!FindWindow(hwnd)) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinSetWindowText: no such window.");
        return FALSE;
    }
    return LONGFROMMR(WinSendMsg(hwnd, WM_SETWINDOWPARAMS, MPFROMP(&wp), nullptr)) != 0 ? TRUE : FALSE;
}

// Reads the stored text directly, without sending a message. A text too long for the buffer is
// cut: "Volume" with a buffer of 4 gives "Vol", a terminating null and the result 3. Lengths count
// bytes.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer)
{
    auto w = FindWindow(hwnd);
    if (!w || pchBuffer == nullptr || cchBufferMax <= 0) {
        // Only a missing window sets the last error; a null buffer or a size of zero or less just
        // gives 0.
        if (!w) {
            SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinQueryWindowText: no such window.");
        }
        return 0;
    }
    std::lock_guard guard(g_tableLock);
    const LONG cch = std::min<LONG>(static_cast<LONG>(w->text.size()), cchBufferMax - 1);
    std::memcpy(pchBuffer, w->text.data(), static_cast<size_t>(cch));
    pchBuffer[cch] = '\0';
    return cch;
}
