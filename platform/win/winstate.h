// The window group's own tables, shared by its files and by the graphics group: thread queues, windows,
// classes and window surfaces. Private to platform/win and platform/gpi.
//
// Locking: g_tableLock guards the window and class tables and every Window field marked "table"; a queue's
// lock guards its lists and the paint fields of the windows it owns; a surface's lock guards its image. Locks
// are never held while a window procedure runs. Order: table, then queue, then surface.
#pragma once

#include "platform/win/win.h"

#include <QImage>
#include <QRect>

#include <array>
#include <atomic>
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

// A picture that presentation spaces draw into: a window's surface or a bitmap, top row first; the layer turns
// bottom-left pels into rows. On a high-density screen the image holds devicePixelRatio device pixels per pel
// each way and carries that ratio, so painters on it take pels and draw text and lines at full resolution.
// A canvas's lock. The scope and band renderers, woken by the same buffer, draw into the same surface at the same
// time, call by call, each call holding the lock for some microseconds: a thread that finds it taken tries again
// for a short while before it sleeps, as a sleep on the lock costs it a wake-up for a wait shorter than the sleep,
// unless the holder has held it for that while already. Threads get it in the order they asked: a thread that releases it between the calls of its pass and asks again at
// once lets a waiting one in first, so that the waiting one sleeps once, rather than once for each of the other's
// calls (woken each time only to find the lock taken again).
class CanvasLock {
public:
    void lock();
    bool try_lock();
    void unlock()
    {
        m_uServing.fetch_add(1, std::memory_order_release);
        m_uServing.notify_all();
    }

private:
    std::atomic<std::uint32_t> m_uNext{0};  // the next ticket to give
    std::atomic<std::uint32_t> m_uServing{0};  // the ticket that holds the lock
    std::atomic<long long> m_nsHeldSince{0};  // when the holder took it, nanoseconds of the steady clock
};

// The pels of a window surface changed since the window thread last handed it to the screen, in pels with Qt's
// rows: only these are copied into the host's picture and sent to the display server, so that a trace costs what
// it changes rather than the band it sweeps. The surface's rows are cut into a few horizontal bands, and in each
// band the changes are kept as a bounded number of boxes: a line across the scope stays a chain of narrow pieces,
// one a band, instead of its bounding box. Boxes are joined when the pels that adds cost less to copy and send
// than a rectangle more does. The host's regions keep rectangles cut into rows that each hold the same columns
// throughout; a set of boxes handed to it as they are could become thousands of tiny ones, each a paint call and
// a request to the display server, so the bands are cut into such rows here, band by band, where each holds only
// its own few boxes. No allocation.
class Damage {
public:
    static constexpr int kBands = 16;
    static constexpr int kBoxes = 32;
    // The most rectangles Take gives.
    static constexpr int kMaxRects = 512;

    // Adds rc (pels, Qt's rows) on a canvas cyCanvas pels high.
    void Add(const QRect& rc, int cyCanvas);
    // Adds the pels a line from ptFrom to ptTo may change (pels, Qt's rows), as wide as a pen of one pel with
    // square caps reaches at any pixel ratio, within rcClip: a box for the line's stretch within each band.
    void AddLine(const QPoint& ptFrom, const QPoint& ptTo, const QRect& rcClip, int cyCanvas);
    // Writes the damage as at most kMaxRects rectangles into arc, in the host's order for a region (top to
    // bottom, then left to right; none overlapping, and the rectangles of a row of them of equal height, none
    // touching its neighbour), and empties it; gives their number.
    int Take(QRect* arc);

private:
    struct Band {
        int cBoxes = 0;
        std::array<QRect, kBoxes> arc{};
    };
    void AddToBand(Band& band, QRect rc);
    int BandOf(int y) const;

    int m_cyBand = 0;  // rows a band, fixed from the first change after a Take; 0: nothing changed
    std::array<Band, kBands> m_aBands{};
};

// What the last fill of a window surface left: its rectangle was wholly of its colour then, and only the boxes
// noted here have changed within it since. The band panel is cleared on every pass and only its bars are drawn in
// between: the next clearing of the same rectangle then reads and sets only the pels where the bars stood, not the
// whole panel again (at a tall window a megabyte read a pass, from memory the caches have long let go). Every change
// to a window surface is told to its damage, and so to this note.
struct FillMemo {
    static constexpr int kBoxes = 32;
    QRect rc;  // pels, Qt's rows; empty: nothing known
    QRgb rgb = 0;
    int cTouched = 0;
    std::array<QRect, kBoxes> arcTouched{};

    // rc (pels, Qt's rows) may have changed.
    void Touch(const QRect& rcChanged);
};

// Pels in memory of their own, zeroed, on the system's large pages where it gives them for the asking: a copy of a
// tall window read a pel a row would, on small pages, miss the processor's address cache at nearly every read too.
class PelStore {
public:
    PelStore() = default;
    ~PelStore();
    PelStore(const PelStore&) = delete;
    PelStore& operator=(const PelStore&) = delete;
    // Makes room for c pels, all 0, in place of what was held; false (and nothing held) when the system gives none.
    bool Reset(size_t c);
    void Release();
    QRgb* data() const
    {
        return m_p;
    }
    size_t size() const
    {
        return m_c;
    }

private:
    QRgb* m_p = nullptr;
    size_t m_c = 0;
    size_t m_cb = 0;
};

struct Canvas {
    CanvasLock lock;
    QImage image;  // Format_RGB32
    HWND hwnd = NULLHANDLE;  // the window whose surface this is; NULLHANDLE for a bitmap
    Damage damage;  // a window surface's changes not yet handed to the screen (lock)
    FillMemo fillMemo;  // a window surface's last fill and the changes within it since (lock)
    // The painter the drawing calls share (lock), see KeptPainter; after image, so that it ends before the image
    // goes.
    std::unique_ptr<QPainter> pPainter;
    QRect rcKeptClip;  // the clip last set on pPainter (lock), see ClipKeptPainter
    // Direct presentation (present.h): the window's surface goes to the screen from the thread that drew it. Set
    // and cleared on the window thread, read by every thread that hands changes over.
    std::atomic<bool> fDirect{false};
    std::uint32_t xWindow = 0;  // the X window it goes to, 0: none (lock)
    std::uint32_t xGc = 0;  // the display server's drawing state for it (lock)
    std::uint32_t xSeg = 0;  // the image's memory as the display server shares it, 0: not shared (lock)
    // Directly presented at one pixel per pel: the pels that the one-pel lines set since the last hand-over, each
    // as PackPel gives it, whether they changed or not (lock); and what the display server was last sent of each
    // pel, row by row (lock; empty until first needed, 0 where nothing is known, which no opaque pel is). A trace
    // erased and drawn again where it stood sets every pel of it twice and changes next to none: only the pels
    // that differ from what the server has are handed over. See SettleSetPels.
    std::vector<std::uint32_t> aPelsSet;
    PelStore aPelsSent;
    // The request after the last copies to the X window, whose answer says they were carried out (lock); fFence:
    // not waited for yet. See AwaitPresented.
    std::uint32_t xFence = 0;
    bool fFence = false;
    int cNotingPaused = 0;  // hand-overs left before the lines' pels are noted again (lock), see SettleSetPels

    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

// The canvas's painter, the canvas's lock held: begun on the first drawing call and kept from call to call, as
// a renderer's pass is some twenty calls and a painter's set-up for each cost more than most of them draw. Given
// without clip and transform; pen, font and brush are what the last call left, so a caller sets those it uses.
QPainter& KeptPainter(Canvas& canvas);
// Clips the kept painter, got from KeptPainter, to rc (pels, Qt's rows), the canvas's lock held.
void ClipKeptPainter(Canvas& canvas, const QRect& rc);
// Ends the kept painter, the canvas's lock held: before the image is replaced, or another painter draws on it.
void EndKeptPainter(Canvas& canvas);

// Adds rc (pels, Qt's rows) to the canvas's damage, clipped to the canvas; the canvas's lock held.
void AddDamage(Canvas& canvas, const QRect& rc);
// Adds the pels a line of one pel from ptFrom to ptTo (pels, Qt's rows) may change to the canvas's damage, clipped
// to rcClip and the canvas; the canvas's lock held.
void AddLineDamage(Canvas& canvas, const QPoint& ptFrom, const QPoint& ptTo, const QRect& rcClip);

// Whether drawing on the canvas notes the pels it sets in aPelsSet instead of adding them to its damage (lock):
// directly presented, at one pixel per pel, of a size PackPel holds, and the notes not paused (SettleSetPels).
bool NotesSetPels(const Canvas& canvas);
// A pel's place as aPelsSet holds it: the row in the upper half, the column in the lower.
inline std::uint32_t PackPel(int x, int y)
{
    return (static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint32_t>(x);
}
// Notes the pels of rc (pels, Qt's rows) as set by drawing, on a canvas that NotesSetPels; the canvas's lock held.
void NotePelsSet(Canvas& canvas, const QRect& rc);
// Notes that a line of one pel from ptFrom to ptTo, within rcClip, changed what a fill left: for the fill note,
// when its pels went to aPelsSet rather than to the damage. The canvas's lock held.
void NoteLineSet(Canvas& canvas, const QPoint& ptFrom, const QPoint& ptTo, const QRect& rcClip);
// Turns the pels set since the last hand-over into damage, and empties aPelsSet: of a surface still directly
// presented only those that differ from what the display server was last sent, else all. The canvas's lock held;
// before its damage is taken.
void SettleSetPels(Canvas& canvas);
// Notes that the pels rc (device pixels) were sent to the display server as they are now; the canvas's lock held.
void NoteSentPels(Canvas& canvas, const QRect& rc);
// Forgets what the display server was sent of the canvas (a new surface, a new X window): every pel set counts as
// changed until it is sent again. The canvas's lock held.
void ForgetSentPels(Canvas& canvas);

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
// needs), and the platform the toolkit will load (session.cpp).
int& ToolkitArgc();
char** ToolkitArgv();
std::string ToolkitPlatform();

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

// A canvas image's size in pels: its device pixels over its pixel ratio.
inline QSize PelSize(const QImage& image)
{
    const qreal ratio = image.devicePixelRatio();
    return QSize(qRound(image.width() / ratio), qRound(image.height() / ratio));
}
// The device pixels of a rectangle of pels on an image of that ratio.
inline QRectF DeviceRect(const QRect& rc, qreal ratio)
{
    return QRectF(rc.x() * ratio, rc.y() * ratio, rc.width() * ratio, rc.height() * ratio);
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
// display allows (present.h); a child window made in it later hands it back to the toolkit, which composes the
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
