// The entry field (WC_ENTRYFIELD): one line of text, the window's text, edited at a cursor; EN_CHANGE to the owner
// whenever the text changes, whoever changed it. Window thread.
//
// The text is kept as characters (UTF-8 in the window table), the limit counts characters, and the cursor is a
// character index. Keys the field does not use (Tab, Enter, Esc, arrows up and down) go on to WinDefWindowProc,
// which hands them to the owner, so a dialog sees them.
#include "platform/win/controlkit.h"

#include <QFontMetrics>

namespace vtx::win {

namespace {

constexpr LONG kDefaultLimit = 32;
constexpr int kMargin = 2;  // pels between an ES_MARGIN border and the text

struct EntryField {
    LONG cchLimit = kDefaultLimit;
    qsizetype iCursor = 0;
    int xScroll = 0;  // pels of the text scrolled out at the left
    bool fFocus = false;
    bool fFocusMark = false;  // the keyboard brought the focus here
};

ControlTable<EntryField> g_fields;

// Where the text starts in an area cxArea pels wide, and the scroll that keeps the cursor at xCursor (pels from
// the text's start) in view.
struct TextPlace {
    int xText;
    int xScroll;
};
TextPlace PlaceText(int cxText, int xCursor, int cxArea, bool fRight, bool fAutoScroll, int xScroll)
{
    if (cxText < cxArea || !fAutoScroll) {
        return TextPlace{fRight && cxText < cxArea ? cxArea - cxText : 0, 0};
    }
    xScroll = std::clamp(xScroll, xCursor - cxArea + 1, xCursor);
    xScroll = std::clamp(xScroll, 0, cxText - cxArea + 1);
    return TextPlace{-xScroll, xScroll};
}

QRect TextArea(const QRect& rc, ULONG flStyle)
{
    return (flStyle & ES_MARGIN) != 0 ? rc.adjusted(1 + kMargin, 1, -1 - kMargin, -1) : rc;
}

void PaintField(HWND hwnd, EntryField& f)
{
    const ULONG flStyle = StyleOf(hwnd);
    const QColor clrBack = ControlBackgroundOf(hwnd, CLR_WHITE);
    const QColor clrFore = ForegroundOf(hwnd, CLR_BLACK);
    const QColor clrBorder = PresColor(hwnd, PP_BORDERCOLOR, PP_BORDERCOLORINDEX, CLR_BLACK);
    const QFont font = PresFont(hwnd);
    const QString text = QString::fromUtf8(TextOf(hwnd).c_str());
    PaintControl(hwnd, [&](QPainter& painter, const QRect& rc) {
        painter.fillRect(rc, clrBack);
        if ((flStyle & ES_MARGIN) != 0) {
            PelFrame(painter, rc, clrBorder);
        }
        const QRect rcText = TextArea(rc, flStyle);
        const QFontMetrics fm(font);
        const int xCursor = fm.horizontalAdvance(text.left(f.iCursor));
        const int cxText = fm.horizontalAdvance(text);
        const TextPlace place = PlaceText(cxText, xCursor, rcText.width(), (flStyle & ES_RIGHT) != 0,
                                          (flStyle & ES_AUTOSCROLL) != 0, f.xScroll);
        f.xScroll = place.xScroll;
        painter.setClipRect(rcText);
        painter.setFont(font);
        painter.setPen(clrFore);
        const int x0 = rcText.left() + place.xText;
        painter.drawText(QRect(x0, rcText.top(), std::max(cxText, rcText.width()) + 1, rcText.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (f.fFocus) {
            const int x = std::min(x0 + xCursor, rcText.right());
            PelLine(painter, QPoint(x, rcText.top() + 1), QPoint(x, rcText.bottom() - 1), clrFore);
        }
        if (f.fFocusMark) {
            painter.setClipping(false);
            PelFocusFrame(painter, rc.adjusted(1, 1, -1, -1), clrFore);
        }
    });
}

// Replaces the text, cut to the limit, and tells the owner when it changed.
void SetFieldText(HWND hwnd, EntryField& f, QString text, qsizetype iCursor)
{
    text.truncate(f.cchLimit);
    f.iCursor = std::clamp<qsizetype>(iCursor, 0, text.size());
    NotifyAccessibleCaret(hwnd, static_cast<long>(f.iCursor));
    WinInvalidateRect(hwnd, nullptr, FALSE);
    if (StoreText(hwnd, text.toStdString())) {
        NotifyOwner(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
    }
}

// TRUE when the key was the field's.
bool EditKey(HWND hwnd, EntryField& f, USHORT fs, USHORT usch, USHORT usvk)
{
    QString text = QString::fromUtf8(TextOf(hwnd).c_str());
    // Space is a virtual key that also types a character.
    if ((fs & KC_VIRTUALKEY) != 0 && usvk != VK_SPACE) {
        switch (usvk) {
        case VK_BACKSPACE:
            if (f.iCursor > 0) {
                text.remove(f.iCursor - 1, 1);
                SetFieldText(hwnd, f, text, f.iCursor - 1);
            }
            return true;
        case VK_DELETE:
            text.remove(f.iCursor, 1);
            SetFieldText(hwnd, f, text, f.iCursor);
            return true;
        case VK_LEFT: f.iCursor = std::max<qsizetype>(f.iCursor - 1, 0); break;
        case VK_RIGHT: f.iCursor = std::min(f.iCursor + 1, text.size()); break;
        case VK_HOME: f.iCursor = 0; break;
        case VK_END: f.iCursor = text.size(); break;
        default: return false;
        }
        NotifyAccessibleCaret(hwnd, static_cast<long>(f.iCursor));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return true;
    }
    if ((fs & KC_CHAR) == 0 || (fs & (KC_CTRL | KC_ALT)) != 0 || usch < 0x20) {
        return false;
    }
    // A full field takes no more characters; the key is still the field's.
    if (text.size() < f.cchLimit) {
        text.insert(f.iCursor, QChar(usch));
        SetFieldText(hwnd, f, text, f.iCursor + 1);
    }
    return true;
}

}  // namespace

MRESULT EntryFieldWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    EntryField* f = g_fields.Find(hwnd);
    switch (msg) {
    case WM_CREATE: {
        EntryField& made = g_fields.Make(hwnd);
        made.iCursor = QString::fromUtf8(TextOf(hwnd).c_str()).size();
        NotifyAccessibleCaret(hwnd, static_cast<long>(made.iCursor));
        return nullptr;
    }
    case WM_DESTROY: g_fields.Erase(hwnd); return nullptr;
    case WM_PAINT:
        if (f != nullptr) {
            PaintField(hwnd, *f);
        }
        return nullptr;
    case WM_ERASEBACKGROUND: return MRFROMLONG(FALSE);
    case WM_SETFOCUS:
        if (f != nullptr) {
            f->fFocus = SHORT1FROMMP(mp2) != FALSE;
            f->fFocusMark = FocusMarkOf(mp2);
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return nullptr;
    case WM_BUTTON1DOWN:
        // Clicking puts the cursor at the end, where typing a number goes.
        if (f != nullptr) {
            WinSetFocus(HWND_DESKTOP, hwnd);
            f->iCursor = QString::fromUtf8(TextOf(hwnd).c_str()).size();
            NotifyAccessibleCaret(hwnd, static_cast<long>(f->iCursor));
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return MRFROMLONG(TRUE);
    case WM_CHAR:
        if (f != nullptr && (SHORT1FROMMP(mp1) & KC_KEYUP) == 0 &&
            EditKey(hwnd, *f, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2))) {
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case EM_SETTEXTLIMIT:
        if (f == nullptr) {
            return MRFROMLONG(FALSE);
        }
        f->cchLimit = std::max<LONG>(0, static_cast<LONG>(SHORT1FROMMP(mp1)));
        SetFieldText(hwnd, *f, QString::fromUtf8(TextOf(hwnd).c_str()), f->iCursor);
        return MRFROMLONG(TRUE);
    case WM_SETWINDOWPARAMS: {
        std::string text;
        if (f == nullptr || !TextOfParams(mp1, &text)) {
            return MRFROMLONG(FALSE);
        }
        const QString s = QString::fromUtf8(text.c_str());
        SetFieldText(hwnd, *f, s, s.size());
        return MRFROMLONG(TRUE);
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vtx::win
