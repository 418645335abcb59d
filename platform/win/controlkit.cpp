// The control files' shared helpers (controlkit.h): painting a control's surface, presentation-parameter colours
// and fonts, window text, owner notification. Window thread, except the table reads, which lock.
#include "platform/win/controlkit.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstring>

namespace vtx::win {

// The callback paints the whole surface, not just the invalid part, while the surface's lock is
// held. A window that is gone, has no surface or has a null image is skipped, and paint is then
// not called.
void PaintControl(HWND hwnd, const std::function<void(QPainter& painter, const QRect& rc)>& paint)
{
    // Validated before painting, so an invalidation that arrives while the control paints is not
    // wiped out afterwards. It also happens when there turns out to be nothing to paint on.
    WinValidateRect(hwnd, nullptr, FALSE);
    auto w = FindWindow(hwnd);
    if (!w || !w->surface) {
        return;
    }
    {
        std::lock_guard guard(w->surface->lock);
        if (w->surface->image.isNull()) {
            return;
        }
        // A control's painting may count on a new painter's pen, brush and font.
        EndKeptPainter(*w->surface);
        QPainter painter(&w->surface->image);
        const QRect rcAll(QPoint(0, 0), PelSize(w->surface->image));
        paint(painter, rcAll);
        AddDamage(*w->surface, rcAll);
    }
    // Announced only after the inner block has released the surface's lock.
    SurfaceChanged(hwnd);
}

// A result length of 0 means neither parameter is set; only then does lDefault count, and it is a
// colour index, not an RGB value. The mask keeps the low 24 bits.
QColor PresColor(HWND hwnd, ULONG idRgb, ULONG idIndex, LONG lDefault)
{
    ULONG idFound = 0;
    ULONG rgb = 0;
    if (WinQueryPresParam(hwnd, idRgb, idIndex, &idFound, 4, &rgb, QPF_ID2COLORINDEX) == 0) {
        rgb = ColorOfIndex(lDefault);
    }
    return QColor::fromRgb(rgb & 0xFFFFFF);
}

int QtAlignment(ULONG flDT)
{
    // Centre wins if both centre and right are set; with neither, the text goes left. The vertical
    // flags follow the same pattern, falling back to the top.
    int flags = (flDT & DT_CENTER) != 0 ? Qt::AlignHCenter : (flDT & DT_RIGHT) != 0 ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (flDT & DT_VCENTER) != 0 ? Qt::AlignVCenter : (flDT & DT_BOTTOM) != 0 ? Qt::AlignBottom : Qt::AlignTop;
    return flags;
}

QString QtMnemonicText(const QString& text)
{
    QString s = text;
    // The order matters: existing ampersands are doubled first, or the one made from the tilde
    // would be doubled too. "~Save & exit" becomes "&Save && exit".
    s.replace('&', "&&").replace('~', '&');
    return s;
}

QFont FontOfFace(const QString& face)
{
    QFont font;
    // Only the start of the name picks the family, so "Courier Bold" gives the system's fixed
    // font, in bold; any other face becomes a sans serif.
    if (face.startsWith("System VIO", Qt::CaseInsensitive) || face.startsWith("Courier", Qt::CaseInsensitive)) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setFamily("Sans Serif");
        font.setStyleHint(QFont::SansSerif);
    }
    font.setBold(face.contains("Bold", Qt::CaseInsensitive));
    font.setItalic(face.contains("Italic", Qt::CaseInsensitive));
    return font;
}

// Splits "points.face" at the first dot: "8.Courier" at 96 dpi gives 8 * 96 / 72 = 10.67, so 11
// pels. Without a dot, or with one in front, the whole string is the face and the system font's
// size stays, as it does when the number cannot be read.
QFont FontOfName(const std::string& nameSize)
{
    const QString all = QString::fromUtf8(nameSize.c_str());
    const qsizetype dot = all.indexOf('.');
    const double points = dot > 0 ? all.left(dot).toDouble() : 0.0;
    const QString face = dot > 0 ? all.mid(dot + 1) : all;
    QFont font = FontOfFace(face);
    if (points > 0) {
        // Surfaces are device pels: the point size becomes pels at the screen's resolution.
        QScreen* pScreen = QGuiApplication::primaryScreen();
        const double dpi = pScreen != nullptr ? pScreen->logicalDotsPerInchY() : 96.0;
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * dpi / 72.0))));
    }
    return font;
}

QFont PresFont(HWND hwnd)
{
    char sz[64] = {};
    ULONG idFound = 0;
    // One byte less than the buffer is offered, so the zeroed last byte always ends the string.
    if (WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, &idFound, sizeof sz - 1, sz, 0) == 0) {
        return FontOfName("");
    }
    return FontOfName(sz);
}

void PelLine(QPainter& painter, const QPoint& a, const QPoint& b, const QColor& clr)
{
    // A fill includes both end points and does not depend on the painter's pen: (2,5) to (6,5)
    // colours five pels.
    painter.fillRect(QRect(a, b).normalized(), clr);
}

void PelFrame(QPainter& painter, const QRect& rc, const QColor& clr)
{
    PelBevel(painter, rc, clr, clr);
}

void PelBevel(QPainter& painter, const QRect& rc, const QColor& clrTopLeft, const QColor& clrBottomRight)
{
    PelLine(painter, rc.topLeft(), rc.topRight(), clrTopLeft);
    PelLine(painter, rc.topLeft(), rc.bottomLeft(), clrTopLeft);
    // Drawn after the top and left edges, so the top-right and bottom-left corners take the second
    // colour.
    PelLine(painter, rc.bottomLeft(), rc.bottomRight(), clrBottomRight);
    PelLine(painter, rc.topRight(), rc.bottomRight(), clrBottomRight);
}

void PelFocusFrame(QPainter& painter, const QRect& rc, const QColor& clr)
{
    if (rc.isEmpty()) {
        return;
    }
    // Every second pel is set, which gives a dotted line: edges at 0 and 4 get dots at 0, 2 and 4.
    for (int x = rc.left(); x <= rc.right(); x += 2) {
        painter.fillRect(QRect(x, rc.top(), 1, 1), clr);
        painter.fillRect(QRect(x, rc.bottom(), 1, 1), clr);
    }
    for (int y = rc.top(); y <= rc.bottom(); y += 2) {
        painter.fillRect(QRect(rc.left(), y, 1, 1), clr);
        painter.fillRect(QRect(rc.right(), y, 1, 1), clr);
    }
}

void DrawControlText(QPainter& painter, const QRect& rc, const std::string& text, ULONG flDT)
{
    painter.drawText(rc, Qt::TextSingleLine | Qt::TextShowMnemonic | QtAlignment(flDT),
                     QtMnemonicText(QString::fromUtf8(text.c_str())));
}

char MnemonicOf(const std::string& text)
{
    const size_t i = text.find('~');
    if (i == std::string::npos || i + 1 >= text.size()) {
        return 0;
    }
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // allow. "E~xit" gives 'x'; no tilde, or one at the very end, gives 0.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
}

// Returns a copy made under the table lock. An unknown window reads as empty text, just like a
// window without any.
std::string TextOf(HWND hwnd)
{
    std::lock_guard guard(g_tableLock);
    auto w = FindWindowLocked(hwnd);
    return w ? w->text : std::string();
}

ULONG StyleOf(HWND hwnd)
{
    std::lock_guard guard(g_tableLock);
    auto w = FindWindowLocked(hwnd);
    return w ? w->flStyle : 0;
}

ULONG IdOf(HWND hwnd)
{
    std::lock_guard guard(g_tableLock);
    auto w = FindWindowLocked(hwnd);
    return w ? w->id : 0;
}

HWND OwnerOf(HWND hwnd)
{
    std::lock_guard guard(g_tableLock);
    auto w = FindWindowLocked(hwnd);
    return w ? w->hwndOwner : NULLHANDLE;
}

// Returns false and leaves *pText alone if the parameters carry no text. A null pointer with
// WPM_TEXT set counts as empty text and succeeds.
bool TextOfParams(MPARAM mp1, std::string* pText)
{
    const auto* pwp = static_cast<const WNDPARAMS*>(PVOIDFROMMP(mp1));
    if (pwp == nullptr || (pwp->fsStatus & WPM_TEXT) == 0) {
        return false;
    }
    const char* psz = pwp->pszText != nullptr ? pwp->pszText : "";
    // The count says how much of the text is meant; a terminating zero before it ends it sooner.
    *pText = std::string(psz, strnlen(psz, pwp->cchText));
    return true;
}

bool StoreText(HWND hwnd, const std::string& text)
{
    std::string textOld;
    {
        std::lock_guard guard(g_tableLock);
        auto w = FindWindowLocked(hwnd);
        // Unchanged text ends here, without an event or a repaint. Comparison and exchange share
        // one lock, so textOld is exactly what was replaced.
        if (!w || w->text == text) {
            return false;
        }
        textOld = std::exchange(w->text, text);
    }
    NotifyAccessibleText(hwnd, textOld, text);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

MRESULT StoreTextOfParams(HWND hwnd, MPARAM mp1)
{
    std::string text;
    if (!TextOfParams(mp1, &text)) {
        return MRFROMLONG(FALSE);
    }
    // The result is ignored on purpose: setting the same text again still answers TRUE.
    StoreText(hwnd, text);
    return MRFROMLONG(TRUE);
}

// Returns true only when the button is released inside the window after a press tracked here,
// which is a completed click. Sliding out while holding shows the control released but keeps
// tracking, so sliding back presses it again.
bool TrackPress(HWND hwnd, PressTracking& press, ULONG msg, MPARAM mp1)
{
    const auto inside = [hwnd, mp1] {
        RECTL rcl{};
        WinQueryWindowRect(hwnd, &rcl);
        // The halves are read as signed, since a position left of or below the window is negative:
        // 0xFFFF means -1. The right and top edges are outside.
        const LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
        const LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
        return x >= rcl.xLeft && x < rcl.xRight && y >= rcl.yBottom && y < rcl.yTop;
    };
    switch (msg) {
    case WM_BUTTON1DOWN:
    // The second press of a quick pair arrives as a double click and must start a press too, or
    // its release would not count.
    case WM_BUTTON1DBLCLK:
        press.fTracking = true;
        press.fPressed = true;
        NotifyAccessiblePressed(hwnd, true);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return false;
    case WM_MOUSEMOVE:
        // Acts only when the pointer crosses the edge, so other moves cause no event or repaint.
        if (press.fTracking && press.fPressed != inside()) {
            press.fPressed = !press.fPressed;
            NotifyAccessiblePressed(hwnd, press.fPressed);
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return false;
    case WM_BUTTON1UP:
        if (!press.fTracking) {
            return false;
        }
        press.fTracking = false;
        press.fPressed = false;
        NotifyAccessiblePressed(hwnd, false);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return inside();
    default: return false;
    }
}

// Sends rather than posts, so the owner has handled the notification by the time its reply is
// returned. The table lock is not held meanwhile, as OwnerOf and IdOf release it. Without an owner
// the reply is null.
MRESULT NotifyOwner(HWND hwnd, USHORT usCode, MPARAM mp2)
{
    const HWND hwndOwner = OwnerOf(hwnd);
    if (hwndOwner == NULLHANDLE) {
        return nullptr;
    }
    return WinSendMsg(hwndOwner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(IdOf(hwnd)), usCode), mp2);
}

}  // namespace vtx::win
