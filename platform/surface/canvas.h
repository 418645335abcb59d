// The drawing surface: a picture that presentation spaces draw into (a window's surface or a bitmap), its lock,
// the painter kept on it, its damage, the pels noted for direct presentation, and what the display server was last
// sent of it. Private to platform/surface and to the layers that draw into it and show it (platform/gpi,
// platform/win). Any thread, under the canvas's lock; see each declaration.
//
// The surface is top row first; the layers turn bottom-left pels into rows. On a high-density screen the image
// holds devicePixelRatio device pixels per pel each way and carries that ratio, so painters on it take pels and
// draw text and lines at full resolution.
#pragma once

#include "platform/surface/damage.h"
#include "platform/types.h"

#include <QImage>
#include <QRect>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace vtx::surface {

// A canvas's lock. The scope and band renderers, woken by the same buffer, draw into the same surface at the same
// time, call by call, each call holding the lock for some microseconds: a thread that finds it taken tries again
// for a short while before it sleeps, as a sleep on the lock costs it a wake-up for a wait shorter than the sleep,
// unless the holder has held it for that while already. Threads get it in the order they asked: a thread that releases it between the calls of its pass and asks again at
// once lets a waiting one in first, so that the waiting one sleeps once, rather than once for each of the other's
// calls (woken each time only to find the lock taken again). A thread sleeps on the kernel's wait queue of the
// ticket itself, nothing in between: the standard library's wait first gives the processor away a dozen times
// (sched_yield), and on a busy machine each of those is a context switch of its own.
class CanvasLock {
public:
    void lock();
    bool try_lock();
    void unlock();

private:
    std::atomic<std::uint32_t> m_uNext{0};  // the next ticket to give
    std::atomic<std::uint32_t> m_uServing{0};  // the ticket that holds the lock
    std::atomic<long long> m_nsHeldSince{0};  // when the holder took it, nanoseconds of the steady clock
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

// A run of device pixels along a row of a surface: xFirst to xLast, both included.
struct PixelRun {
    int y;
    int xFirst;
    int xLast;
};

// The device pixels that the last polyline the host's painter drew on a window surface covered, as rows of runs,
// with what decides them: its points, its clip and the picture's size and pixel ratio. At a ratio other than one
// the scope's trace is drawn by the painter, and erased on the next pass by the same polyline in the background's
// colour: the erasing then sets these runs rather than having the painter stroke the polyline again. Kept by
// platform/gpi (draw.cpp) under the canvas's lock.
struct PolylineCover {
    using Run = PixelRun;
    std::vector<QPoint> apt;  // pels, Qt's rows; empty: nothing known
    bool fClipped = false;
    QRect rcClip;
    QSize sizeImage;
    qreal ratio = 0;
    std::vector<Run> aRuns;
    std::uint64_t uGeneration = 0;  // counts the covers found: runs of one generation are the same runs
    QImage mask;  // the painter's scratch picture for a new cover, Format_RGB32, all 0 between uses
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
    // Directly presented: the pels that the one-pel lines set since the last hand-over, whether they changed or
    // not (lock), at one pixel per pel each as PackPel gives it, at two or more as runs of device pixels; and what
    // the display server was last sent of each device pixel, row by row (lock; empty until first needed, 0 where
    // nothing is known, which no opaque pel is). A trace erased and drawn again where it stood sets every pel of it
    // twice and changes next to none: only the pels that differ from what the server has are handed over. See
    // SettleSetPels.
    std::vector<std::uint32_t> aPelsSet;
    std::vector<PixelRun> aRunsSet;
    // The generation of the polyline cover whose runs aRunsSet holds already (lock), 0: none. A trace erased and
    // drawn again where it stood sets the same runs twice; noted once, they are compared once.
    std::uint64_t uCoverNoted = 0;
    PelStore aPelsSent;
    // The request after the last copies to the X window, whose answer says they were carried out (lock); fFence:
    // not waited for yet. See AwaitPresented.
    std::uint32_t xFence = 0;
    bool fFence = false;
    int cNotingPaused = 0;  // hand-overs left before the lines' pels are noted again (lock), see SettleSetPels
    int cNarrowingPaused = 0;  // hand-overs left before the damage is narrowed again (lock), see NarrowDamage
    PolylineCover polylineCover;  // a window surface's last polyline drawn by the painter (lock)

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

// Whether drawing on the canvas notes the pels it sets in aPelsSet or aRunsSet instead of adding them to its damage
// (lock): directly presented (at a whole pixel ratio, then), of a size PackPel holds, and the notes not paused
// (SettleSetPels).
bool NotesSetPels(const Canvas& canvas);
// A pel's place as aPelsSet holds it: the row in the upper half, the column in the lower.
inline std::uint32_t PackPel(int x, int y)
{
    return (static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint32_t>(x);
}
// Notes the pels of rc (pels, Qt's rows) as set by drawing, on a canvas that NotesSetPels; the canvas's lock held.
void NotePelsSet(Canvas& canvas, const QRect& rc);
// Notes the device pixels of the canvas's polyline cover as set by drawing, on a canvas that NotesSetPels at a
// ratio other than one; the canvas's lock held.
void NoteCoverSet(Canvas& canvas);
// Notes that a line of one pel from ptFrom to ptTo, within rcClip, changed what a fill left: for the fill note,
// when its pels went to aPelsSet rather than to the damage. The canvas's lock held.
void NoteLineSet(Canvas& canvas, const QPoint& ptFrom, const QPoint& ptTo, const QRect& rcClip);
// Turns the pels set since the last hand-over into damage, and empties aPelsSet and aRunsSet: of a surface still directly
// presented only those that differ from what the display server was last sent, else all. The canvas's lock held;
// before its damage is taken.
void SettleSetPels(Canvas& canvas);
// Narrows the damage of a surface that goes to the screen through the toolkit's picture at a pixel ratio other than
// one, where no pels are noted: keeps only the pels whose device pixels differ from what the toolkit's picture was
// last given (aPelsSent, from the first call on), a pel more each way, as the boxes of a few rows each. A trace
// erased and drawn again where it stood then costs the copy and the display server what changed rather than the
// boxes both traces span. Like the notes, it pauses for a while when most of the damage changed. The canvas's lock
// held; before its damage is taken.
void NarrowDamage(Canvas& canvas);
// Notes that the pels rc (device pixels) were sent to the display server as they are now; the canvas's lock held.
void NoteSentPels(Canvas& canvas, const QRect& rc);
// Forgets what the display server was sent of the canvas (a new surface, a new X window): every pel set counts as
// changed until it is sent again. The canvas's lock held.
void ForgetSentPels(Canvas& canvas);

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

}  // namespace vtx::surface
