// Accessibility: what assistive technology (on Linux the AT-SPI bus, through the toolkit's bridge) sees of the
// layer's windows and controls. An interface factory for the host widgets of windows and controls, for message
// boxes, and for the items of the layer's popup menus; the controls' published state and the events they tell
// of (accessible.h); and the readings of windows that show figures only as pictures (VtxSetWindowReadings).
//
// Threads: the interfaces run on the window thread, inside the toolkit's event handling, which WinGetMsg and every
// modal loop let run, often while a window procedure waits further up the stack. So they never call a window
// procedure: they read the window table (under its lock) and this file's table of what the controls published
// (under g_accessLock, never held with the other), and act by posting messages, as a person's input would arrive.
// VtxSetWindowReadings may be called by any thread; it only hands a change of the readings' number to the window
// thread.
#include "platform/win/accessible.h"

#include "platform/win/controlkit.h"
#include "platform/win/probehooks.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace vtx::win {

namespace {

// A copy of one VTXREADING that the table owns, so the caller's array need not outlive
// VtxSetWindowReadings. The rectangle stays in the window's own coordinates, and
// ReadingAccessible::rect() converts it with the height the window has when it is asked.
struct Reading {
    std::string name;
    LONG lValue = 0;
    LONG lMinimum = 0;
    LONG lMaximum = 0;
    RECTL rcl{};
};

// What the controls published, by window (g_accessLock).
struct Published {
    // Until a slider publishes, value and maximum are both 0, and MoveArmTo then refuses every
    // move: only position 0 is in range, and it equals the value.
    int iValue = 0;
    int iMax = 0;
    long iCaret = 0;
    bool fPressed = false;
    std::vector<Reading> readings;
    bool fReadingsMoved = false;  // the count changed on another thread; the window thread tells the bridge
};

// Guards Table() and all that its entries hold. It is not recursive, and sending an event may make
// the toolkit question the interfaces at once, which take it again through PublishedOf. So each
// function here lets go of it before it sends.
std::mutex g_accessLock;
// The map is built on the first call. The reference may be used only while g_accessLock is held.
// Entries appear when a control or the program first publishes something, and only
// ForgetAccessible removes them.
std::map<HWND, Published>& Table()
{
    static std::map<HWND, Published> table;
    return table;
}

// Gives a copy, readings included, so the caller holds no lock while it works on it. A window that
// published nothing gets the default values. Two calls may see different moments, so take one copy
// where several fields must agree.
Published PublishedOf(HWND hwnd)
{
    std::lock_guard guard(g_accessLock);
    auto it = Table().find(hwnd);
    return it == Table().end() ? Published{} : it->second;
}

// Whether anyone hears the events: assistive technology, or the tests' probe.
bool Listening()
{
    return QAccessible::isActive() || g_probeHooks.pfnAccessibleEvent != nullptr;
}

// The probe sees the same event object as the toolkit, and sees it first. The callers make their
// events on the stack, so the hook's pointer is good only during the call.
void Send(QAccessibleEvent& event)
{
    if (g_probeHooks.pfnAccessibleEvent != nullptr) {
        g_probeHooks.pfnAccessibleEvent(&event);
    }
    QAccessible::updateAccessibility(&event);
}

// A window's entries in the window table, copied under its lock.
struct Facts {
    HWND hwnd = NULLHANDLE;
    std::string cls;
    ULONG flStyle = 0;
    ULONG id = 0;
    std::string text;
    // Here y grows upward, so yTop is the larger one. LabelOf and ReadoutOf compare the rectangles
    // of children of one parent directly, without mapping them.
    RECTL rcl{};
    HWND hwndParent = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    HWND hwndClient = NULLHANDLE;
};

// False, with *pFacts left as it was, when the handle names no window. The fields are copied under
// a single hold of the lock, so they belong to one moment, and the caller can then look up other
// windows without holding it.
bool FactsOf(HWND hwnd, Facts* pFacts)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        return false;
    }
    std::lock_guard guard(g_tableLock);
    pFacts->hwnd = hwnd;
    // A window without a class gets an empty class name, which KindOf takes for a Client.
    pFacts->cls = w->cls ? w->cls->name : std::string();
    pFacts->flStyle = w->flStyle;
    pFacts->id = w->id;
    pFacts->text = w->text;
    pFacts->rcl = w->rcl;
    pFacts->hwndParent = w->hwndParent;
    pFacts->hwndOwner = w->hwndOwner;
    pFacts->hwndClient = w->hwndClient;
    return true;
}

// What a window is to assistive technology. Factory works it out once for the window's own
// interface, which keeps it in m_kind with the role that follows from it. For neighbouring windows
// KindOf is asked anew each time.
enum class Kind { Frame, Dialog, MessageBox, Label, Decoration, PushButton, GraphicButton, EntryField, Slider, Client };

constexpr ULONG kStaticKindMask = 0x007F;  // the low bits of a static's style: its kind

// Goes by the class name alone, except for statics, whose style decides as well. Every name not
// matched here ends as Client, so a new control class needs its own test here and its own role in
// RoleOf.
Kind KindOf(const Facts& f)
{
    if (f.cls == WC_FRAME) {
        return Kind::Frame;
    }
    if (f.cls == kDialogClass) {
        return Kind::Dialog;
    }
    if (f.cls == kMessageBoxClass) {
        return Kind::MessageBox;
    }
    if (f.cls == WC_STATIC) {
        // The style word also carries flags such as WS_DISABLED. Compared without the mask, a
        // disabled text static would no longer count as a label.
        return (f.flStyle & kStaticKindMask) == SS_TEXT ? Kind::Label : Kind::Decoration;
    }
    if (f.cls == WC_BUTTON) {
        return Kind::PushButton;
    }
    if (f.cls == WC_GRAPHICBUTTON) {
        return Kind::GraphicButton;
    }
    if (f.cls == WC_ENTRYFIELD) {
        return Kind::EntryField;
    }
    if (f.cls == WC_SLIDER) {
        return Kind::Slider;
    }
    return Kind::Client;
}

QAccessible::Role RoleOf(Kind kind)
{
    // The switch has no default, so the compiler can warn when a Kind is added without a role. The
    // return after it serves only a value outside the enumeration.
    switch (kind) {
    case Kind::Frame: return QAccessible::Window;
    case Kind::Dialog: return QAccessible::Dialog;
    case Kind::MessageBox: return QAccessible::AlertMessage;
    case Kind::Label: return QAccessible::StaticText;
    case Kind::Decoration: return QAccessible::Graphic;
    case Kind::PushButton:
    case Kind::GraphicButton: return QAccessible::Button;
    case Kind::EntryField: return QAccessible::EditableText;
    case Kind::Slider: return QAccessible::Slider;
    case Kind::Client: return QAccessible::Pane;
    }
    return QAccessible::Client;
}

// A control's text as a person reads it: without the "~" that marks its mnemonic.
QString Spoken(const std::string& text)
{
    QString q = QString::fromUtf8(text.c_str());
    // Only the first mark goes: "~Start" becomes "Start", while "a~~b" becomes "a~b".
    if (const qsizetype i = q.indexOf(u'~'); i >= 0) {
        q.remove(i, 1);
    }
    return q.trimmed();
}

// The ranges are half open, so ranges that only touch do not overlap: for 0 to 10 and 10 to 20 the
// second test is 10 < 10, which is false. A label whose edge just meets a control's row is
// therefore not on that row.
bool Overlap(LONG a0, LONG a1, LONG b0, LONG b1)
{
    return a0 < b1 && b0 < a1;
}

// The candidates for LabelOf and ReadoutOf: the other children of the same parent that are text
// statics and have a text. A sibling that goes away between the listing and its lookup fails
// FactsOf and is left out. The order is that of ChildrenOf, which decides between equal distances.
std::vector<Facts> TextStaticsBeside(const Facts& f)
{
    std::vector<Facts> statics;
    for (HWND hwnd : ChildrenOf(f.hwndParent)) {
        Facts s;
        if (hwnd != f.hwnd && FactsOf(hwnd, &s) && KindOf(s) == Kind::Label && !s.text.empty()) {
            statics.push_back(std::move(s));
        }
    }
    return statics;
}

// The text static that names a control without a text of its own, as a person reads the window: on the control's
// row to its left, else above it in its column, the nearest; NULLHANDLE when there is none.
HWND LabelOf(const Facts& f)
{
    HWND hwndLeft = NULLHANDLE;
    HWND hwndAbove = NULLHANDLE;
    LONG dLeft = 0;
    LONG dAbove = 0;
    // For a control from x 100 to 200, labels on its row that end at 90 and at 60 are 10 and 40
    // away, so the first wins. A label directly above at distance 0 still loses to either, as the
    // left one is preferred whatever its distance.
    for (const Facts& s : TextStaticsBeside(f)) {
        if (s.rcl.xRight <= f.rcl.xLeft && Overlap(s.rcl.yBottom, s.rcl.yTop, f.rcl.yBottom, f.rcl.yTop)) {
            const LONG d = f.rcl.xLeft - s.rcl.xRight;
            // The distance starts at 0, so the test for NULLHANDLE has to let the first candidate
            // in. The strict comparison keeps the earlier one when two are equally far.
            if (hwndLeft == NULLHANDLE || d < dLeft) {
                hwndLeft = s.hwnd;
                dLeft = d;
            }
        } else if (s.rcl.yBottom >= f.rcl.yTop && Overlap(s.rcl.xLeft, s.rcl.xRight, f.rcl.xLeft, f.rcl.xRight)) {
            const LONG d = s.rcl.yBottom - f.rcl.yTop;
            if (hwndAbove == NULLHANDLE || d < dAbove) {
                hwndAbove = s.hwnd;
                dAbove = d;
            }
        }
    }
    return hwndLeft != NULLHANDLE ? hwndLeft : hwndAbove;
}

// The read-out of a slider: the text static that lies over it, else the nearest below it in its column.
HWND ReadoutOf(const Facts& f)
{
    HWND hwndBelow = NULLHANDLE;
    LONG dBelow = 0;
    for (const Facts& s : TextStaticsBeside(f)) {
        const bool fAcross = Overlap(s.rcl.xLeft, s.rcl.xRight, f.rcl.xLeft, f.rcl.xRight);
        if (fAcross && Overlap(s.rcl.yBottom, s.rcl.yTop, f.rcl.yBottom, f.rcl.yTop)) {
            // An overlapping static wins at once, even when a nearer one below was already noted.
            return s.hwnd;
        }
        // Touching counts as below, at distance 0. For a slider from y 40 to 60, a static from 20
        // to 35 is 5 away and one from 0 to 15 is 25 away, so the first is taken.
        if (fAcross && s.rcl.yTop <= f.rcl.yBottom) {
            const LONG d = f.rcl.yBottom - s.rcl.yTop;
            if (hwndBelow == NULLHANDLE || d < dBelow) {
                hwndBelow = s.hwnd;
                dBelow = d;
            }
        }
    }
    return hwndBelow;
}

// The kinds that may take their name from a static beside them. NameOf, relations() and
// ControlsOfStatic all ask here, so the name and the relations in both directions follow one rule.
bool NamedByLabel(Kind kind)
{
    return kind == Kind::Slider || kind == Kind::EntryField || kind == Kind::PushButton || kind == Kind::GraphicButton;
}

// Whether the control's own text names it: an entry field's text is what was typed into it.
bool NamedByText(Kind kind, const std::string& text)
{
    return kind != Kind::EntryField && !text.empty();
}

// A label's text as the name of what it labels: "manual freq.:" names the field "manual freq.".
QString LabelName(const std::string& text)
{
    QString name = Spoken(text);
    if (name.endsWith(u':')) {
        // One colon at most is cut, and the text is trimmed again because a space may have stood
        // before it: "Volume :" becomes "Volume " and then "Volume".
        name.chop(1);
    }
    return name.trimmed();
}

// The controls beside a text static that it names (LabelOf), or whose read-out it is (ReadoutOf).
std::vector<HWND> ControlsOfStatic(const Facts& s, bool fReadout)
{
    // Works backwards: every sibling control is asked which static it would choose, and those that
    // choose this one are kept. That way the static's view cannot disagree with the control's own,
    // at the price of going through the siblings again for each control.
    std::vector<HWND> controls;
    for (HWND hwnd : ChildrenOf(s.hwndParent)) {
        Facts f;
        if (hwnd == s.hwnd || !FactsOf(hwnd, &f)) {
            continue;
        }
        const Kind kind = KindOf(f);
        // The conditional binds more loosely than the && on either side, so each branch is a whole
        // test. A control with a text of its own is not labelled, even when a static stands right
        // beside it.
        if (fReadout ? kind == Kind::Slider && ReadoutOf(f) == s.hwnd
                     : NamedByLabel(kind) && !NamedByText(kind, f.text) && LabelOf(f) == s.hwnd) {
            controls.push_back(hwnd);
        }
    }
    return controls;
}

// Null when the window is gone or has no widget, so callers test the result before they use it.
QWidget* WidgetOf(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    return w ? w->widget : nullptr;
}

// Message boxes are looked up separately from the other windows, and only when the first lookup
// finds nothing.
HWND HwndOfAny(QWidget* pWidget)
{
    const HWND hwnd = HwndOfWidget(pWidget);
    return hwnd != NULLHANDLE ? hwnd : MessageBoxOfWidget(pWidget);
}

class ReadingAccessible;

// A window or control of the layer.
class WindowAccessible : public QAccessibleWidget, public QAccessibleValueInterface, public QAccessibleTextInterface {
public:
    // The role is handed to the base class once, here, and does not follow a later change of the
    // window's style.
    WindowAccessible(QWidget* pWidget, HWND hwnd, Kind kind)
        : QAccessibleWidget(pWidget, RoleOf(kind)), m_hwnd(hwnd), m_kind(kind)
    {}
    ~WindowAccessible() override;

    HWND Hwnd() const
    {
        return m_hwnd;
    }
    Kind TheKind() const
    {
        return m_kind;
    }

    // The class inherits the value and text interfaces for every kind but offers each only where
    // it means something. The cast before the return matters: the result is a bare void*, and the
    // inherited parts lie at different addresses within the object.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface && m_kind == Kind::Slider) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        if (t == QAccessible::TextInterface && m_kind == Kind::EntryField) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        // The action interface comes from the base class, and calls through it reach the overrides
        // of actionNames and doAction below.
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        Facts f;
        if (!FactsOf(m_hwnd, &f)) {
            return QString();
        }
        switch (t) {
        case QAccessible::Name: return NameOf(f);
        case QAccessible::Description:
        case QAccessible::Value:
            // Both questions get the read-out's words, as the program shows them, rather than the
            // bare increment that currentValue gives. Without a read-out the answer is empty.
            if (m_kind == Kind::Slider) {
                Facts readout;
                const HWND hwnd = ReadoutOf(f);
                return hwnd != NULLHANDLE && FactsOf(hwnd, &readout) ? Spoken(readout.text) : QString();
            }
            if (m_kind == Kind::EntryField && t == QAccessible::Value) {
                // The text goes out as it stands, not through Spoken: a "~" or a space at the end
                // is something the person typed.
                return QString::fromUtf8(f.text.c_str());
            }
            return QString();
        default: return QString();
        }
    }

    QAccessible::State state() const override
    {
        // Starts from what the toolkit knows of the widget, then corrects it with the window table
        // and with what the control published.
        QAccessible::State st = QAccessibleWidget::state();
        Facts f;
        if (!FactsOf(m_hwnd, &f)) {
            // The window has left the table though its widget still has an interface. Nothing else
            // can be said of it.
            st.invalid = true;
            return st;
        }
        // Only what takes the keyboard says so: statics, frames and the message box's window do not.
        const bool fTakesKeys = m_kind == Kind::Slider || m_kind == Kind::EntryField || m_kind == Kind::PushButton ||
            m_kind == Kind::GraphicButton || m_kind == Kind::Client;
        st.focusable = fTakesKeys && widget()->focusPolicy() != Qt::NoFocus;
        // The base class reports the widget's own focus, which would contradict a window that says
        // it cannot take it.
        if (!fTakesKeys) {
            st.focused = false;
        }
        // Either side is enough: the toolkit's widget may be disabled, or the window's style may
        // say so.
        st.disabled = st.disabled || (f.flStyle & WS_DISABLED) != 0;
        if (m_kind == Kind::PushButton || m_kind == Kind::GraphicButton) {
            st.pressed = PublishedOf(m_hwnd).fPressed;
            st.defaultButton = m_kind == Kind::PushButton && (f.flStyle & BS_DEFAULT) != 0;
        }
        if (m_kind == Kind::EntryField) {
            st.editable = true;
            st.selectableText = true;
        }
        if (m_kind == Kind::Dialog || m_kind == Kind::MessageBox) {
            st.modal = true;
        }
        return st;
    }

    // Children in the order a person reads them on the screen, row by row; frames drawn round others are left
    // out, as they say nothing. Then the window's readings.
    int childCount() const override
    {
        // Widgets come first and readings after them. child() and indexOfChild() count in the same
        // order and must change together with this. The list is built anew on every call, so an
        // index holds only until a child comes, goes or moves.
        return static_cast<int>(ChildWidgets().size()) + ReadingCount();
    }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* pChild) const override;

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> rels;
        Facts f;
        if (!FactsOf(m_hwnd, &f)) {
            return rels;
        }
        // The same conditions as in ControlsOfStatic, so a control names a static as its label
        // exactly when that static lists the control as labelled.
        if ((match & QAccessible::Label) != 0 && NamedByLabel(m_kind) && !NamedByText(m_kind, f.text)) {
            if (QWidget* pLabel = WidgetOf(LabelOf(f))) {
                if (QAccessibleInterface* p = QAccessible::queryAccessibleInterface(pLabel)) {
                    rels.append({p, QAccessible::Label});
                }
            }
        }
        if ((match & QAccessible::Labelled) != 0 && m_kind == Kind::Label) {
            for (HWND hwnd : ControlsOfStatic(f, false)) {
                if (QWidget* pControl = WidgetOf(hwnd)) {
                    if (QAccessibleInterface* p = QAccessible::queryAccessibleInterface(pControl)) {
                        rels.append({p, QAccessible::Labelled});
                    }
                }
            }
        }
        return rels;
    }

    // Replaces the base class's list. Each name given here needs its branch in doAction, which
    // ignores any other name.
    QStringList actionNames() const override
    {
        switch (m_kind) {
        case Kind::PushButton:
        case Kind::GraphicButton: return {pressAction()};
        case Kind::Slider: return {increaseAction(), decreaseAction()};
        default: return {};
        }
    }
    void doAction(const QString& actionName) override
    {
        // The window is looked up anew because it may have gone, or been disabled, since the
        // action was offered.
        Facts f;
        if (!FactsOf(m_hwnd, &f) || (f.flStyle & WS_DISABLED) != 0) {
            return;
        }
        if (actionName == pressAction() && m_kind == Kind::PushButton) {
            PressButton(m_hwnd, false);
        } else if (actionName == pressAction() && m_kind == Kind::GraphicButton) {
            // What a click tells the owner, posted rather than sent.
            WinPostMsg(f.hwndOwner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(f.id), GBN_BUTTONUP), nullptr);
        } else if (m_kind == Kind::Slider && (actionName == increaseAction() || actionName == decreaseAction())) {
            // One increment up or down. At the ends MoveArmTo drops the request: with value and
            // maximum both 10, an increase asks for 11 and nothing is posted.
            MoveArmTo(PublishedOf(m_hwnd).iValue + (actionName == increaseAction() ? 1 : -1));
        }
    }
    QStringList keyBindingsForAction(const QString& /*actionName*/) const override
    {
        return {};
    }

    // A slider's value: its arm's increment.
    QVariant currentValue() const override
    {
        return PublishedOf(m_hwnd).iValue;
    }
    void setCurrentValue(const QVariant& value) override
    {
        // What does not convert to a number gives 0, the lowest position. A number outside the
        // slider's range is dropped by MoveArmTo.
        MoveArmTo(value.toInt());
    }
    QVariant maximumValue() const override
    {
        return PublishedOf(m_hwnd).iMax;
    }
    QVariant minimumValue() const override
    {
        return 0;
    }
    QVariant minimumStepSize() const override
    {
        return 1;
    }

    // An entry field's text: the window text, with the cursor it published. The person edits it with the keys.
    void selection(int /*selectionIndex*/, int* pStart, int* pEnd) const override
    {
        *pStart = 0;
        *pEnd = 0;
    }
    int selectionCount() const override
    {
        return 0;
    }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override
    {
        // The caret comes from the published table and the text from the window table, read at
        // different moments, so the caret may lie past a text that has just become shorter: caret
        // 7 in a text of 5 characters is given as 5.
        return static_cast<int>(std::clamp<long>(PublishedOf(m_hwnd).iCaret, 0, characterCount()));
    }
    void setCursorPosition(int /*position*/) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = QString::fromUtf8(TextOf(m_hwnd).c_str());
        startOffset = std::clamp<int>(startOffset, 0, static_cast<int>(all.size()));
        // A negative end means the end of the text. The start is clamped first and is then the
        // lower bound of the end, so the length cannot be negative. For "hello", 1 and 3 give
        // "el", 2 and -1 give "llo", and 4 and 2 give an empty string.
        endOffset = endOffset < 0 ? static_cast<int>(all.size())
                                  : std::clamp<int>(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override
    {
        // Counts the QString's UTF-16 units, as the offsets of text() do, and not the UTF-8 bytes
        // of the window text: an "é" is one here and two bytes there.
        return static_cast<int>(QString::fromUtf8(TextOf(m_hwnd).c_str()).size());
    }
    QRect characterRect(int /*offset*/) const override
    {
        return QRect();
    }
    int offsetAtPoint(const QPoint& /*point*/) const override
    {
        return -1;
    }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    // The whole text is one stretch without attributes. Its end is never before the offset asked
    // for, so a caller going from stretch to stretch does not move backwards.
    QString attributes(int offset, int* pStartOffset, int* pEndOffset) const override
    {
        *pStartOffset = 0;
        *pEndOffset = std::max(characterCount(), offset);
        return QString();
    }

    // The readings' interfaces, made as they are asked for; fewer readings than interfaces: the rest go.
    void SyncReadings();

private:
    QString NameOf(const Facts& f) const
    {
        if (NamedByText(m_kind, f.text)) {
            return Spoken(f.text);
        }
        Facts other;
        switch (m_kind) {
        // Frame and client each read the other's text straight from the window table. Going
        // through the other's NameOf instead would call back and forth without end when neither
        // has a text.
        case Kind::Frame:
            // A frame without a title is named as its client.
            return f.hwndClient != NULLHANDLE && FactsOf(f.hwndClient, &other) ? Spoken(other.text) : QString();
        case Kind::Client:
            // Only a client directly inside a frame takes that frame's title. One inside a dialog
            // or another client stays without a name.
            return FactsOf(f.hwndParent, &other) && KindOf(other) == Kind::Frame ? Spoken(other.text) : QString();
        default:
            if (NamedByLabel(m_kind)) {
                const HWND hwndLabel = LabelOf(f);
                return hwndLabel != NULLHANDLE && FactsOf(hwndLabel, &other) ? LabelName(other.text) : QString();
            }
            return QString();
        }
    }

    void MoveArmTo(int i) const
    {
        // One copy serves all three tests, so the limit and the value belong together. The message
        // is only posted, so the published value stays as it is until the slider has handled it.
        const Published p = PublishedOf(m_hwnd);
        if (i >= 0 && i <= p.iMax && i != p.iValue) {
            WinPostMsg(m_hwnd, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
                       MPFROMLONG(static_cast<ULONG>(i)));
        }
    }

    std::vector<QWidget*> ChildWidgets() const
    {
        std::vector<QWidget*> children;
        for (QObject* pObject : widget()->children()) {
            auto* pChild = qobject_cast<QWidget*>(pObject);
            // Among the children are objects that are no widgets, and top-level windows, which
            // only belong to this one and do not lie within it.
            if (pChild == nullptr || pChild->isWindow()) {
                continue;
            }
            Facts f;
            const HWND hwnd = HwndOfAny(pChild);
            // Only a widget known to be a decoration is left out. One without a handle of the
            // layer stays in, and the toolkit's own interfaces speak for it.
            if (hwnd != NULLHANDLE && FactsOf(hwnd, &f) && KindOf(f) == Kind::Decoration) {
                continue;
            }
            children.push_back(pChild);
        }
        // A row is an exact y: tops at (50, 10), (10, 11) and (5, 10) come out as (5, 10), (50,
        // 10), (10, 11). The stable sort keeps widgets with the same corner in the order the
        // toolkit holds them, so that indices do not change between calls.
        std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
            const QPoint pa = a->geometry().topLeft();
            const QPoint pb = b->geometry().topLeft();
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return children;
    }

    int ReadingCount() const
    {
        return static_cast<int>(PublishedOf(m_hwnd).readings.size());
    }

    HWND m_hwnd;
    Kind m_kind;
    // Place i holds the interface of reading i, so the list may grow and shrink only at its end.
    // It holds ids because the toolkit keeps the registered interfaces, and it is mutable because
    // child() fills it while const.
    mutable std::vector<QAccessible::Id> m_aidReadings;  // the readings' interfaces made so far, in order
};

// One reading of a window: a level bar whose value is read when asked.
class ReadingAccessible : public QAccessibleInterface, public QAccessibleValueInterface {
public:
    // Keeps the reading's place and not its figures, so new figures need no new interface. The
    // guarded pointer becomes null when the widget is destroyed, which the methods test before
    // they use it.
    ReadingAccessible(QWidget* pWindow, HWND hwnd, int index) : m_pWindow(pWindow), m_hwnd(hwnd), m_index(index) {}

    bool isValid() const override
    {
        return !m_pWindow.isNull() && Get(nullptr);
    }
    QObject* object() const override
    {
        // No QObject stands behind a reading. WindowAccessible::indexOfChild relies on this null
        // to tell readings from widgets.
        return nullptr;
    }
    QWindow* window() const override
    {
        return m_pWindow ? m_pWindow->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_pWindow ? QAccessible::queryAccessibleInterface(m_pWindow.data()) : nullptr;
    }
    QAccessibleInterface* child(int /*index*/) const override
    {
        return nullptr;
    }
    int childCount() const override
    {
        return 0;
    }
    int indexOfChild(const QAccessibleInterface* /*pChild*/) const override
    {
        return -1;
    }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override
    {
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        Reading r;
        if (!Get(&r)) {
            return QString();
        }
        if (t == QAccessible::Name) {
            return QString::fromUtf8(r.name.c_str());
        }
        if (t == QAccessible::Value) {
            return QString::number(r.lValue);
        }
        return QString();
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QRect rect() const override
    {
        Reading r;
        if (m_pWindow.isNull() || !Get(&r)) {
            return QRect();
        }
        // Turned into the toolkit's rows with the widget's present height, then moved to screen
        // coordinates, which accessible rectangles use.
        const QRect rc = ToQRect(r.rcl, m_pWindow->height());
        return QRect(m_pWindow->mapToGlobal(rc.topLeft()), rc.size());
    }
    QAccessible::Role role() const override
    {
        return QAccessible::ProgressBar;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        st.readOnly = true;
        if (m_pWindow.isNull() || !m_pWindow->isVisible()) {
            st.invisible = true;
        }
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    }

    QVariant currentValue() const override
    {
        Reading r;
        // An empty variant when the reading is gone, so that it is not mistaken for a value of 0.
        return Get(&r) ? QVariant(static_cast<int>(r.lValue)) : QVariant();
    }
    void setCurrentValue(const QVariant& /*value*/) override {}
    QVariant maximumValue() const override
    {
        Reading r;
        return Get(&r) ? QVariant(static_cast<int>(r.lMaximum)) : QVariant();
    }
    QVariant minimumValue() const override
    {
        Reading r;
        return Get(&r) ? QVariant(static_cast<int>(r.lMinimum)) : QVariant();
    }
    QVariant minimumStepSize() const override
    {
        return 1;
    }

private:
    // Finds the reading by window and place on every call, and fails once the program has set
    // fewer readings. With a null pointer it only tells whether the reading exists. It takes
    // g_accessLock itself, so the caller must not hold it.
    bool Get(Reading* pReading) const
    {
        std::lock_guard guard(g_accessLock);
        auto it = Table().find(m_hwnd);
        if (it == Table().end() || m_index >= static_cast<int>(it->second.readings.size())) {
            return false;
        }
        if (pReading != nullptr) {
            *pReading = it->second.readings[static_cast<size_t>(m_index)];
        }
        return true;
    }

    QPointer<QWidget> m_pWindow;
    HWND m_hwnd;
    int m_index;
};

// The toolkit deletes an interface by itself when its QObject goes. The readings have none, so
// without this they would stay registered after their window.
WindowAccessible::~WindowAccessible()
{
    for (QAccessible::Id id : m_aidReadings) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* WindowAccessible::child(int index) const
{
    if (index < 0) {
        return nullptr;
    }
    // One list serves both the test and the access. Building it twice could give two different
    // lengths.
    const std::vector<QWidget*> widgets = ChildWidgets();
    if (index < static_cast<int>(widgets.size())) {
        return QAccessible::queryAccessibleInterface(widgets[static_cast<size_t>(index)]);
    }
    // With 3 widgets, index 4 is reading 1.
    const int iReading = index - static_cast<int>(widgets.size());
    if (iReading >= ReadingCount()) {
        return nullptr;
    }
    // The interfaces before the one asked for are made too, because the place in the list is the
    // reading's number: asking first for reading 1 makes 0 and 1.
    while (static_cast<int>(m_aidReadings.size()) <= iReading) {
        auto* pReading = new ReadingAccessible(widget(), m_hwnd, static_cast<int>(m_aidReadings.size()));
        m_aidReadings.push_back(QAccessible::registerAccessibleInterface(pReading));
    }
    return QAccessible::accessibleInterface(m_aidReadings[static_cast<size_t>(iReading)]);
}

int WindowAccessible::indexOfChild(const QAccessibleInterface* pChild) const
{
    if (pChild == nullptr) {
        return -1;
    }
    const std::vector<QWidget*> widgets = ChildWidgets();
    // A widget's interface is found by its object. A decoration, which ChildWidgets leaves out,
    // gives -1 here.
    if (pChild->object() != nullptr) {
        const auto it = std::find(widgets.begin(), widgets.end(), pChild->object());
        return it == widgets.end() ? -1 : static_cast<int>(it - widgets.begin());
    }
    // Only interfaces already made can be asked about, so the list need not be filled first.
    // Nothing is created here.
    for (size_t i = 0; i < m_aidReadings.size(); ++i) {
        if (QAccessible::accessibleInterface(m_aidReadings[i]) == pChild) {
            return static_cast<int>(widgets.size() + i);
        }
    }
    return -1;
}

void WindowAccessible::SyncReadings()
{
    const int cReadings = ReadingCount();
    // Surplus interfaces go from the end, so that the others keep their numbers. Each is told of
    // before it is deleted, as the event needs the live interface. From 4 readings to 1, those
    // numbered 3, 2 and 1 go in that order.
    while (static_cast<int>(m_aidReadings.size()) > cReadings) {
        const QAccessible::Id id = m_aidReadings.back();
        m_aidReadings.pop_back();
        if (QAccessibleInterface* p = QAccessible::accessibleInterface(id)) {
            QAccessibleEvent event(p, QAccessible::ObjectDestroyed);
            Send(event);
        }
        QAccessible::deleteAccessibleInterface(id);
    }
    const int cChildren = static_cast<int>(ChildWidgets().size());
    // child() makes the interface and appends it to the list, so the loop starts at the length the
    // list has beforehand. From 2 interfaces to 4 readings, those numbered 2 and 3 are announced;
    // one that was already fetched by asking is not announced again.
    for (int i = static_cast<int>(m_aidReadings.size()); i < cReadings; ++i) {
        if (QAccessibleInterface* p = child(cChildren + i)) {
            QAccessibleEvent event(p, QAccessible::ObjectCreated);
            Send(event);
        }
    }
}

// A popup menu's item: its text without the key written after the tab, which is its key binding instead.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuItemAccessible(QAction* pAction) : m_pAction(pAction) {}

    bool isValid() const override
    {
        // An action taken out of its menu is no item any more, even while the action itself lives
        // on.
        return !m_pAction.isNull() && Menu() != nullptr;
    }
    QObject* object() const override
    {
        return m_pAction;
    }
    QWindow* window() const override
    {
        QMenu* pMenu = Menu();
        return pMenu != nullptr ? pMenu->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        QMenu* pMenu = Menu();
        return pMenu != nullptr ? QAccessible::queryAccessibleInterface(pMenu) : nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        // An item has at most one child, the submenu it opens, and the toolkit's own interface
        // speaks for that menu.
        return index == 0 && Submenu() != nullptr ? QAccessible::queryAccessibleInterface(Submenu()) : nullptr;
    }
    int childCount() const override
    {
        return Submenu() != nullptr ? 1 : 0;
    }
    int indexOfChild(const QAccessibleInterface* pChild) const override
    {
        return pChild != nullptr && Submenu() != nullptr && pChild->object() == Submenu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override
    {
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (m_pAction.isNull()) {
            return QString();
        }
        const QString all = m_pAction->text();
        const qsizetype iTab = all.indexOf(u'\t');
        if (t == QAccessible::Name) {
            QString name = iTab < 0 ? all : all.left(iTab);
            // The toolkit's mnemonic mark: one "&" before the letter, "&&" for a "&" itself.
            name.replace(QLatin1String("&&"), QLatin1String("\x01"));
            // The doubled marks are set aside under a control character first, since removing
            // every "&" at once would lose them too. "&Cut && Paste" with a key after its tab
            // becomes "Cut & Paste".
            name.remove(u'&');
            name.replace(u'\x01', u'&');
            return name.trimmed();
        }
        if (t == QAccessible::Accelerator) {
            return KeyOf(all);
        }
        return QString();
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QRect rect() const override
    {
        QMenu* pMenu = Menu();
        if (pMenu == nullptr || m_pAction.isNull()) {
            return QRect();
        }
        const QRect rc = pMenu->actionGeometry(m_pAction);
        return QRect(pMenu->mapToGlobal(rc.topLeft()), rc.size());
    }
    QAccessible::Role role() const override
    {
        return !m_pAction.isNull() && m_pAction->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        QMenu* pMenu = Menu();
        if (m_pAction.isNull() || pMenu == nullptr) {
            st.invalid = true;
            return st;
        }
        if (!pMenu->isVisible() || !m_pAction->isVisible()) {
            st.invisible = true;
        }
        // An enabled separator gets neither flag. For the other items, focus means being the
        // highlighted item of the menu, not the keyboard focus of a widget.
        if (!m_pAction->isEnabled()) {
            st.disabled = true;
        } else if (!m_pAction->isSeparator()) {
            st.focusable = true;
            st.focused = pMenu->activeAction() == m_pAction;
        }
        st.checkable = m_pAction->isCheckable();
        st.checked = m_pAction->isChecked();
        st.hasPopup = Submenu() != nullptr;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (m_pAction.isNull() || m_pAction->isSeparator() || !m_pAction->isEnabled()) {
            return {};
        }
        // An item with a submenu offers to show it and cannot be pressed. doAction makes the same
        // distinction, so a name that does not fit the item does nothing.
        return {Submenu() != nullptr ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& actionName) override
    {
        QMenu* pMenu = Menu();
        if (pMenu == nullptr || m_pAction.isNull() || !m_pAction->isEnabled()) {
            return;
        }
        if (actionName == showMenuAction() && Submenu() != nullptr) {
            pMenu->setActiveAction(m_pAction);
        } else if (actionName == pressAction() && Submenu() == nullptr) {
            // As a click on it: the choice is recorded, then the whole menu closes, which ends its loop.
            m_pAction->activate(QAction::Trigger);
            QMenu* pRoot = pMenu;
            // Climbs as long as the parent is a menu as well: from an item two submenus deep it
            // takes two steps to the outermost menu. Hiding only the menu that holds the item
            // would leave those above it open.
            while (auto* pUp = qobject_cast<QMenu*>(pRoot->parentWidget())) {
                pRoot = pUp;
            }
            pRoot->hide();
        }
    }
    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        const QString key = m_pAction.isNull() ? QString() : KeyOf(m_pAction->text());
        if (actionName != pressAction() || key.isEmpty()) {
            return {};
        }
        return {key};
    }

private:
    // "Open\tCtrl+O" gives "Ctrl+O". Without a tab the result is empty, which keyBindingsForAction
    // takes as having no key.
    static QString KeyOf(const QString& text)
    {
        const qsizetype iTab = text.indexOf(u'\t');
        return iTab < 0 ? QString() : text.mid(iTab + 1).trimmed();
    }

    QMenu* Menu() const
    {
        if (m_pAction.isNull()) {
            return nullptr;
        }
        for (QObject* pObject : m_pAction->associatedObjects()) {
            // An action may be tied to several objects, and the first menu among them is taken.
            // The action's own submenu is passed over, as the item would otherwise be both parent
            // and child of the same menu.
            if (auto* pMenu = qobject_cast<QMenu*>(pObject); pMenu != nullptr && pMenu != m_pAction->menu()) {
                return pMenu;
            }
        }
        return nullptr;
    }
    QMenu* Submenu() const
    {
        return m_pAction.isNull() ? nullptr : m_pAction->menu<QMenu*>();
    }

    // Becomes null when the menu destroys its action, while an assistive program may still ask
    // about the item.
    QPointer<QAction> m_pAction;
};

// Null means that the object is not ours, and the toolkit goes on to its other factories. The
// interface made here belongs to the toolkit, which keeps it for the object and deletes it.
QAccessibleInterface* Factory(const QString& /*className*/, QObject* pObject)
{
    if (auto* pAction = qobject_cast<QAction*>(pObject)) {
        for (QObject* pAssociated : pAction->associatedObjects()) {
            if (qobject_cast<QMenu*>(pAssociated) != nullptr) {
                return new MenuItemAccessible(pAction);
            }
        }
        return nullptr;
    }
    auto* pWidget = qobject_cast<QWidget*>(pObject);
    if (pWidget == nullptr) {
        return nullptr;
    }
    const HWND hwnd = HwndOfAny(pWidget);
    Facts f;
    if (hwnd == NULLHANDLE || !FactsOf(hwnd, &f)) {
        return nullptr;
    }
    return new WindowAccessible(pWidget, hwnd, KindOf(f));
}

// Sends the toolkit's event for the window's widget, while anyone listens; the event's interface is made then if
// it was not yet.
template <class Event, class... Args>
void Tell(HWND hwnd, Args&&... args)
{
    if (!Listening()) {
        return;
    }
    if (QWidget* pWidget = WidgetOf(hwnd)) {
        Event event(pWidget, std::forward<Args>(args)...);
        Send(event);
    }
}

// The window thread's part of new readings: their number changed.
void ReadingsChanged(HWND hwnd)
{
    // Nothing is lost when nobody listens: child() goes by the count in the table, and an
    // interface whose reading is gone reports itself invalid.
    if (!Listening()) {
        return;
    }
    QWidget* pWidget = WidgetOf(hwnd);
    if (pWidget == nullptr) {
        return;
    }
    // The query may give no interface, or one of another class, and the cast gives null for both.
    if (auto* p = dynamic_cast<WindowAccessible*>(QAccessible::queryAccessibleInterface(pWidget))) {
        p->SyncReadings();
    }
}

// On the window thread: the bridge learns of every window whose count of readings changed.
void ReadingsMoved()
{
    // The windows are gathered under the lock and told of after it is released, because
    // SyncReadings reads the table through PublishedOf and would wait for the lock for ever. If
    // several calls were queued, the first does the work of all and the others find no marks.
    std::vector<HWND> moved;
    {
        std::lock_guard guard(g_accessLock);
        for (auto& [hwnd, published] : Table()) {
            if (published.fReadingsMoved) {
                // Cleared under the same lock that sets it. A change that comes later marks the
                // window again and queues its own call, so it is not missed.
                published.fReadingsMoved = false;
                moved.push_back(hwnd);
            }
        }
    }
    for (HWND hwnd : moved) {
        ReadingsChanged(hwnd);
    }
}

}  // namespace

void InstallAccessibility()
{
    // The toolkit tries the factory installed last first. It keeps the interface it once made for
    // an object, so this has to run before a widget of the layer is asked for one.
    QAccessible::installFactory(Factory);
}

void NotifyAccessibleValue(HWND hwnd, int iValue, int iMax)
{
    {
        std::lock_guard guard(g_accessLock);
        Published& p = Table()[hwnd];
        // The table is brought up to date whether or not anyone listens, so that assistive
        // technology started later reads the present state. A repeated value sends nothing. A new
        // maximum with the same value still sends the event.
        if (p.iValue == iValue && p.iMax == iMax) {
            return;
        }
        p.iValue = iValue;
        p.iMax = iMax;
    }
    Tell<QAccessibleValueChangeEvent>(hwnd, QVariant(iValue));
}

void NotifyAccessibleCaret(HWND hwnd, long iCaret)
{
    {
        std::lock_guard guard(g_accessLock);
        Published& p = Table()[hwnd];
        if (p.iCaret == iCaret) {
            return;
        }
        p.iCaret = iCaret;
    }
    Tell<QAccessibleTextCursorEvent>(hwnd, static_cast<int>(iCaret));
}

void NotifyAccessiblePressed(HWND hwnd, bool fPressed)
{
    {
        std::lock_guard guard(g_accessLock);
        Published& p = Table()[hwnd];
        if (p.fPressed == fPressed) {
            return;
        }
        p.fPressed = fPressed;
    }
    QAccessible::State changed;
    // The event says which flags changed and not what they became, so this is set for a release as
    // well as for a press. The listener reads the new condition from state().
    changed.pressed = true;
    Tell<QAccessibleStateChangeEvent>(hwnd, changed);
}

void NotifyAccessibleText(HWND hwnd, const std::string& textOld, const std::string& text)
{
    if (textOld == text || !Listening()) {
        return;
    }
    // Listeners answer these events by reading the text from the window table, so the caller must
    // have stored the new text there first.
    Facts f;
    if (!FactsOf(hwnd, &f)) {
        return;
    }
    const Kind kind = KindOf(f);
    if (kind != Kind::EntryField) {
        Tell<QAccessibleEvent>(hwnd, QAccessible::NameChanged);
        if (kind == Kind::Label) {
            // A read-out is its slider's value text; a label names the controls beside it.
            for (HWND hwndSlider : ControlsOfStatic(f, true)) {
                Tell<QAccessibleEvent>(hwndSlider, QAccessible::DescriptionChanged);
            }
            for (HWND hwndControl : ControlsOfStatic(f, false)) {
                Tell<QAccessibleEvent>(hwndControl, QAccessible::NameChanged);
            }
        }
        // A frame without a title goes by its client's text (NameOf), so its name may have changed
        // too.
        if (kind == Kind::Client && f.hwndParent != NULLHANDLE) {
            Tell<QAccessibleEvent>(f.hwndParent, QAccessible::NameChanged);
        }
        return;
    }
    // The stretch that changed, between what both texts begin and end with.
    const QString qOld = QString::fromUtf8(textOld.c_str());
    const QString qNew = QString::fromUtf8(text.c_str());
    // From "1405" to "1415" the common start is 2 long and the common end 1, which leaves "0"
    // replaced by "1" at offset 2.
    qsizetype iStart = 0;
    while (iStart < qOld.size() && iStart < qNew.size() && qOld[iStart] == qNew[iStart]) {
        ++iStart;
    }
    qsizetype cTail = 0;
    // The end may not reach back into the common start. From "aa" to "aaa" the start takes both
    // letters and the end gets none, so one "a" is inserted at 2. Without the limit the end would
    // count the same letters again and the lengths below would become negative.
    while (cTail < qOld.size() - iStart && cTail < qNew.size() - iStart &&
           qOld[qOld.size() - 1 - cTail] == qNew[qNew.size() - 1 - cTail]) {
        ++cTail;
    }
    const QString removed = qOld.mid(iStart, qOld.size() - iStart - cTail);
    const QString inserted = qNew.mid(iStart, qNew.size() - iStart - cTail);
    const int iAt = static_cast<int>(iStart);
    if (!removed.isEmpty() && !inserted.isEmpty()) {
        Tell<QAccessibleTextUpdateEvent>(hwnd, iAt, removed, inserted);
    } else if (!removed.isEmpty()) {
        Tell<QAccessibleTextRemoveEvent>(hwnd, iAt, removed);
    } else {
        Tell<QAccessibleTextInsertEvent>(hwnd, iAt, inserted);
    }
}

void NotifyAccessibleAlert(QWidget* pBox)
{
    if (Listening()) {
        // The box is named by its widget and not by a handle, so this does not go through Tell.
        QAccessibleEvent event(pBox, QAccessible::Alert);
        Send(event);
    }
}

// Without this the entry would stay for as long as the program runs, and a window that got the
// same handle again would start with the old figures.
void ForgetAccessible(HWND hwnd)
{
    std::lock_guard guard(g_accessLock);
    Table().erase(hwnd);
}

}  // namespace vtx::win

using namespace vtx::win;

BOOL VtxSetWindowReadings(HWND hwnd, ULONG cReadings, const VTXREADING* aReadings)
{
    // A null array is accepted with a count of 0, which is how a window's readings are taken away.
    if (!FindWindow(hwnd) || (cReadings > 0 && aReadings == nullptr)) {
        return FALSE;
    }
    bool fCountChanged = false;
    {
        std::lock_guard guard(g_accessLock);
        auto it = Table().find(hwnd);
        if (it == Table().end()) {
            // Nothing was published and nothing is to be, so no entry is made.
            if (cReadings == 0) {
                return TRUE;
            }
            it = Table().emplace(hwnd, Published{}).first;
        }
        std::vector<Reading>& readings = it->second.readings;
        // Compared before the resize below makes the two equal. Only a new count is told; changed
        // names and figures are found the next time somebody asks.
        fCountChanged = readings.size() != cReadings;
        // An earlier mark is kept. If the count goes from 2 to 3 and a second call brings 3 again
        // before the window thread has run, the second call must not wipe out the first one's
        // change.
        it->second.fReadingsMoved = it->second.fReadingsMoved || fCountChanged;
        readings.resize(cReadings);
        for (ULONG i = 0; i < cReadings; ++i) {
            const VTXREADING& r = aReadings[i];
            // A name that fills the whole array has no terminating zero, so the length is bounded
            // by the array's size.
            readings[i].name.assign(r.szName, strnlen(r.szName, sizeof r.szName));
            readings[i].lValue = r.lValue;
            readings[i].lMinimum = r.lMinimum;
            readings[i].lMaximum = r.lMaximum;
            readings[i].rcl = r.rcl;
        }
    }
    // Without an application object there is nothing to queue the call on. The mark stays in the
    // table and is taken up by the next ReadingsMoved.
    if (fCountChanged && QCoreApplication::instance() != nullptr) {
        // The call carries nothing: which windows changed is in the table, under its lock, where the window
        // thread finds it. The toolkit's queue orders the call with atomics the thread checker cannot see.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &ReadingsMoved, Qt::QueuedConnection);
    }
    return TRUE;
}
