// What the control and dialog files share: per-window state tables, painting a control's surface, the colours
// and font its presentation parameters give, its text, and telling its owner. Private to platform/win.
//
// Threads: control procedures run only on the window thread (a send from elsewhere is served there), so the state
// tables and the painting helpers are the window thread's alone. Presentation parameters may change on any
// thread; they are read here under the table's lock, through WinQueryPresParam.
#pragma once

#include "platform/win/accessible.h"
#include "platform/win/winstate.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace vtx::win {

// The state of one kind of control, by window. Window thread only.
template <class T>
class ControlTable {
public:
    T* Find(HWND hwnd)
    {
        auto it = m_map.find(hwnd);
        return it == m_map.end() ? nullptr : &it->second;
    }
    T& Make(HWND hwnd)
    {
        return m_map[hwnd];
    }
    void Erase(HWND hwnd)
    {
        m_map.erase(hwnd);
    }

private:
    std::map<HWND, T> m_map;
};

// Paints the control's whole surface (Qt's top-down pels) and validates the window; nothing when it has no
// surface yet (a window never shown has none).
void PaintControl(HWND hwnd, const std::function<void(QPainter& painter, const QRect& rc)>& paint);

// A colour of the window's presentation parameters, its own or inherited: idRgb (0x00RRGGBB) or idIndex (CLR_),
// else lDefault (a CLR_ index).
QColor PresColor(HWND hwnd, ULONG idRgb, ULONG idIndex, LONG lDefault);
inline QColor ForegroundOf(HWND hwnd, LONG lDefault)
{
    return PresColor(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, lDefault);
}
inline QColor ControlBackgroundOf(HWND hwnd, LONG lDefault = CLR_PALEGRAY)
{
    return PresColor(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, lDefault);
}
// The font of PP_FONTNAMESIZE ("8.Helv"), else the host's default font.
QFont PresFont(HWND hwnd);
// "points.Face": Helv and Helvetica the host's sans-serif, System VIO and Courier its monospace, "Bold" and
// "Italic" in the face for those styles; the size in pels for the screen's resolution.
QFont FontOfName(const std::string& nameSize);

// One-pel lines and outlines, filled rather than stroked, so that on a high-density surface they cover exactly
// their pels' device pixels, as on an ordinary one. PelLine: the pels from a to b, one row or column. PelFrame:
// the pels on rc's edges. PelBevel: rc's top and left edges in clrTopLeft, its bottom and right in clrBottomRight.
void PelLine(QPainter& painter, const QPoint& a, const QPoint& b, const QColor& clr);
void PelFrame(QPainter& painter, const QRect& rc, const QColor& clr);
void PelBevel(QPainter& painter, const QRect& rc, const QColor& clrTopLeft, const QColor& clrBottomRight);

// The focus mark of a control that has the keyboard: every other pel of rc's edges, from its corners, each pel
// whole on its device pixels at every pixel ratio. A control shows it from a WM_SETFOCUS that says the keyboard
// brought the focus (FocusMarkOf its mp2) until it loses the focus.
void PelFocusFrame(QPainter& painter, const QRect& rc, const QColor& clr);
inline bool FocusMarkOf(MPARAM mp2)
{
    return SHORT1FROMMP(mp2) != FALSE && SHORT2FROMMP(mp2) != FALSE;
}

// Draws text in rc with the DT_ alignment of flDT; "~" marks a mnemonic, shown underlined.
void DrawControlText(QPainter& painter, const QRect& rc, const std::string& text, ULONG flDT);
// The mnemonic letter of a text ("~OK": 'o'), lower case; 0 when it has none.
char MnemonicOf(const std::string& text);

// The window's text, style, id and owner from the table.
std::string TextOf(HWND hwnd);
ULONG StyleOf(HWND hwnd);
ULONG IdOf(HWND hwnd);
HWND OwnerOf(HWND hwnd);
// The text a WM_SETWINDOWPARAMS carries (WPM_TEXT: cchText characters of pszText); false when it carries none.
bool TextOfParams(MPARAM mp1, std::string* pText);
// Stores the window's text and schedules a repaint; false when the text was already that.
bool StoreText(HWND hwnd, const std::string& text);
// A plain control's answer to WM_SETWINDOWPARAMS: stores the text the message carries; TRUE when it carries one.
MRESULT StoreTextOfParams(HWND hwnd, MPARAM mp1);

// A button's press with the pointer (button.cpp, graphicbutton.cpp). Button 1 going down on the button starts the
// tracking and shows it pressed; while tracking it shows pressed only with the pointer over it; letting go ends
// the tracking and is a click only over the button, as users expect.
struct PressTracking {
    bool fTracking = false;  // button 1 went down on it
    bool fPressed = false;  // drawn pressed: tracking with the pointer over it
};
// Follows the press through WM_BUTTON1DOWN, WM_BUTTON1DBLCLK, WM_MOUSEMOVE and WM_BUTTON1UP (mp1: the pointer in
// the window), repainting the button whenever it turns pressed or not; true for the release that is a click.
bool TrackPress(HWND hwnd, PressTracking& press, ULONG msg, MPARAM mp1);

// Sends WM_CONTROL to the control's owner: mp1 MPFROM2SHORT(id, usCode).
MRESULT NotifyOwner(HWND hwnd, USHORT usCode, MPARAM mp2);
// Posts the push button's WM_COMMAND to its owner, as a click does (button.cpp).
void PressButton(HWND hwndButton, bool fPointer);

// The procedures of the layer's control classes (one file each), registered by RegisterSystemClasses.
MRESULT StaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EntryFieldWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT SliderWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Rectangles of the program's bottom-left pels in a control of height cy, for the painter.
inline QRect QtRect(const RECTL& rcl, LONG cy)
{
    return ToQRect(rcl, static_cast<int>(cy));
}

}  // namespace vtx::win
