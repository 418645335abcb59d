// The window group's own tables, shared by its files and by the graphics group: thread queues, windows and
// classes. A window's surface is a canvas of platform/surface. Private to platform/win and platform/gpi.
//
// Locking: g_tableLock guards the window and class tables and every Window field marked "table"; a queue's
// lock guards its lists and the paint fields of the windows it owns; a surface's lock guards its image. Locks
// are never held while a window procedure runs. Order: table, then queue, then surface.
#pragma once

#include "platform/surface/canvas.h"
#include "platform/win/win.h"

#include <QRect>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QFont;
class QPainter;
class QString;
class QWidget;

namespace vtx::win {

using vtx::surface::Canvas;
using vtx::surface::PelSize;

struct ThreadQueue;

// A WinSendMsg from another thread, or an operation of the layer that must run on the window's thread.
struct SendRecord {
    HWND hwnd = NULLHANDLE;
    ULONG msg = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
    std::function<MRESULT()> call;  // set: run this instead of the window procedure
    std::shared_ptr<ThreadQueue> sender;
    MRESULT result = nullptr;  // sender's lock
    bool done = false;  // sender's lock
    // A killed sender stops waiting only for a send not yet begun, and marks it so that it is never served:
    // its parameters may point into the sender's stack. One already begun it waits for.
    bool started = false;  // sender's lock
    bool abandoned = false;  // sender's lock
};

// Every thread that uses the window group has one; it is a message queue once WinCreateMsgQueue made it one.
struct ThreadQueue {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<QMSG> posted;
    std::deque<std::shared_ptr<SendRecord>> sends;
    std::vector<HWND> invalid;  // windows with an update region, oldest first
    std::vector<HWND> dirty;  // window thread: surfaces drawn into since the last flush
    // Window thread: the same for surfaces presented directly, which a drawing thread may hand over itself.
    std::vector<HWND> dirtyDirect;
    HMQ hmq = NULLHANDLE;  // NULLHANDLE: no message queue
    HAB hab = NULLHANDLE;
    bool fWindowThread = false;
    std::thread::id thread;
    // Wakes the thread's wait when the thread is killed, made once with the record (see KillWaker), holding it
    // weakly. Set before the record is shared.
    std::shared_ptr<const std::function<void()>> wakeForKill;
};

// A registered class. make builds the host widget for windows of the class (null: the layer's plain widget).
struct WindowClass {
    std::string name;
    PFNWP pfn = nullptr;
    ULONG flStyle = 0;
    ULONG cbWindowData = 0;
    std::function<QWidget*(HWND hwnd, QWidget* parent)> make{};
};

struct Window {
    HWND hwnd = NULLHANDLE;
    std::shared_ptr<WindowClass> cls;
    std::shared_ptr<ThreadQueue> queue;  // the owning thread
    QWidget* widget = nullptr;  // window thread only; null for object windows
    std::shared_ptr<Canvas> surface;  // null for object windows and frames
    // table
    PFNWP pfn = nullptr;
    ULONG flStyle = 0;
    ULONG id = 0;
    HWND hwndParent = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    std::string text;
    RECTL rcl{};  // position in the parent (screen for top-level windows), bottom-left origin
    bool fVisible = false;
    bool fMinimized = false;
    std::map<ULONG, std::vector<BYTE>> presParams;
    std::vector<BYTE> words;
    // frames (table)
    ULONG flFrame = 0;
    HWND hwndClient = NULLHANDLE;
    LONG cxBorder = 0;
    LONG cyBorder = 0;
    ULONG idAccel = 0;
    // painting (queue lock)
    RECTL rclUpdate{};  // empty when valid
    bool fErase = false;
    // window thread only
    LONG cxReported = -1;
    LONG cyReported = -1;
};

extern std::mutex g_tableLock;

// The calling thread's queue record, made on first use.
std::shared_ptr<ThreadQueue> ThisThread();
// The window thread's record, or null before the first WinInitialize.
std::shared_ptr<ThreadQueue> WindowThread();
bool OnWindowThread();
// The calling thread's anchor block (NULLHANDLE before WinInitialize).
HAB CurrentAnchor();

// Window lookup under the table lock; null when hwnd is no window.
std::shared_ptr<Window> FindWindow(HWND hwnd);
std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
std::shared_ptr<WindowClass> FindClass(const std::string& name);
std::vector<HWND> ChildrenOf(HWND hwnd);
// Registers a class, visible to every thread: the one way a class comes to be, for the program's classes
// (WinRegisterClass, WinRegisterGraphicButton) and the layer's own alike.
void RegisterSystemClass(const WindowClass& cls);
// Registers the layer's own classes from one table: frames, controls, menus, dialogs and message boxes. The
// first WinInitialize does so, before any window can be made.
void RegisterSystemClasses();

// The private names and the procedures of the layer's own classes that are no controls (controlkit.h has
// those), for that table.
inline constexpr PCSZ kDialogClass = "#dialog";
inline constexpr PCSZ kMessageBoxClass = "#msgbox";
MRESULT MenuWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT MessageBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
QWidget* MakeMessageBoxWidget(HWND hwnd, QWidget* parent);

// The command line VtxSetCommandLine stored, for the toolkit (argc lives as long as the process, as the toolkit
// needs), the platform the toolkit will load, and the X display it was told with -display, empty for DISPLAY's
// (session.cpp).
int& ToolkitArgc();
char** ToolkitArgv();
std::string ToolkitPlatform();
const std::string& ToolkitDisplay();

// Queues a message and wakes the thread; FALSE when the thread has no queue.
bool PostTo(const std::shared_ptr<ThreadQueue>& q, const QMSG& qmsg);
// Runs call on the window's thread and gives its result: at once when that is the calling thread, else through
// the thread's queue while the caller waits (serving sends to itself meanwhile).
MRESULT RunOnWindowThread(HWND hwnd, std::function<MRESULT()> call);
MRESULT RunOnThread(const std::shared_ptr<ThreadQueue>& q, std::function<MRESULT()> call);
// Wakes the thread from WinGetMsg.
void Wake(ThreadQueue& q);

// Painting bookkeeping.
void InvalidateAll(Window& w, bool fErase);
void SurfaceChanged(HWND hwnd);
// The calling thread's changes to other threads' windows, told to SurfaceChanged, wake those windows' threads now
// (the layer calls it before a thread blocks).
void PublishSurfaceChanges();
// The calling thread, if it draws into other threads' windows, runs again (the layer calls it when a thread's
// blocking call returns).
void ResumeDrawing();
// Window thread: hands the surfaces drawn into to Qt for the screen.
void FlushSurfaces();

// Rows and pels: Qt's y runs down from the top, ours up from the bottom. A pel's row, and a rectangle whose
// left and bottom edges are inside and right and top edges outside.
inline int RowOf(LONG y, int height)
{
    return height - 1 - static_cast<int>(y);
}
inline QRect ToQRect(const RECTL& rcl, int height)
{
    return QRect(static_cast<int>(rcl.xLeft), height - static_cast<int>(rcl.yTop),
                 static_cast<int>(rcl.xRight - rcl.xLeft), static_cast<int>(rcl.yTop - rcl.yBottom));
}
// The other way: a Qt rectangle as our rectangle in a space of that height.
inline RECTL ToRectl(const QRect& rc, int height)
{
    return RECTL{rc.left(), height - rc.bottom() - 1, rc.right() + 1, height - rc.top()};
}

// The desktop in Qt's coordinates: every screen together (the primary screen's size before the application).
// Its height turns Qt's rows into the desktop's bottom-left pels. Window thread.
QRect DesktopRect();
inline int DesktopHeight()
{
    return DesktopRect().bottom() + 1;
}

// The host font of a face name, for controls and presentation spaces alike: System VIO and Courier the host's
// monospace, every other face (Helv, Helvetica) its sans-serif; "Bold" and "Italic" in the name for those styles.
// The size is the caller's.
QFont FontOfFace(const QString& face);

// Text as the host draws it, for controls, menus and WinDrawText alike: the Qt alignment of a DT_ combination
// (left and top where it names neither side), and a text whose mnemonic the program marks with "~" before the
// letter in Qt's way, with "&" ("&&" for a literal "&").
int QtAlignment(ULONG flDT);
QString QtMnemonicText(const QString& text);

// The device pixel ratio new pictures are made for: the highest of the screens (1 before the application).
qreal ScreenPixelRatio();
// Has every top-level window follow its screen's scale when that changes while the window is up
// (screenscale.cpp); once, when the toolkit has started.
void FollowScreenScales();

// Activation (position.cpp). A handler that brings one window forward and then gives the keyboard back to
// another (the display and its control panel) must not have the host switch the active window twice: each
// switch comes back as WM_SETFOCUS and the handler would run again, without end. So activation asked for while a
// message is dispatched is only noted, the last request winning, and carried out once the procedure returns;
// asked for anywhere else it is carried out at once; a modal loop inside the procedure carries it out when it
// next waits for messages. A window already active is left alone. Window thread.
void RequestActivation(QWidget* pTop);
void ApplyActivation();
class ActivationBatch {
public:
    ActivationBatch();
    ~ActivationBatch();
    ActivationBatch(const ActivationBatch&) = delete;
    ActivationBatch& operator=(const ActivationBatch&) = delete;
};

// The keyboard's focus (focus.cpp). A KeyHandling(true) lives while a WM_CHAR is handled, a KeyHandling(false)
// while any other posted message or another thread's send is, a modal loop under a key's handler included;
// WinSetFocus notes its target as the keyboard's while the innermost says so (NoteFocusTarget), and a window that
// gains the focus so is told with TRUE in the high word of WM_SETFOCUS's mp2: a control then shows its focus
// mark. Window thread.
class KeyHandling {
public:
    explicit KeyHandling(bool fKey);
    ~KeyHandling();
    KeyHandling(const KeyHandling&) = delete;
    KeyHandling& operator=(const KeyHandling&) = delete;

private:
    bool m_fOuter;
};
void NoteFocusTarget(HWND hwnd);
bool FocusCameByKey(HWND hwnd);
// A focus WinSetFocus gave pWidget (or the widget it passes the focus on to) that the host has not carried out
// yet, the window still to be activated, is pending until FocusArrived tells of that widget, a click
// (ForgetPendingFocus) or a second passes; PendingFocusWidget gives it meanwhile, null otherwise. Keys arriving
// meanwhile are its (keyboard.cpp).
void NoteFocusRequested(QWidget* pWidget);
void FocusArrived(HWND hwnd);
void ForgetPendingFocus();
QWidget* PendingFocusWidget();

// Host widgets (hostwidget.cpp).
QWidget* MakeHostWidget(HWND hwnd, QWidget* parent, bool fFrame, ULONG flFrame);
// A frame's client window, as it is first shown without child windows, presents its surface directly where the
// display allows (platform/surface/present.h); a child window made in it later hands it back to the toolkit, which composes the
// two. Window thread.
void StopDirectPresentation(Window& w);
void PlaceWidget(Window& w);
void LayoutFrame(HWND hwndFrame);
void ShowWidget(Window& w);
HWND HwndOfWidget(QWidget* pWidget);
// Brings the top-level window forward, where the host platform can.
void RaiseWindow(QWidget* pWidget);
// VtxQueryPlacesWindows: false on a native Wayland platform, whose display server alone places top-level windows.
bool ProgramPlacesWindows();
// The top-level window of the host widget where button 1 last went down; null once that window has gone.
QWidget* Button1Window();

// A window's message handling when its procedure passes it on.
MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Presentation spaces the window group makes for its own painting (defined by the graphics group).
HPS CreateSurfacePS(HWND hwnd);
void DestroySurfacePS(HPS hps);
bool FillRectRgb(HPS hps, const RECTL& rcl, ULONG rgb);

// The window's background colour as 0x00RRGGBB (presparam.cpp).
ULONG BackgroundOf(HWND hwnd);
// The colour of a CLR_ index as 0x00RRGGBB.
ULONG ColorOfIndex(LONG lColor);

}  // namespace vtx::win
