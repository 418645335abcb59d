// The slider (WC_SLIDER): an arm on a shaft over a scale of increments, with ticks and scale texts, optional
// step buttons and a ribbon strip; the arrow, page, Home and End keys move its arm. Window thread.
//
// The geometry is a set of pure functions of the window's size, the style and the dimensions the program sets;
// painting, hit testing and SLM_QUERYSLIDERINFO all read it from there. Positions run "along" the shaft from the
// home end and "across" it from the side the shaft lies on.
#include "platform/win/controlkit.h"

#include <QFontMetrics>
#include <QPolygon>

namespace vtx::win {

namespace {

// Pels kept free between the step buttons and the shaft, between the arm's band and the ticks, and
// between the ticks and the texts.
constexpr LONG kGap = 2;

// One slider's state. cIncrements is at least 1 and is set only at WM_CREATE; iArm stays within 0
// to cIncrements - 1 because MoveArm alone writes it. The geometry is not kept here but derived
// from these fields when needed.
struct Slider {
    int cIncrements = 1;
    LONG cSpacing = 0;  // pels between increments; 0: spread over the shaft
    int iArm = 0;
    std::map<int, std::string> texts;
    // Tick lengths in pels by increment; an increment without an entry, or with length 0, shows no
    // tick.
    std::map<int, LONG> ticks;
    LONG cShaftBreadth = 6;
    LONG cArmLength = 10;
    LONG cArmBreadth = 14;
    bool fDragging = false;
    // The increment at button down, compared at button up to decide whether the drag changed
    // anything.
    int iDragStart = 0;
    LONG pelGrab = 0;  // where on the arm the pointer holds it, from the arm's centre
    bool fFocusMark = false;  // the keyboard brought the focus here, which it still has
};

// An entry lives from WM_CREATE to WM_DESTROY; SliderWndProc hands messages that find none to the
// default procedure.
ControlTable<Slider> g_sliders;

// Computed afresh for each paint, hit test or query, so a new size, style or arm dimension needs
// no update beyond a repaint.
struct Layout {
    bool fVertical;
    LONG cAlong;  // the window's length along the shaft
    LONG cAcross;
    LONG acrossBand;  // where the arm's band starts across
    LONG cButton;  // the side of each step button; 0: none
    LONG alongShaft;  // the shaft's first pel
    LONG pelHome;  // the centre of increment 0
    LONG pelRange;  // pels from increment 0 to the last
};

Layout LayoutOf(LONG cx, LONG cy, ULONG flStyle, const Slider& s)
{
    Layout l{};
    l.fVertical = (flStyle & SLS_VERTICAL) != 0;
    l.cAlong = l.fVertical ? cy : cx;
    l.cAcross = l.fVertical ? cx : cy;
    // Without SLS_BOTTOM the band is centred: 60 pels across and an arm 14 broad give 23. An arm
    // broader than the window starts at 0.
    l.acrossBand = (flStyle & SLS_BOTTOM) != 0 ? 0 : std::max<LONG>(0, (l.cAcross - s.cArmBreadth) / 2);
    l.cButton = (flStyle & SLS_BUTTONSBOTTOM) != 0 ? s.cArmBreadth : 0;
    // Both buttons sit side by side at the home end, so an arm 14 broad moves the shaft's start to
    // 2 * 14 + 2 = 30.
    l.alongShaft = l.cButton > 0 ? 2 * l.cButton + kGap : 0;
    l.pelHome = l.alongShaft + s.cArmLength / 2;
    // The arm's centre when its far edge meets the window's end. Subtracting the length and adding
    // back the truncated half keeps that exact for odd lengths. With 200 pels, an arm 10 long and
    // no buttons, home is 5, the last centre 195 and the range 190.
    const LONG pelLast = l.cAlong - s.cArmLength + s.cArmLength / 2;
    l.pelRange = s.cSpacing > 0 ? s.cSpacing * (s.cIncrements - 1) : std::max<LONG>(0, pelLast - l.pelHome);
    return l;
}

// Rounded both ways, so that the pointer on the pel an increment is drawn at picks that increment.
LONG PelOf(const Layout& l, const Slider& s, int i)
{
    // With range 190 and 8 increments, increment 3 lies (2 * 3 * 190 + 7) / 14 = 81 pels from
    // home. A single increment has no steps to divide by and stays at home.
    const LONG cSteps = s.cIncrements - 1;
    return l.pelHome + (cSteps > 0 ? (2 * i * l.pelRange + cSteps) / (2 * cSteps) : 0);
}

int IncrementAt(const Layout& l, const Slider& s, LONG pel)
{
    // Guards the division below: one increment, or a shaft too short to have a range, leaves only
    // increment 0.
    if (s.cIncrements < 2 || l.pelRange <= 0) {
        return 0;
    }
    // The inverse of PelOf: 81 pels from home, with range 190 and 7 steps, give (81 * 7 * 2 + 190)
    // / 380 = 3 again. The clamp holds positions beyond either end at the first or last increment.
    const LONG i = ((pel - l.pelHome) * (s.cIncrements - 1) * 2 + l.pelRange) / (2 * l.pelRange);
    return static_cast<int>(std::clamp<LONG>(i, 0, s.cIncrements - 1));
}

// A rectangle given along and across, in the window's bottom-left pels.
RECTL Oriented(const Layout& l, LONG along0, LONG along1, LONG across0, LONG across1)
{
    // Along becomes y for a vertical slider; as y runs up from the bottom here, home is then the
    // bottom end.
    return l.fVertical ? RECTL{across0, along0, across1, along1} : RECTL{along0, across0, along1, across1};
}

RECTL ShaftRect(const Layout& l, const Slider& s)
{
    // Centres the shaft in the arm's band: an arm 14 broad over a shaft of 6 leaves 4 pels on
    // either side.
    const LONG across0 = l.acrossBand + (s.cArmBreadth - s.cShaftBreadth) / 2;
    return Oriented(l, l.alongShaft, l.cAlong, across0, across0 + s.cShaftBreadth);
}

RECTL ArmRect(const Layout& l, const Slider& s)
{
    // PelOf gives the arm's centre, so half its length is taken off to reach the edge. Painting
    // and hit testing share this rectangle, so the arm is grabbed where it is seen.
    const LONG along0 = PelOf(l, s, s.iArm) - s.cArmLength / 2;
    return Oriented(l, along0, along0 + s.cArmLength, l.acrossBand, l.acrossBand + s.cArmBreadth);
}

RECTL ButtonRect(const Layout& l, int iButton)
{
    // Button 0 lies at the home end and steps towards it; button 1 follows directly and steps
    // away.
    return Oriented(l, iButton * l.cButton, (iButton + 1) * l.cButton, l.acrossBand, l.acrossBand + l.cButton);
}

LONG TickBase(const Layout& l, const Slider& s)
{
    // Ticks begin beyond the arm's band, so the arm never covers them as it moves.
    return l.acrossBand + s.cArmBreadth + kGap;
}

LONG LongestTick(const Slider& s)
{
    LONG c = 0;
    for (const auto& [i, len] : s.ticks) {
        c = std::max(c, len);
    }
    return c;
}

bool Contains(const RECTL& rcl, LONG x, LONG y)
{
    // The right and top edges are excluded, so a pel on the border of the two step buttons belongs
    // to one of them only.
    return x >= rcl.xLeft && x < rcl.xRight && y >= rcl.yBottom && y < rcl.yTop;
}

Layout LayoutOfWindow(HWND hwnd, const Slider& s)
{
    RECTL rcl{};
    WinQueryWindowRect(hwnd, &rcl);
    // The window rectangle starts at 0,0, which makes its right and top edges the width and
    // height.
    return LayoutOf(rcl.xRight, rcl.yTop, StyleOf(hwnd), s);
}

// An arrow in rc pointing home (fHome) or away from it.
QPolygon Arrow(const QRect& rc, bool fVertical, bool fHome)
{
    const QPoint c = rc.center();
    // A quarter of the shorter side, but at least 2 pels, so that the arrow keeps a shape on a
    // tiny button.
    const int r = std::max(2, std::min(rc.width(), rc.height()) / 4);
    if (fVertical) {
        const int tip = fHome ? r : -r;  // Qt's y runs down, home is at the bottom
        return QPolygon({QPoint(c.x() - r, c.y() - tip), QPoint(c.x() + r, c.y() - tip), QPoint(c.x(), c.y() + tip)});
    }
    const int tip = fHome ? -r : r;
    return QPolygon({QPoint(c.x() - tip, c.y() - r), QPoint(c.x() - tip, c.y() + r), QPoint(c.x() + tip, c.y())});
}

void DrawRaised(QPainter& painter, const QRect& rc, const QColor& clrFace)
{
    // The fill comes first, since it would otherwise cover the bevel's edges.
    painter.fillRect(rc, clrFace);
    PelBevel(painter, rc, QColor::fromRgb(ColorOfIndex(CLR_WHITE)), QColor::fromRgb(ColorOfIndex(CLR_DARKGRAY)));
}

void PaintSlider(HWND hwnd, const Slider& s)
{
    const ULONG flStyle = StyleOf(hwnd);
    const Layout l = LayoutOfWindow(hwnd, s);
    // The window's height in either orientation; QtRect needs it to turn bottom-left rectangles
    // into Qt's top-down ones.
    const LONG cy = l.fVertical ? l.cAlong : l.cAcross;
    const QColor clrBack = ControlBackgroundOf(hwnd);
    const QColor clrFore = ForegroundOf(hwnd, CLR_BLACK);
    const QColor clrFace = QColor::fromRgb(ColorOfIndex(CLR_PALEGRAY));
    const QFont font = PresFont(hwnd);
    PaintControl(hwnd, [&](QPainter& painter, const QRect& rc) {
        painter.fillRect(rc, clrBack);
        const RECTL rclShaft = ShaftRect(l, s);
        const QRect rcShaft = QtRect(rclShaft, cy);
        painter.fillRect(rcShaft, QColor::fromRgb(ColorOfIndex(CLR_WHITE)));
        if ((flStyle & SLS_RIBBONSTRIP) != 0) {
            const LONG pelArm = PelOf(l, s, s.iArm);
            // The ribbon fills the shaft from its home end to the arm's centre; the arm, drawn
            // later, covers the ribbon's end.
            const RECTL rclRibbon = l.fVertical ? RECTL{rclShaft.xLeft, rclShaft.yBottom, rclShaft.xRight, pelArm}
                                                : RECTL{rclShaft.xLeft, rclShaft.yBottom, pelArm, rclShaft.yTop};
            painter.fillRect(QtRect(rclRibbon, cy), QColor::fromRgb(ColorOfIndex(CLR_DARKCYAN)));
        }
        // Framed after the ribbon, which would otherwise paint over the shaft's border.
        PelFrame(painter, rcShaft, QColor::fromRgb(ColorOfIndex(CLR_DARKGRAY)));

        const LONG tickBase = TickBase(l, s);
        painter.setPen(clrFore);
        for (const auto& [i, len] : s.ticks) {
            if (len > 0) {
                const LONG pel = PelOf(l, s, i);
                const QRect rcTick = QtRect(Oriented(l, pel, pel + 1, tickBase, tickBase + len), cy);
                painter.fillRect(rcTick, clrFore);
            }
        }
        painter.setFont(font);
        const QFontMetrics fm(font);
        // All texts start beyond the longest tick, so they line up even when tick lengths differ.
        const LONG textBase = tickBase + LongestTick(s) + kGap;
        for (const auto& [i, text] : s.texts) {
            const LONG pel = PelOf(l, s, i);
            const QString q = QString::fromUtf8(text.c_str());
            QRect rcText;
            if (l.fVertical) {
                rcText = QtRect(RECTL{textBase, pel - fm.height() / 2, l.cAcross, pel - fm.height() / 2 + fm.height()},
                                cy);
            } else {
                // Centred on its increment, but kept inside the window.
                const LONG cxText = fm.horizontalAdvance(q);
                // In a window 200 wide, a text of 40 centred on 195 would start at 175 and is
                // moved to 160. The inner maximum keeps the clamp's upper bound from going below 0
                // when the text is wider than the window; it then starts at 0.
                const LONG x = std::clamp<LONG>(pel - cxText / 2, 0, std::max<LONG>(0, l.cAlong - cxText));
                rcText = QtRect(RECTL{x, textBase, x + cxText, textBase + fm.height()}, cy);
            }
            painter.drawText(rcText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, q);
        }
        if (l.cButton > 0) {
            for (int iButton = 0; iButton < 2; ++iButton) {
                const QRect rcButton = QtRect(ButtonRect(l, iButton), cy);
                DrawRaised(painter, rcButton.adjusted(0, 0, -1, -1), clrFace);
                painter.setPen(Qt::NoPen);
                painter.setBrush(clrFore);
                painter.drawPolygon(Arrow(rcButton, l.fVertical, iButton == 0));
                // The brush is cleared so that it does not carry over into the drawing that
                // follows.
                painter.setBrush(Qt::NoBrush);
            }
        }
        // Drawn after the shaft, ribbon and scale, so that the arm lies on top of them.
        const QRect rcArm = QtRect(ArmRect(l, s), cy);
        DrawRaised(painter, rcArm.adjusted(0, 0, -1, -1), clrFace);
        PelFrame(painter, rcArm, clrFore);
        if (s.fFocusMark) {
            PelFocusFrame(painter, rc, clrFore);
        }
    });
}

// Moves the arm to increment i and tells the owner with usCode; false when i is off the scale.
bool MoveArm(HWND hwnd, Slider& s, LONG i, USHORT usCode)
{
    // Checked as a LONG before the narrowing below, so callers may pass iArm - 1, iArm + 1 or a
    // value straight from a message and let the ends be refused here.
    if (i < 0 || i >= s.cIncrements) {
        return false;
    }
    // Staying put counts as success but notifies nobody, so an owner that sets the same position
    // again while handling SLN_CHANGE starts no loop.
    if (i != s.iArm) {
        // Stored before the notifications, so an owner that queries the slider in response gets
        // the new position.
        s.iArm = static_cast<int>(i);
        NotifyAccessibleValue(hwnd, s.iArm, s.cIncrements - 1);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        NotifyOwner(hwnd, usCode, MPFROMLONG(static_cast<ULONG>(i)));
    }
    return true;
}

MRESULT Button1Down(HWND hwnd, Slider& s, LONG x, LONG y)
{
    const Layout l = LayoutOfWindow(hwnd, s);
    const LONG along = l.fVertical ? y : x;
    WinSetFocus(HWND_DESKTOP, hwnd);
    // The order of the tests matters: the arm lies on the shaft, so it must be tried first or
    // grabbing it would count as a click on the shaft.
    if (l.cButton > 0 && Contains(ButtonRect(l, 0), x, y)) {
        MoveArm(hwnd, s, s.iArm - 1, SLN_CHANGE);
    } else if (l.cButton > 0 && Contains(ButtonRect(l, 1), x, y)) {
        MoveArm(hwnd, s, s.iArm + 1, SLN_CHANGE);
    } else if (Contains(ArmRect(l, s), x, y)) {
        s.fDragging = true;
        s.iDragStart = s.iArm;
        // Keeps the arm from jumping to the pointer: with its centre at 62 and a press at 65 the
        // grab is 3, and a later pointer at 84 asks for pel 81.
        s.pelGrab = along - PelOf(l, s, s.iArm);
    } else if (along >= l.alongShaft) {
        // A click on the shaft steps the arm once towards the pointer.
        MoveArm(hwnd, s, s.iArm + (along > PelOf(l, s, s.iArm) ? 1 : -1), SLN_CHANGE);
    }
    return MRFROMLONG(TRUE);
}

void Drag(HWND hwnd, Slider& s, LONG x, LONG y)
{
    const Layout l = LayoutOfWindow(hwnd, s);
    // IncrementAt clamps, so a pointer beyond the scale holds the arm at the end. The owner hears
    // SLN_SLIDERTRACK when the increment changes, not for every mouse move.
    MoveArm(hwnd, s, IncrementAt(l, s, (l.fVertical ? y : x) - s.pelGrab), SLN_SLIDERTRACK);
}

// A page is a tenth of the scale; it stops at the scale's ends.
bool StepKey(HWND hwnd, Slider& s, USHORT usvk)
{
    // 101 increments give a page of 10; with fewer than 11 the division yields 0, and the minimum
    // of 1 keeps the page keys working.
    const int cPage = std::max(1, (s.cIncrements - 1) / 10);
    switch (usvk) {
    // Pages are cut to the scale because MoveArm would refuse an overshoot outright. The handled
    // keys return true even when the arm cannot move, so they do not go on to the default
    // procedure.
    case VK_PAGEUP: MoveArm(hwnd, s, std::min(s.iArm + cPage, s.cIncrements - 1), SLN_CHANGE); return true;
    case VK_PAGEDOWN: MoveArm(hwnd, s, std::max(s.iArm - cPage, 0), SLN_CHANGE); return true;
    case VK_UP:
    case VK_RIGHT: MoveArm(hwnd, s, s.iArm + 1, SLN_CHANGE); return true;
    case VK_DOWN:
    case VK_LEFT: MoveArm(hwnd, s, s.iArm - 1, SLN_CHANGE); return true;
    case VK_HOME: MoveArm(hwnd, s, 0, SLN_CHANGE); return true;
    case VK_END: MoveArm(hwnd, s, s.cIncrements - 1, SLN_CHANGE); return true;
    default: return false;
    }
}

MRESULT SetInfo(HWND hwnd, Slider& s, USHORT usAttr, USHORT usType, MPARAM mp2)
{
    switch (usAttr) {
    case SMA_SLIDERARMPOSITION: {
        // Taken as signed, so that a negative position is refused rather than read as a huge one.
        const LONG lValue = static_cast<LONG>(LONGFROMMP(mp2));
        if (usType == SMA_INCREMENTVALUE) {
            return MRFROMLONG(MoveArm(hwnd, s, lValue, SLN_CHANGE) ? TRUE : FALSE);
        }
        const Layout l = LayoutOfWindow(hwnd, s);
        // Any other type means pels from increment 0, from 0 to pelRange, snapped to the nearest
        // increment: with range 190 and 11 increments, 100 picks increment 5.
        if (lValue < 0 || lValue > l.pelRange) {
            return MRFROMLONG(FALSE);
        }
        return MRFROMLONG(MoveArm(hwnd, s, IncrementAt(l, s, l.pelHome + lValue), SLN_CHANGE) ? TRUE : FALSE);
    }
    case SMA_SHAFTDIMENSIONS: s.cShaftBreadth = std::max<LONG>(1, static_cast<LONG>(LONGFROMMP(mp2))); break;
    case SMA_SLIDERARMDIMENSIONS:
        // The low word is the length along the shaft, the high word the breadth across it. The
        // minimum of 1 keeps the arm from vanishing; the step buttons take their size from the
        // breadth too.
        s.cArmLength = std::max<LONG>(1, SHORT1FROMMP(mp2));
        s.cArmBreadth = std::max<LONG>(1, SHORT2FROMMP(mp2));
        break;
    default: return MRFROMLONG(FALSE);
    }
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return MRFROMLONG(TRUE);
}

MRESULT QueryInfo(HWND hwnd, const Slider& s, USHORT usAttr, USHORT usType)
{
    const Layout l = LayoutOfWindow(hwnd, s);
    const RECTL rclShaft = ShaftRect(l, s);
    switch (usAttr) {
    case SMA_SLIDERARMPOSITION:
        if (usType == SMA_INCREMENTVALUE) {
            return MRFROMLONG(static_cast<ULONG>(s.iArm));
        }
        // The low word is the arm's distance from increment 0, in the pels SetInfo accepts, and
        // the high word is the largest such distance.
        return MRFROMLONG(LONGFROMMP(
            MPFROM2SHORT(static_cast<USHORT>(PelOf(l, s, s.iArm) - l.pelHome), static_cast<USHORT>(l.pelRange))));
    case SMA_SHAFTDIMENSIONS:
        return MRFROMLONG(LONGFROMMP(
            MPFROM2SHORT(static_cast<USHORT>(l.cAlong - l.alongShaft), static_cast<USHORT>(s.cShaftBreadth))));
    case SMA_SHAFTPOSITION:
        // The shaft's left and bottom edges in the window, not along and across, whatever the
        // orientation.
        return MRFROMLONG(
            LONGFROMMP(MPFROM2SHORT(static_cast<USHORT>(rclShaft.xLeft), static_cast<USHORT>(rclShaft.yBottom))));
    case SMA_SLIDERARMDIMENSIONS:
        return MRFROMLONG(
            LONGFROMMP(MPFROM2SHORT(static_cast<USHORT>(s.cArmLength), static_cast<USHORT>(s.cArmBreadth))));
    default: return nullptr;
    }
}

}  // namespace

MRESULT SliderWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The state must exist before WM_CREATE is handled below, so that message makes it and the
    // others look it up.
    Slider* s = msg == WM_CREATE ? &g_sliders.Make(hwnd) : g_sliders.Find(hwnd);
    if (s == nullptr) {
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    // Signed, because a pointer left of or below the window has negative coordinates. Both values
    // mean something for the mouse messages only.
    const LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
    const LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    switch (msg) {
    case WM_CREATE:
        // Without control data the slider keeps a single increment. A count of 0 is raised to 1,
        // which keeps cIncrements - 1, the last valid position, from going negative.
        if (const auto* pData = static_cast<const SLDCDATA*>(PVOIDFROMMP(mp1)); pData != nullptr) {
            s->cIncrements = std::max<int>(1, pData->usScale1Increments);
            s->cSpacing = pData->usScale1Spacing;
        }
        NotifyAccessibleValue(hwnd, s->iArm, s->cIncrements - 1);
        return nullptr;
    case WM_DESTROY: g_sliders.Erase(hwnd); return nullptr;
    case WM_PAINT: PaintSlider(hwnd, *s); return nullptr;
    // PaintSlider fills the whole background itself, so a separate erase would only add flicker.
    case WM_ERASEBACKGROUND: return MRFROMLONG(FALSE);
    case WM_SETFOCUS:
        if (s->fFocusMark != FocusMarkOf(mp2)) {
            s->fFocusMark = FocusMarkOf(mp2);
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return nullptr;
    case WM_BUTTON1DOWN:
    // The second press of a double click acts as a plain press, so rapid clicks on a step button
    // all count.
    case WM_BUTTON1DBLCLK: return Button1Down(hwnd, *s, x, y);
    case WM_MOUSEMOVE:
        if (s->fDragging) {
            Drag(hwnd, *s, x, y);
        }
        return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
        if (s->fDragging) {
            // Takes in the release position before the drag ends. An arm dragged away and back to
            // its start sends no SLN_CHANGE, though the owner has seen the tracking.
            Drag(hwnd, *s, x, y);
            s->fDragging = false;
            if (s->iArm != s->iDragStart) {
                NotifyOwner(hwnd, SLN_CHANGE, MPFROMLONG(static_cast<ULONG>(s->iArm)));
            }
        }
        return MRFROMLONG(TRUE);
    case WM_CHAR:
        // Acts on virtual keys going down, not on their release; keys StepKey does not know go to
        // the default procedure.
        if ((SHORT1FROMMP(mp1) & (KC_VIRTUALKEY | KC_KEYUP)) == KC_VIRTUALKEY && StepKey(hwnd, *s, SHORT2FROMMP(mp2))) {
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case SLM_SETSCALETEXT: {
        const int i = static_cast<int>(LONGFROMMP(mp1));
        if (i < 0 || i >= s->cIncrements) {
            return MRFROMLONG(FALSE);
        }
        const char* psz = static_cast<const char*>(PVOIDFROMMP(mp2));
        // Stored as a string of its own, so the caller's buffer is not needed afterwards. A null
        // pointer replaces an earlier text with an empty one.
        s->texts[i] = psz != nullptr ? psz : "";
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }
    case SLM_SETTICKSIZE: {
        const USHORT usIncrement = SHORT1FROMMP(mp1);
        const LONG len = SHORT2FROMMP(mp1);
        // Tested before the range check, since this value comes in the same word as an increment
        // number.
        if (usIncrement == SMA_SETALLTICKS) {
            for (int i = 0; i < s->cIncrements; ++i) {
                s->ticks[i] = len;
            }
        } else if (usIncrement < s->cIncrements) {
            s->ticks[usIncrement] = len;
        } else {
            return MRFROMLONG(FALSE);
        }
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }
    case SLM_SETSLIDERINFO: return SetInfo(hwnd, *s, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp2);
    case SLM_QUERYSLIDERINFO: return QueryInfo(hwnd, *s, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace vtx::win
