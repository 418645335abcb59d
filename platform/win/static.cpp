// The static control (WC_STATIC): a text with its DT_ alignment, or a frame in its foreground colour. Window
// thread; its colours may be changed from any thread (WinSetPresParam), which repaints it here.
#include "platform/win/controlkit.h"

namespace vtx::win {

namespace {

constexpr ULONG kKindMask = 0x007F;
constexpr ULONG kTextFlags = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM;

void PaintStatic(HWND hwnd)
{
    const ULONG flStyle = StyleOf(hwnd);
    const ULONG kind = flStyle & kKindMask;
    const QColor clrBack = ControlBackgroundOf(hwnd);
    const QColor clrFore = ForegroundOf(hwnd, kind == SS_FGNDFRAME ? CLR_DARKGRAY : CLR_BLACK);
    const QFont font = PresFont(hwnd);
    const std::string text = TextOf(hwnd);
    PaintControl(hwnd, [&](QPainter& painter, const QRect& rc) {
        painter.fillRect(rc, clrBack);
        if (kind == SS_FGNDFRAME) {
            PelFrame(painter, rc, clrFore);
        } else if (kind == SS_TEXT) {
            painter.setFont(font);
            painter.setPen(clrFore);
            DrawControlText(painter, rc, text, flStyle & kTextFlags);
        }
    });
}

}  // namespace

MRESULT StaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: PaintStatic(hwnd); return nullptr;
    case WM_ERASEBACKGROUND: return MRFROMLONG(FALSE);  // WM_PAINT covers every pel
    case WM_SETWINDOWPARAMS: return StoreTextOfParams(hwnd, mp1);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vtx::win
