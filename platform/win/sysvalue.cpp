// System values, the desktop's screens, colours and pointers: WinQuerySysValue, WinQueryDesktopScreens, the CLR_
// colour table, WinQuerySysPointer, WinSetPointer, WinQueryPointer, WinQueryPointerPos. Any thread; pointer changes run on the window thread.
#include "platform/win/errorinfo.h"
#include "platform/win/winstate.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

#include <atomic>

namespace vtx::win {

namespace {

// A sizing border as thin as the program makes its own, so a frame placed from a saved position keeps it.
constexpr LONG kSizeBorder = 2;
constexpr LONG kDlgFrame = 3;
constexpr LONG kPointer = 32;

std::atomic<HPOINTER> g_hptrCurrent{static_cast<HPOINTER>(SPTR_ARROW)};

Qt::CursorShape ShapeOf(HPOINTER hptr)
{
    switch (static_cast<LONG>(hptr)) {
    case SPTR_WAIT: return Qt::WaitCursor;
    case SPTR_TEXT: return Qt::IBeamCursor;
    case SPTR_MOVE: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

QRect DesktopRect()
{
    // The X root window spans all screens; its origin is the desktop's top-left corner.
    QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen != nullptr ? pScreen->virtualGeometry().united(QRect(0, 0, 1, 1)) : QRect();
}

ULONG ColorOfIndex(LONG lColor)
{
    // The classic sixteen, in the order of their indexes from CLR_BACKGROUND (white) to CLR_PALEGRAY.
    static constexpr ULONG aRgb[] = {0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
                                     0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC};
    switch (lColor) {
    case CLR_WHITE: return 0xFFFFFF;
    case CLR_BLACK:
    case CLR_DEFAULT: return 0x000000;
    default: return lColor >= 0 && lColor <= CLR_PALEGRAY ? aRgb[lColor] : 0x000000;
    }
}

}  // namespace vtx::win

using namespace vtx::win;

LONG WinQuerySysValue(HWND /*hwndDesktop*/, LONG iSysValue)
{
    switch (iSysValue) {
    case SV_CXSCREEN:
    case SV_CYSCREEN: {
        if (!WindowThread()) {
            SetLastError(NULLHANDLE, PMERR_NOT_IN_A_PM_SESSION, "WinQuerySysValue: WinInitialize has not been called.");
            return 0;
        }
        // The screen list belongs to the window thread.
        return LONGFROMMR(RunOnThread(WindowThread(), [iSysValue] {
            const QRect rc = DesktopRect();
            return MRFROMLONG(static_cast<ULONG>(iSysValue == SV_CXSCREEN ? rc.right() + 1 : rc.bottom() + 1));
        }));
    }
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER: return kSizeBorder;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME: return kDlgFrame;
    case SV_CXPOINTER:
    case SV_CYPOINTER: return kPointer;
    default:
        SetLastError(NULLHANDLE, PMERR_PARAMETER_OUT_OF_RANGE, "WinQuerySysValue: unknown system value.");
        return 0;
    }
}

LONG WinQueryDesktopScreens(HWND /*hwndDesktop*/, LONG crclMax, PRECTL arcl)
{
    if (!WindowThread()) {
        SetLastError(NULLHANDLE, PMERR_NOT_IN_A_PM_SESSION,
                     "WinQueryDesktopScreens: WinInitialize has not been called.");
        return 0;
    }
    if (crclMax > 0 && arcl == nullptr) {
        SetLastError(NULLHANDLE, PMERR_INVALID_PARAMETER, "WinQueryDesktopScreens: no rectangles.");
        return 0;
    }
    return LONGFROMMR(RunOnThread(WindowThread(), [crclMax, arcl] {
        QList<QScreen*> screens = QGuiApplication::screens();
        // Qt lists the primary screen first already on X; kept so wherever it stands.
        if (QScreen* pPrimary = QGuiApplication::primaryScreen(); pPrimary != nullptr) {
            screens.removeAll(pPrimary);
            screens.prepend(pPrimary);
        }
        const int cyDesktop = DesktopHeight();
        LONG c = 0;
        for (QScreen* pScreen : screens) {
            if (c < crclMax) {
                const QRect geo = pScreen->geometry();
                arcl[c] = RECTL{geo.left(), cyDesktop - (geo.bottom() + 1), geo.right() + 1, cyDesktop - geo.top()};
            }
            ++c;
        }
        return MRFROMLONG(static_cast<ULONG>(c));
    }));
}

HPOINTER WinQuerySysPointer(HWND /*hwndDesktop*/, LONG iptr, BOOL /*fLoad*/)
{
    switch (iptr) {
    case SPTR_ARROW:
    case SPTR_TEXT:
    case SPTR_WAIT:
    case SPTR_MOVE: return static_cast<HPOINTER>(iptr);
    default:
        SetLastError(NULLHANDLE, PMERR_PARAMETER_OUT_OF_RANGE, "WinQuerySysPointer: unknown pointer.");
        return NULLHANDLE;
    }
}

BOOL WinSetPointer(HWND /*hwndDesktop*/, HPOINTER hptrNew)
{
    auto q = WindowThread();
    if (!q) {
        SetLastError(NULLHANDLE, PMERR_NOT_IN_A_PM_SESSION, "WinSetPointer: WinInitialize has not been called.");
        return FALSE;
    }
    g_hptrCurrent = hptrNew;
    RunOnThread(q, [hptrNew] {
        // The pointer is the application's while it is not the arrow, whatever window it is over.
        while (QApplication::overrideCursor() != nullptr) {
            QApplication::restoreOverrideCursor();
        }
        if (hptrNew != NULLHANDLE && ShapeOf(hptrNew) != Qt::ArrowCursor) {
            QApplication::setOverrideCursor(QCursor(ShapeOf(hptrNew)));
        }
        return MRFROMLONG(TRUE);
    });
    return TRUE;
}

HPOINTER WinQueryPointer(HWND /*hwndDesktop*/)
{
    return g_hptrCurrent;
}

BOOL WinQueryPointerPos(HWND /*hwndDesktop*/, PPOINTL pptl)
{
    auto q = WindowThread();
    if (!q || pptl == nullptr) {
        return FALSE;
    }
    const ULONG packed = LONGFROMMR(RunOnThread(q, [] {
        const QPoint pt = QCursor::pos();
        return MPFROM2SHORT(static_cast<USHORT>(pt.x()), static_cast<USHORT>(RowOf(pt.y(), DesktopHeight())));
    }));
    pptl->x = static_cast<SHORT>(packed & 0xFFFF);
    pptl->y = static_cast<SHORT>(packed >> 16);
    return TRUE;
}
