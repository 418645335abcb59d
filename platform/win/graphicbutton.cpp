// The graphic button (WC_GRAPHICBUTTON, WinRegisterGraphicButton): a button that shows one of its bitmaps and,
// while GBM_ANIMATE has it on, the next one every kFrameMs. A click, or Space or Enter while it has the focus,
// sends GBN_BUTTONUP to the owner. Window thread; another thread animates it through sent messages, which the
// window thread carries out.
//
// The animation's pace comes from a host timer whose ticks become posted messages to the button, so the frames
// advance only while the window thread runs its message loop, like every other input.
#include "platform/gpi/gpistate.h"
#include "platform/win/controlkit.h"

#include <QTimer>
#include <QWidget>

#include <cstring>
#include <vector>

namespace vtx::win {

namespace {

constexpr int kFrameMs = 150;
constexpr ULONG kAnimationTimer = 1;  // WM_TIMER's mp1 for the animation's tick

struct GraphicButton : PressTracking {
    bool fFocusMark = false;  // the keyboard brought the focus here, which it still has
    std::vector<QImage> aImages;
    size_t iShown = 0;
    QTimer* pTimer = nullptr;  // a child of the button's widget: goes with it
};

ControlTable<GraphicButton> g_buttons;

QImage ImageOfBitmap(HBITMAP hbm)
{
    auto canvas = vtx::gpi::FindBitmap(hbm);
    if (!canvas) {
        return QImage();
    }
    std::lock_guard guard(canvas->lock);
    return canvas->image.copy();
}

// Loads the bitmaps of the record; an id that names a bitmap array gives the member for this screen.
bool LoadImages(HWND hwnd, const BYTE* pbData, GraphicButton& b)
{
    USHORT cBitmaps = 0;
    std::memcpy(&cBitmaps, pbData + offsetof(GBTNCDATA, cBitmaps), sizeof cBitmaps);
    HMODULE hmod = NULLHANDLE;
    std::memcpy(&hmod, pbData + offsetof(GBTNCDATA, hmod), sizeof hmod);
    const HPS hps = CreateSurfacePS(hwnd);
    bool fAll = true;
    b.aImages.clear();
    for (USHORT i = 0; i < cBitmaps; ++i) {
        USHORT id = 0;
        std::memcpy(&id, pbData + offsetof(GBTNCDATA, aidBitmap) + i * sizeof(USHORT), sizeof id);
        const HBITMAP hbm = GpiLoadBitmap(hps, hmod, id, 0, 0);
        if (hbm == NULLHANDLE) {
            fAll = false;
            continue;
        }
        b.aImages.push_back(ImageOfBitmap(hbm));
        GpiDeleteBitmap(hbm);
    }
    DestroySurfacePS(hps);
    b.iShown = 0;
    return fAll;
}

void PaintButton(HWND hwnd, const GraphicButton& b)
{
    const QColor clrBack = ControlBackgroundOf(hwnd);
    const QColor clrLight = QColor::fromRgb(ColorOfIndex(CLR_WHITE));
    const QColor clrDark = QColor::fromRgb(ColorOfIndex(CLR_DARKGRAY));
    PaintControl(hwnd, [&](QPainter& painter, const QRect& rc) {
        painter.fillRect(rc, clrBack);
        const QRect rcFace = rc.adjusted(0, 0, -1, -1);
        PelBevel(painter, rcFace, b.fPressed ? clrDark : clrLight, b.fPressed ? clrLight : clrDark);
        // Just inside the bevel, over the picture's edge where a large picture reaches it.
        const auto mark = [&] {
            if (b.fFocusMark) {
                PelFocusFrame(painter, rcFace.adjusted(1, 1, -1, -1), ForegroundOf(hwnd, CLR_BLACK));
            }
        };
        if (b.iShown >= b.aImages.size()) {
            mark();
            return;
        }
        // Centred; a bitmap larger than the face shrinks to fit it, keeping its shape.
        const QImage& image = b.aImages[b.iShown];
        const QRect rcInside = rc.adjusted(2, 2, -2, -2);
        QSize size = image.size();
        if (size.width() > rcInside.width() || size.height() > rcInside.height()) {
            size.scale(rcInside.size(), Qt::KeepAspectRatio);
        }
        QRect rcImage(QPoint(0, 0), size);
        rcImage.moveCenter(rcInside.center());
        if (b.fPressed) {
            rcImage.translate(1, 1);
        }
        painter.drawImage(rcImage, image);
        mark();
    });
}

void Animate(HWND hwnd, GraphicButton& b, bool fOn, bool fKeepFrame)
{
    if (!fKeepFrame) {
        b.iShown = 0;
    }
    if (fOn && b.pTimer == nullptr) {
        auto w = FindWindow(hwnd);
        if (!w || w->widget == nullptr) {
            return;
        }
        b.pTimer = new QTimer(w->widget);
        QObject::connect(b.pTimer, &QTimer::timeout, b.pTimer,
                         [hwnd] { WinPostMsg(hwnd, WM_TIMER, MPFROMLONG(kAnimationTimer), nullptr); });
    }
    if (b.pTimer != nullptr) {
        if (fOn) {
            b.pTimer->start(kFrameMs);
        } else {
            b.pTimer->stop();
        }
    }
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

MRESULT GraphicButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    GraphicButton* b = msg == WM_CREATE ? &g_buttons.Make(hwnd) : g_buttons.Find(hwnd);
    if (b == nullptr) {
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    switch (msg) {
    case WM_CREATE: return nullptr;
    case WM_DESTROY: g_buttons.Erase(hwnd); return nullptr;
    case WM_PAINT: PaintButton(hwnd, *b); return nullptr;
    case WM_ERASEBACKGROUND: return MRFROMLONG(FALSE);
    case GBM_SETGRAPHICDATA: {
        const auto* pbData = static_cast<const BYTE*>(PVOIDFROMMP(mp1));
        if (pbData == nullptr) {
            return MRFROMLONG(FALSE);
        }
        const bool fAll = LoadImages(hwnd, pbData, *b);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(fAll ? TRUE : FALSE);
    }
    case GBM_ANIMATE: Animate(hwnd, *b, LONGFROMMP(mp1) != FALSE, LONGFROMMP(mp2) != FALSE); return MRFROMLONG(TRUE);
    case WM_TIMER:
        if (LONGFROMMP(mp1) == kAnimationTimer && b->pTimer != nullptr && b->pTimer->isActive() &&
            !b->aImages.empty()) {
            b->iShown = (b->iShown + 1) % b->aImages.size();
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return nullptr;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_MOUSEMOVE:
    case WM_BUTTON1UP:
        if (TrackPress(hwnd, *b, msg, mp1)) {
            NotifyOwner(hwnd, GBN_BUTTONUP, nullptr);
        }
        return MRFROMLONG(TRUE);
    case WM_SETFOCUS:
        if (b->fFocusMark != FocusMarkOf(mp2)) {
            b->fFocusMark = FocusMarkOf(mp2);
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return nullptr;
    case WM_CHAR:
        // Space and Enter press it, once for each press of the key however long it is held.
        if ((SHORT1FROMMP(mp1) & (KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN)) == KC_VIRTUALKEY &&
            (SHORT2FROMMP(mp2) == VK_SPACE || SHORT2FROMMP(mp2) == VK_NEWLINE || SHORT2FROMMP(mp2) == VK_ENTER)) {
            NotifyOwner(hwnd, GBN_BUTTONUP, nullptr);
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

}  // namespace vtx::win

// Unlike the layer's other classes, this one comes when the program asks for it.
BOOL WinRegisterGraphicButton()
{
    vtx::win::RegisterSystemClass({.name = WC_GRAPHICBUTTON, .pfn = vtx::win::GraphicButtonWndProc});
    return TRUE;
}
