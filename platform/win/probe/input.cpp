// The input probes of probe.h: keys and pointer actions handed to Qt's own window-system delivery, so that
// focus, mouse grabs, context-menu events and open popups route them as they route a user's input. Called from
// any thread; the delivery runs on the window thread.
#include "platform/win/input.h"
#include "platform/win/probe/probe.h"
#include "platform/win/winstate.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// Qt's entry points for injected input, as its own test library uses them; exported by Qt Gui.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* pWindow, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text, bool fAutoRepeat, ushort count);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* pWindow, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace vtx::win {

namespace {

int QtKeyOf(USHORT vk, USHORT ch)
{
    if (const int key = HostKeyOf(vk); key != 0) {
        return key;
    }
    if (ch >= 'a' && ch <= 'z') {
        return Qt::Key_A + (ch - 'a');
    }
    return ch != 0 ? QChar(ch).toUpper().unicode() : 0;
}

QString TextOf(USHORT vk, USHORT ch, USHORT fs)
{
    // As an X server gives them: Ctrl turns a letter into its control code, the control keys carry theirs.
    if ((fs & KC_CTRL) != 0 && QChar(ch).isLetter() && ch < 0x80) {
        return QString(QChar(QChar(ch).toUpper().unicode() & 0x1F));
    }
    if (ch != 0) {
        return QString(QChar(ch));
    }
    switch (vk) {
    case VK_NEWLINE:
    case VK_ENTER: return QStringLiteral("\r");
    case VK_ESC: return QString(QChar(0x1B));
    case VK_BACKSPACE: return QString(QChar(0x08));
    case VK_TAB: return QStringLiteral("\t");
    case VK_SPACE: return QStringLiteral(" ");
    default: return QString();
    }
}

QWindow* KeyWindow()
{
    if (QWidget* pPopup = QApplication::activePopupWidget()) {
        return pPopup->windowHandle();
    }
    if (QWidget* pGrabber = QWidget::keyboardGrabber()) {
        return pGrabber->windowHandle();
    }
    return QGuiApplication::focusWindow();
}

int g_timestamp = 0;  // window thread
QPointer<QWindow> g_pPressWindow;  // window thread: the window that has the pointer while a button is down

}  // namespace

bool ProbeKey(USHORT vk, USHORT ch, USHORT fs)
{
    auto q = WindowThread();
    if (!q) {
        return false;
    }
    return LONGFROMMR(RunOnThread(q, [=] {
               QWindow* pWindow = KeyWindow();
               if (pWindow == nullptr) {
                   return MRFROMLONG(FALSE);
               }
               Qt::KeyboardModifiers mods;
               if (fs & KC_SHIFT)
                   mods |= Qt::ShiftModifier;
               if (fs & KC_CTRL)
                   mods |= Qt::ControlModifier;
               if (fs & KC_ALT)
                   mods |= Qt::AltModifier;
               const int key = QtKeyOf(vk, ch);
               const QString text = TextOf(vk, ch, fs);
               qt_handleKeyEvent(pWindow, QEvent::KeyPress, key, mods, text, false, 1);
               // The press may have opened or closed a popup: the release goes where the keyboard is now.
               if (QWindow* pNow = KeyWindow()) {
                   qt_handleKeyEvent(pNow, QEvent::KeyRelease, key, mods, text, false, 1);
               }
               return MRFROMLONG(TRUE);
           })) != 0;
}

bool ProbeMouse(ProbeMouseAction action, LONG x, LONG y)
{
    auto q = WindowThread();
    if (!q) {
        return false;
    }
    return LONGFROMMR(RunOnThread(q, [=] {
               // An earlier probe's cursor move leaves a move of the host's own queued; delivered after this
               // input, it would take the pointer back to where it was.
               QCoreApplication::processEvents(QEventLoop::AllEvents);
               QScreen* pScreen = QGuiApplication::primaryScreen();
               if (pScreen == nullptr) {
                   return MRFROMLONG(FALSE);
               }
               const QPointF global(x, RowOf(y, DesktopHeight()));
               Qt::MouseButtons state = QGuiApplication::mouseButtons();
               Qt::MouseButton button = Qt::NoButton;
               QEvent::Type type = QEvent::MouseMove;
               switch (action) {
               case ProbeMouseAction::Move: break;
               case ProbeMouseAction::Button1Down:
                   button = Qt::LeftButton;
                   type = QEvent::MouseButtonPress;
                   break;
               case ProbeMouseAction::Button1Up:
                   button = Qt::LeftButton;
                   type = QEvent::MouseButtonRelease;
                   break;
               case ProbeMouseAction::Button2Down:
                   button = Qt::RightButton;
                   type = QEvent::MouseButtonPress;
                   break;
               case ProbeMouseAction::Button2Up:
                   button = Qt::RightButton;
                   type = QEvent::MouseButtonRelease;
                   break;
               }
               QWindow* pWindow = nullptr;
               if (QWidget* pPopup = QApplication::activePopupWidget()) {
                   pWindow = pPopup->windowHandle();
               } else if (state != Qt::NoButton && g_pPressWindow) {
                   pWindow = g_pPressWindow;
               } else {
                   pWindow = QGuiApplication::topLevelAt(global.toPoint());
               }
               if (pWindow == nullptr) {
                   return MRFROMLONG(FALSE);
               }
               if (type == QEvent::MouseButtonPress) {
                   state |= button;
                   g_pPressWindow = pWindow;
               } else if (type == QEvent::MouseButtonRelease) {
                   state &= ~Qt::MouseButtons(button);
               }
               // The host's own idea of the pointer (WinQueryPointerPos) follows the probe's pointer.
               QCursor::setPos(global.toPoint());
               // Presses far apart in time, so that two of them never make a double click.
               g_timestamp += type == QEvent::MouseMove ? 10 : 1000;
               qt_handleMouseEvent(pWindow, pWindow->mapFromGlobal(global), global, state, button, type,
                                   QGuiApplication::keyboardModifiers(), g_timestamp);
               return MRFROMLONG(TRUE);
           })) != 0;
}

}  // namespace vtx::win
