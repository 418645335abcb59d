// The push button (WC_BUTTON): a raised button with its text and mnemonic that posts WM_COMMAND to its owner
// when clicked (PressTracking) or when Space is pressed while it has the focus. Window thread.
#include "platform/win/controlkit.h"

namespace vtx::win {

namespace {

// The press state is the base, so TrackPress updates this very record and PaintButton reads the
// result back from it.
struct Button : PressTracking {
    bool fFocus = false;
};

ControlTable<Button> g_buttons;

// Style, colours, font and text are all fetched before PaintControl, because the drawing below
// runs under the surface's lock and the text and style reads take the table's lock.
void PaintButton(HWND hwnd, const Button& b)
{
    const bool fDefault = (StyleOf(hwnd) & BS_DEFAULT) != 0;
    const QColor clrBack = ControlBackgroundOf(hwnd);
    const QColor clrFore = ForegroundOf(hwnd, CLR_BLACK);
    const QColor clrLight = QColor::fromRgb(ColorOfIndex(CLR_WHITE));
    const QColor clrDark = QColor::fromRgb(ColorOfIndex(CLR_DARKGRAY));
    const QFont font = PresFont(hwnd);
    const std::string text = TextOf(hwnd);
    PaintControl(hwnd, [&](QPainter& painter, const QRect& rc) {
        painter.fillRect(rc, clrBack);
        QRect rcFace = rc;
        if (fDefault) {
            // The default button wears a dark outline, so the user sees which one Enter presses.
            PelFrame(painter, rc, clrFore);
            rcFace.adjust(1, 1, -1, -1);
        }
        // Swapping light and dark turns the raised edge into a sunken one; the text moves one pel
        // down and right with it.
        PelBevel(painter, rcFace, b.fPressed ? clrDark : clrLight, b.fPressed ? clrLight : clrDark);
        QRect rcText = rcFace.adjusted(2, 2, -2, -2);
        if (b.fPressed) {
            rcText.translate(1, 1);
        }
        painter.setFont(font);
        painter.setPen(clrFore);
        DrawControlText(painter, rcText, text, DT_CENTER | DT_VCENTER);
        if (b.fFocus) {
            painter.setPen(QPen(clrFore, 1, Qt::DotLine));
            // An outline drawn with a one-pel pen reaches one pel past the rectangle's width and
            // height, hence 3 and not 2 at the right and bottom. In a face 20 pels wide it covers
            // columns 2 to 17, leaving two free on each side.
            painter.drawRect(rcFace.adjusted(2, 2, -3, -3));
        }
    });
}

void Repaint(HWND hwnd)
{
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

// Posted, not sent, so the owner acts on it from its queue and not inside the button's own message
// handling. The id is cut to its low 16 bits.
void PressButton(HWND hwndButton, bool fPointer)
{
    WinPostMsg(OwnerOf(hwndButton), WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(IdOf(hwndButton))),
               MPFROM2SHORT(CMDSRC_PUSHBUTTON, fPointer ? TRUE : FALSE));
}

MRESULT ButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    // The record exists from here to WM_DESTROY; the cases below look it up with Find and do
    // nothing with it outside that span.
    case WM_CREATE: g_buttons.Make(hwnd); return nullptr;
    case WM_DESTROY: g_buttons.Erase(hwnd); return nullptr;
    case WM_PAINT:
        if (Button* b = g_buttons.Find(hwnd)) {
            PaintButton(hwnd, *b);
        }
        return nullptr;
    // PaintButton fills the whole rectangle itself, so the background needs no erasing first.
    case WM_ERASEBACKGROUND: return MRFROMLONG(FALSE);
    case WM_SETFOCUS:
        if (Button* b = g_buttons.Find(hwnd)) {
            b->fFocus = SHORT1FROMMP(mp2) != FALSE;
            Repaint(hwnd);
        }
        return nullptr;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_MOUSEMOVE:
    case WM_BUTTON1UP:
        // A double click's second press counts like a first one, so its release is a click too.
        if (Button* b = g_buttons.Find(hwnd); b && TrackPress(hwnd, *b, msg, mp1)) {
            PressButton(hwnd, true);
        }
        return MRFROMLONG(TRUE);
    case WM_CHAR:
        // The key-up flag must be clear, or letting go of Space would post a second command.
        if ((SHORT1FROMMP(mp1) & (KC_VIRTUALKEY | KC_KEYUP)) == KC_VIRTUALKEY && SHORT2FROMMP(mp2) == VK_SPACE) {
            PressButton(hwnd, false);
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_SETWINDOWPARAMS: return StoreTextOfParams(hwnd, mp1);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vtx::win
