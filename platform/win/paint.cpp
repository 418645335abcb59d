// Update regions and painting: WinInvalidateRect, WinValidateRect, WinUpdateWindow, WinBeginPaint,
// WinEndPaint, and the hand-over of drawn surfaces to the screen. Invalidation from any thread; painting on the
// window's thread.
//
// A window's update region is kept as its bounding rectangle. The window's thread gets WM_PAINT for it once its
// queue is otherwise empty (queue.cpp); what any thread draws reaches the screen through FlushSurfaces, which
// the window thread runs each time round WinGetMsg, and only the surface's damage is copied and sent. Each change
// is also told to the probes' hook, when set.
//
// Another thread's drawing wakes the window thread only when the drawing thread next blocks in the layer (or once
// its changes are 20 ms old, for a thread that draws on without waiting): a renderer's pass of many calls (erase,
// grid, trace) is then handed to the screen once, whole, rather than piece by piece, each piece a wake-up, a copy
// and a transfer to the display; of threads drawing at the same time, the last to block wakes it for all. A
// surface presented directly (present.h) is handed over by that last thread itself, and the window thread is not
// woken for it at all.
#include "platform/win/errorinfo.h"
#include "platform/win/present.h"
#include "platform/win/probehooks.h"
#include "platform/win/winstate.h"

#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include <sys/mman.h>
#include <unistd.h>

namespace vtx::win {

ProbeHooks g_probeHooks;

namespace {

std::mutex g_paintLock;
std::set<HPS>& PaintPresentationSpaces()
{
    static std::set<HPS> set;
    return set;
}

bool IsEmpty(const RECTL& rcl)
{
    return rcl.xRight <= rcl.xLeft || rcl.yTop <= rcl.yBottom;
}

RECTL Union(const RECTL& a, const RECTL& b)
{
    if (IsEmpty(a)) {
        return b;
    }
    if (IsEmpty(b)) {
        return a;
    }
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

RECTL Intersect(const RECTL& a, const RECTL& b)
{
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    return IsEmpty(r) ? RECTL{} : r;
}

RECTL WholeWindow(const Window& w)
{
    std::lock_guard guard(g_tableLock);
    return RECTL{0, 0, w.rcl.xRight - w.rcl.xLeft, w.rcl.yTop - w.rcl.yBottom};
}

void AddUpdate(Window& w, const RECTL& rcl, bool fErase)
{
    const RECTL rclClip = Intersect(rcl, WholeWindow(w));
    if (IsEmpty(rclClip)) {
        return;
    }
    {
        std::lock_guard guard(w.queue->lock);
        w.rclUpdate = Union(w.rclUpdate, rclClip);
        w.fErase = w.fErase || fErase;
        if (std::find(w.queue->invalid.begin(), w.queue->invalid.end(), w.hwnd) == w.queue->invalid.end()) {
            w.queue->invalid.push_back(w.hwnd);
        }
    }
    Wake(*w.queue);
}

constexpr auto kLongestDeferral = std::chrono::milliseconds(20);

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The threads that draw into other threads' windows and run at the moment, not waiting in the layer. When several
// run at once (the scope and band renderers, woken by the same buffer), the last of them to wait wakes the window
// thread for all: one flush per trace, even when one of them has not drawn yet as the other is done.
std::atomic<int> g_cRunningDrawers{0};
// Since when some drawing thread runs (nanoseconds of the steady clock), while g_cRunningDrawers is not 0.
std::atomic<long long> g_nsRunningSince{0};
// When a drawing thread first left its changes for another to hand over (nanoseconds of the steady clock), 0 when
// none is left. A thread that runs on without waiting in the layer does not hold them back longer than
// kLongestDeferral: the next drawing thread to wait or to run again hands them over.
std::atomic<long long> g_nsDeferred{0};

// Hands the changes of the queue's directly presented surfaces to the screen, from the calling thread.
void PresentDirectSurfaces(ThreadQueue& q)
{
    // Swapped with the queue's list, both keeping their room: no allocation a pass.
    thread_local std::vector<HWND> t_direct;
    std::vector<HWND>& direct = t_direct;
    direct.clear();
    {
        std::lock_guard guard(q.lock);
        if (q.dirtyDirect.empty()) {
            return;
        }
        direct.swap(q.dirtyDirect);
    }
    for (HWND hwnd : direct) {
        auto w = FindWindow(hwnd);
        if (!w || !w->surface) {
            continue;
        }
        if (g_probeHooks.pfnScreenPainted == nullptr) {
            PresentDamage(*w->surface);
            continue;
        }
        QRegion rgn;
        PresentDamage(*w->surface, &rgn);
        if (!rgn.isEmpty()) {
            g_probeHooks.pfnScreenPainted(hwnd, rgn, static_cast<int>(WholeWindow(*w).yTop));
        }
    }
}

// A drawing thread's own state: the window threads it changed surfaces of and has not woken yet, and since when.
struct PendingWakes {
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    std::vector<std::shared_ptr<ThreadQueue>> wakeScratch;  // Wake's list, kept for its room
    std::chrono::steady_clock::time_point tFirst;
    bool fDrawer = false;  // it has drawn into another thread's window
    bool fRunning = false;  // counted in g_cRunningDrawers

    void Add(const std::shared_ptr<ThreadQueue>& q, std::chrono::steady_clock::time_point tNow)
    {
        fDrawer = true;
        Resume();
        if (queues.empty()) {
            tFirst = tNow;
        }
        if (std::find(queues.begin(), queues.end(), q) == queues.end()) {
            queues.push_back(q);
        }
    }

    void Resume()
    {
        if (fDrawer && !fRunning) {
            fRunning = true;
            if (g_cRunningDrawers.fetch_add(1) == 0) {
                g_nsRunningSince.store(NowNs());
            }
        }
        // Changes left by a thread that finished while another ran on, too long ago.
        const long long nsDeferred = g_nsDeferred.load();
        if (nsDeferred != 0 && NowNs() - nsDeferred >= std::chrono::nanoseconds(kLongestDeferral).count()) {
            Wake();
        }
    }

    // The thread waits (fStop) or draws on without waiting; fAlone: wake even while other drawing threads run.
    void Publish(bool fStop, bool fAlone)
    {
        const bool fMine = !queues.empty();
        // Left for the others before this thread stops counting, so that the last of them sees it.
        if (fMine && !fAlone) {
            long long nsNone = 0;
            g_nsDeferred.compare_exchange_strong(nsNone, NowNs());
        }
        int cOthers = g_cRunningDrawers.load();
        if (fStop && fRunning) {
            fRunning = false;
            cOthers = g_cRunningDrawers.fetch_sub(1) - 1;
        } else if (fRunning) {
            --cOthers;
        }
        if (!fAlone && cOthers > 0) {
            queues.clear();  // another drawing thread wakes the window thread when it is done
            const long long nsDeferred = g_nsDeferred.load();
            if (nsDeferred == 0 || NowNs() - nsDeferred < std::chrono::nanoseconds(kLongestDeferral).count()) {
                return;
            }
        } else if (!fMine && (!fStop || g_nsDeferred.load() == 0)) {
            return;
        }
        Wake();
    }

    // Wakes the window threads with surfaces changed, this thread's and the window thread (whose windows have
    // pictures: it flushes every surface, this thread's changes or others').
    void Wake()
    {
        wakeScratch.clear();
        std::vector<std::shared_ptr<ThreadQueue>>& wake = wakeScratch;
        wake.swap(queues);
        g_nsDeferred.store(0);
        if (auto qWindow = WindowThread(); qWindow && std::find(wake.begin(), wake.end(), qWindow) == wake.end()) {
            wake.push_back(qWindow);
        }
        for (const auto& q : wake) {
            // Surfaces presented directly are handed over here, by the last thread of the pass, and the window
            // thread sleeps on; it is woken for the others.
            PresentDirectSurfaces(*q);
            bool fDirty = false;
            {
                std::lock_guard guard(q->lock);
                fDirty = !q->dirty.empty();
            }
            // Already flushed when the window thread woke meanwhile for something else.
            if (fDirty) {
                vtx::win::Wake(*q);
            }
        }
        // Both lists keep their room: no allocation a trace.
        wake.clear();
        if (queues.empty()) {
            queues.swap(wake);
        }
    }

    // A thread that ends hands over what it drew last.
    ~PendingWakes()
    {
        Publish(true, true);
    }
};
thread_local PendingWakes t_pending;

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

QPainter& KeptPainter(Canvas& canvas)
{
    if (!canvas.pPainter) {
        canvas.pPainter = std::make_unique<QPainter>(&canvas.image);
        return *canvas.pPainter;
    }
    QPainter& painter = *canvas.pPainter;
    if (painter.hasClipping()) {
        painter.setClipping(false);
    }
    if (painter.worldTransform().type() != QTransform::TxNone) {
        painter.resetTransform();
    }
    return painter;
}

void EndKeptPainter(Canvas& canvas)
{
    canvas.pPainter.reset();
    canvas.rcKeptClip = QRect();
}

void ClipKeptPainter(Canvas& canvas, const QRect& rc)
{
    QPainter& painter = *canvas.pPainter;
    // The painter keeps its last clip while clipping is off: the same rectangle again is only switched on, as
    // setting a clip makes the host allocate it anew.
    if (canvas.rcKeptClip == rc && !canvas.rcKeptClip.isNull()) {
        painter.setClipping(true);
    } else {
        painter.setClipRect(rc);
        canvas.rcKeptClip = rc;
    }
}

void CanvasLock::lock()
{
    // Longer than most drawing calls at the usual sizes hold the lock, far shorter than a trace's period.
    constexpr long long kSpinNs = 50000;
    const std::uint32_t uTicket = m_uNext.fetch_add(1, std::memory_order_relaxed);
    std::uint32_t uServing = m_uServing.load(std::memory_order_acquire);
    if (uServing != uTicket) {
        // Only while the holder's call is young: one that has held the lock this long already is a long one (a
        // trace across a tall window), and a thread spinning on it would burn the time it sleeps through.
        while (NowNs() - m_nsHeldSince.load(std::memory_order_relaxed) < kSpinNs) {
            for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
                if (m_uServing.load(std::memory_order_acquire) == uTicket) {
                    m_nsHeldSince.store(NowNs(), std::memory_order_relaxed);
                    return;
                }
            }
        }
        while ((uServing = m_uServing.load(std::memory_order_acquire)) != uTicket) {
            m_uServing.wait(uServing, std::memory_order_acquire);
        }
    }
    m_nsHeldSince.store(NowNs(), std::memory_order_relaxed);
}

bool CanvasLock::try_lock()
{
    std::uint32_t uServing = m_uServing.load(std::memory_order_relaxed);
    if (!m_uNext.compare_exchange_strong(uServing, uServing + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
        return false;
    }
    m_nsHeldSince.store(NowNs(), std::memory_order_relaxed);
    return true;
}

void PublishSurfaceChanges()
{
    t_pending.Publish(true, false);
}

void ResumeDrawing()
{
    t_pending.Resume();
}

namespace {

// The fewest rows a damage band has: a small window is not cut finer, as its rectangles would cost more than
// the pels they leave out.
constexpr int kMinBandRows = 32;
// Pels that cost about as much to copy and send as one more rectangle does (a paint call, a request to the
// display server, and the server's walk over the region): two boxes whose joint box adds fewer are joined.
constexpr long long kJoinPels = 4096;
// How far from a line's path, in pels each way, a pen of one pel reaches: half a pel across the path and the
// square cap's half pel beyond an end, and the host's rounding to whole pels or device pixels on top.
constexpr int kLineReach = 2;

// The pels the box of a and b covers beyond what a and b cover, neither empty. Worked out here rather than
// through the host's rectangle operations, which are calls of their own: a trace asks it some ten thousand times.
long long JoinCost(const QRect& a, const QRect& b)
{
    auto area = [](int xLeft, int yTop, int xRight, int yBottom) {
        return xRight < xLeft || yBottom < yTop
            ? 0LL
            : static_cast<long long>(xRight - xLeft + 1) * static_cast<long long>(yBottom - yTop + 1);
    };
    const long long llBox = area(std::min(a.left(), b.left()), std::min(a.top(), b.top()),
                                 std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
    const long long llBoth = area(std::max(a.left(), b.left()), std::max(a.top(), b.top()),
                                  std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom()));
    return llBox - area(a.left(), a.top(), a.right(), a.bottom()) - area(b.left(), b.top(), b.right(), b.bottom()) +
        llBoth;
}

// Writes rectangles into a buffer in the host's order for a region, a row of them at a time, and lengthens the
// previous row's rectangles instead when a row holds the same columns right below it.
class RowWriter {
public:
    RowWriter(QRect* arc, int cRoom) : m_arc(arc), m_cRoom(cRoom) {}
    int Count() const
    {
        return m_n;
    }
    // Rectangles from now on stop at cRoom in all.
    void Limit(int cRoom)
    {
        m_cRoom = cRoom;
    }
    // Starts a row of rows yTop to yBottom.
    void BeginRow(int yTop, int yBottom)
    {
        m_iRow = m_n;
        m_yTop = yTop;
        m_yBottom = yBottom;
    }
    // Columns xLeft to xRight (included) of the row, left to right; false when the buffer is full.
    bool Add(int xLeft, int xRight)
    {
        if (m_n > m_iRow && m_arc[m_n - 1].right() + 1 >= xLeft) {
            m_arc[m_n - 1].setRight(std::max(m_arc[m_n - 1].right(), xRight));
            return true;
        }
        if (m_n == m_cRoom) {
            return false;
        }
        m_arc[m_n++] = QRect(QPoint(xLeft, m_yTop), QPoint(xRight, m_yBottom));
        return true;
    }
    void EndRow()
    {
        const int c = m_n - m_iRow;
        bool fSame = c > 0 && c == m_cPrevious && m_arc[m_iPrevious].bottom() + 1 == m_yTop;
        for (int k = 0; fSame && k < c; ++k) {
            fSame = m_arc[m_iPrevious + k].left() == m_arc[m_iRow + k].left() &&
                m_arc[m_iPrevious + k].right() == m_arc[m_iRow + k].right();
        }
        if (fSame) {
            for (int k = 0; k < c; ++k) {
                m_arc[m_iPrevious + k].setBottom(m_yBottom);
            }
            m_n = m_iRow;
        } else if (c > 0) {
            m_iPrevious = m_iRow;
            m_cPrevious = c;
        }
    }
    // Drops what was written from n on (a mark got from Count).
    void Rewind(int n)
    {
        m_n = n;
        m_cPrevious = 0;
    }

private:
    QRect* m_arc;
    int m_cRoom;
    int m_n = 0;
    int m_iRow = 0;
    int m_yTop = 0;
    int m_yBottom = 0;
    int m_iPrevious = 0;
    int m_cPrevious = 0;
};

}  // namespace

int Damage::BandOf(int y) const
{
    return std::clamp(y / m_cyBand, 0, kBands - 1);
}

void Damage::AddToBand(Band& band, QRect rc)
{
    auto& arc = band.arc;
    int n = band.cBoxes;
    // Joined with every box that costs less together than apart; a join can make the next one pay.
    for (int k = 0; k < n;) {
        if (JoinCost(arc[k], rc) <= kJoinPels) {
            rc |= arc[k];
            arc[k] = arc[--n];
            k = 0;
        } else {
            ++k;
        }
    }
    if (n < kBoxes) {
        arc[n++] = rc;
    } else {
        // A full band: into the box that grows least.
        int kBest = 0;
        long long llBest = JoinCost(arc[0], rc);
        for (int k = 1; k < n; ++k) {
            const long long ll = JoinCost(arc[k], rc);
            if (ll < llBest) {
                kBest = k;
                llBest = ll;
            }
        }
        arc[kBest] |= rc;
    }
    band.cBoxes = n;
}

void Damage::Add(const QRect& rc, int cyCanvas)
{
    if (rc.isEmpty()) {
        return;
    }
    if (m_cyBand == 0) {
        m_cyBand = std::max(kMinBandRows, (cyCanvas + kBands - 1) / kBands);
    }
    for (int b = BandOf(rc.top()); b <= BandOf(rc.bottom()); ++b) {
        const int yTop = std::max(rc.top(), b * m_cyBand);
        const int yBottom = b == kBands - 1 ? rc.bottom() : std::min(rc.bottom(), (b + 1) * m_cyBand - 1);
        AddToBand(m_aBands[b], QRect(QPoint(rc.left(), yTop), QPoint(rc.right(), yBottom)));
    }
}

void Damage::AddLine(const QPoint& ptFrom, const QPoint& ptTo, const QRect& rcClip, int cyCanvas)
{
    const int yMin = std::min(ptFrom.y(), ptTo.y());
    const int yMax = std::max(ptFrom.y(), ptTo.y());
    const int xMin = std::min(ptFrom.x(), ptTo.x());
    const int xMax = std::max(ptFrom.x(), ptTo.x());
    const QRect rcLine = QRect(QPoint(xMin - kLineReach, yMin - kLineReach),
                               QPoint(xMax + kLineReach, yMax + kLineReach)) &
        rcClip;
    if (rcLine.isEmpty()) {
        return;
    }
    if (m_cyBand == 0) {
        m_cyBand = std::max(kMinBandRows, (cyCanvas + kBands - 1) / kBands);
    }
    // The path's column at row y, for y between the ends.
    auto columnAt = [&](int y) {
        const long long llDx = ptTo.x() - ptFrom.x();
        return ptFrom.x() + static_cast<int>(llDx * (y - ptFrom.y()) / (ptTo.y() - ptFrom.y()));
    };
    for (int b = BandOf(rcLine.top()); b <= BandOf(rcLine.bottom()); ++b) {
        const int yTop = std::max(rcLine.top(), b * m_cyBand);
        const int yBottom = b == kBands - 1 ? rcLine.bottom() : std::min(rcLine.bottom(), (b + 1) * m_cyBand - 1);
        // The pels of these rows come from the stretch of the path that runs within reach of them.
        int xLeft = xMin;
        int xRight = xMax;
        if (yMin != yMax) {
            const int xA = columnAt(std::clamp(yTop - kLineReach, yMin, yMax));
            const int xB = columnAt(std::clamp(yBottom + kLineReach, yMin, yMax));
            xLeft = std::min(xA, xB);
            xRight = std::max(xA, xB);
        }
        xLeft = std::max(xLeft - kLineReach, rcLine.left());
        xRight = std::min(xRight + kLineReach, rcLine.right());
        if (xLeft <= xRight) {
            AddToBand(m_aBands[b], QRect(QPoint(xLeft, yTop), QPoint(xRight, yBottom)));
        }
    }
}

int Damage::Take(QRect* arc)
{
    if (m_cyBand == 0) {
        return 0;
    }
    RowWriter writer(arc, kMaxRects);
    int cBandsLeft = 0;
    for (const Band& band : m_aBands) {
        cBandsLeft += band.cBoxes > 0 ? 1 : 0;
    }
    for (Band& band : m_aBands) {
        const int n = band.cBoxes;
        if (n == 0) {
            continue;
        }
        // Room kept for the bands below, a rectangle each at the least.
        writer.Limit(kMaxRects - --cBandsLeft);
        auto& arcBand = band.arc;
        // Boxes that start or end a few rows apart, as a trace's turns do, would cut the band into as many thin
        // rows, each a rectangle for every box across it: their edges go out to a quarter of the band's height,
        // which copies a few more pels and keeps the rows few.
        QRect rcExtent;
        for (int k = 0; k < n; ++k) {
            rcExtent |= arcBand[k];
        }
        const int yBand = static_cast<int>(&band - m_aBands.data()) * m_cyBand;
        const int cyStep = std::max(1, m_cyBand / 4);
        for (int k = 0; k < n; ++k) {
            QRect& rc = arcBand[k];
            const int yTop = yBand + (rc.top() - yBand) / cyStep * cyStep;
            const int yBottom = yBand + ((rc.bottom() - yBand) / cyStep + 1) * cyStep - 1;
            rc.setTop(std::max(yTop, rcExtent.top()));
            rc.setBottom(std::min(yBottom, rcExtent.bottom()));
        }
        // Left to right, so that each row's columns come out in order.
        std::sort(arcBand.begin(), arcBand.begin() + n,
                  [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        // The rows where a box starts or ends: between two of them every box covers all rows or none.
        std::array<int, 2 * kBoxes> ay{};
        int cy = 0;
        QRect rcBounds;
        for (int k = 0; k < n; ++k) {
            ay[cy++] = arcBand[k].top();
            ay[cy++] = arcBand[k].bottom() + 1;
            rcBounds |= arcBand[k];
        }
        std::sort(ay.begin(), ay.begin() + cy);
        cy = static_cast<int>(std::unique(ay.begin(), ay.begin() + cy) - ay.begin());
        const int nMark = writer.Count();
        bool fFull = false;
        for (int i = 0; i + 1 < cy && !fFull; ++i) {
            writer.BeginRow(ay[i], ay[i + 1] - 1);
            for (int k = 0; k < n && !fFull; ++k) {
                if (arcBand[k].top() <= ay[i] && arcBand[k].bottom() >= ay[i + 1] - 1) {
                    fFull = !writer.Add(arcBand[k].left(), arcBand[k].right());
                }
            }
            writer.EndRow();
        }
        // Out of room (boxes laid out to cut each other into many pieces): the band's bounding box.
        if (fFull) {
            writer.Rewind(nMark);
            writer.BeginRow(rcBounds.top(), rcBounds.bottom());
            writer.Add(rcBounds.left(), rcBounds.right());
            writer.EndRow();
        }
        band.cBoxes = 0;
    }
    m_cyBand = 0;
    return writer.Count();
}

void FillMemo::Touch(const QRect& rcChanged)
{
    const QRect rcIn = rcChanged & rc;
    if (rcIn.isEmpty()) {
        return;
    }
    for (int k = 0; k < cTouched; ++k) {
        if (arcTouched[k].contains(rcIn)) {
            return;
        }
    }
    if (cTouched < kBoxes) {
        arcTouched[cTouched++] = rcIn;
        return;
    }
    // Full: into the box that grows least.
    int kBest = 0;
    long long llBest = -1;
    for (int k = 0; k < cTouched; ++k) {
        const QRect rcJoint = arcTouched[k] | rcIn;
        const long long ll = static_cast<long long>(rcJoint.width()) * rcJoint.height() -
            static_cast<long long>(arcTouched[k].width()) * arcTouched[k].height();
        if (llBest < 0 || ll < llBest) {
            kBest = k;
            llBest = ll;
        }
    }
    arcTouched[kBest] |= rcIn;
}

void AddDamage(Canvas& canvas, const QRect& rcChanged)
{
    const QSize size = PelSize(canvas.image);
    const QRect rc = rcChanged & QRect(QPoint(0, 0), size);
    canvas.damage.Add(rc, size.height());
    canvas.fillMemo.Touch(rc);
}

void AddLineDamage(Canvas& canvas, const QPoint& ptFrom, const QPoint& ptTo, const QRect& rcClip)
{
    const QSize size = PelSize(canvas.image);
    const QRect rcIn = rcClip & QRect(QPoint(0, 0), size);
    canvas.damage.AddLine(ptFrom, ptTo, rcIn, size.height());
    // The line's box, as wide as its damage reaches.
    canvas.fillMemo.Touch(QRect(ptFrom, ptTo).normalized().adjusted(-kLineReach, -kLineReach, kLineReach, kLineReach) &
                          rcIn);
}

PelStore::~PelStore()
{
    Release();
}

bool PelStore::Reset(size_t c)
{
    Release();
    if (c == 0) {
        return false;
    }
    // Large pages are 2 MB; a store within what the address cache reaches on small pages gains nothing from them.
    constexpr size_t kLargePage = size_t{2} << 20;
    constexpr size_t kSmallReach = size_t{8} << 20;
    const bool fLarge = c * sizeof(QRgb) > kSmallReach;
    const size_t cbPage = fLarge ? kLargePage : static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t cb = (c * sizeof(QRgb) + cbPage - 1) / cbPage * cbPage;
    // On large pages a page's worth more, to start on a page's boundary; what lies before and after goes back.
    const size_t cbMapped = fLarge ? cb + kLargePage : cb;
    void* pv = mmap(nullptr, cbMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pv == MAP_FAILED) {
        return false;
    }
    auto* pb = static_cast<unsigned char*>(pv);
    if (fLarge) {
        const size_t cbHead = (kLargePage - reinterpret_cast<std::uintptr_t>(pb) % kLargePage) % kLargePage;
        if (cbHead > 0) {
            munmap(pb, cbHead);
        }
        munmap(pb + cbHead + cb, kLargePage - cbHead);
        pb += cbHead;
        madvise(pb, cb, MADV_HUGEPAGE);
    }
    m_p = reinterpret_cast<QRgb*>(pb);
    m_c = c;
    m_cb = cb;
    return true;
}

void PelStore::Release()
{
    if (m_p != nullptr) {
        munmap(m_p, m_cb);
    }
    m_p = nullptr;
    m_c = 0;
    m_cb = 0;
}

namespace {

// Whether what the display server was sent of the canvas can be known pel by pel: directly presented at one
// pixel per pel, of a size PackPel holds.
bool SentPelsKnowable(const Canvas& canvas)
{
    const QImage& image = canvas.image;
    return canvas.fDirect.load(std::memory_order_relaxed) && image.devicePixelRatio() == 1.0 &&
        image.format() == QImage::Format_RGB32 && image.width() <= 0xFFFF && image.height() <= 0xFFFF;
}

}  // namespace

bool NotesSetPels(const Canvas& canvas)
{
    return canvas.cNotingPaused == 0 && SentPelsKnowable(canvas);
}

void NotePelsSet(Canvas& canvas, const QRect& rc)
{
    const QRect rcIn = rc & canvas.image.rect();
    for (int y = rcIn.top(); y <= rcIn.bottom(); ++y) {
        for (int x = rcIn.left(); x <= rcIn.right(); ++x) {
            canvas.aPelsSet.push_back(PackPel(x, y));
        }
    }
    canvas.fillMemo.Touch(rcIn);
}

void NoteLineSet(Canvas& canvas, const QPoint& ptFrom, const QPoint& ptTo, const QRect& rcClip)
{
    const QRect rcIn = rcClip & QRect(QPoint(0, 0), PelSize(canvas.image));
    canvas.fillMemo.Touch(QRect(ptFrom, ptTo).normalized().adjusted(-kLineReach, -kLineReach, kLineReach, kLineReach) &
                          rcIn);
}

void SettleSetPels(Canvas& canvas)
{
    if (canvas.cNotingPaused > 0) {
        --canvas.cNotingPaused;
    }
    if (canvas.aPelsSet.empty()) {
        return;
    }
    const QImage& image = canvas.image;
    const int cx = image.width();
    const int cy = image.height();
    bool fKnown = SentPelsKnowable(canvas);
    const size_t cPels = static_cast<size_t>(cx) * static_cast<size_t>(cy);
    // What the server was sent is known from the second hand-over on; the first finds every pel changed.
    bool fJudge = fKnown;
    if (fKnown && canvas.aPelsSent.size() != cPels) {
        // Once a surface: nothing sent is known yet, so every pel set counts as changed. Without the memory for it,
        // every pel set goes to the damage.
        fKnown = canvas.aPelsSent.Reset(cPels);
        fJudge = false;
    }
    size_t cChanged = 0;
    const uchar* pBits = image.constBits();
    const qsizetype cbLine = image.bytesPerLine();
    QRgb* pSent = canvas.aPelsSent.data();
    const std::uint32_t* pNoted = canvas.aPelsSet.data();
    const size_t cNoted = canvas.aPelsSet.size();
    auto indexOf = [cx](std::uint32_t uPel) {
        return static_cast<size_t>(uPel >> 16) * static_cast<size_t>(cx) + (uPel & 0xFFFFu);
    };
    // The pels of a line lie a row apart, and what was sent of them in memory the caches have let go: asked for
    // some pels ahead, the fetches overlap.
    constexpr size_t kAhead = 16;
    if (fKnown) {
        for (size_t i = 0; i < std::min(kAhead, cNoted); ++i) {
            __builtin_prefetch(pSent + std::min(indexOf(pNoted[i]), cPels - 1));
        }
    }
    // Changed pels near each other go to the damage as one box, as a line's damage does.
    QRect rcRun;
    for (size_t i = 0; i < cNoted; ++i) {
        const std::uint32_t uPel = pNoted[i];
        const int x = static_cast<int>(uPel & 0xFFFFu);
        const int y = static_cast<int>(uPel >> 16);
        if (x >= cx || y >= cy) {
            continue;
        }
        if (fKnown) {
            if (i + kAhead < cNoted) {
                __builtin_prefetch(pSent + std::min(indexOf(pNoted[i + kAhead]), cPels - 1));
            }
            const QRgb rgb = reinterpret_cast<const QRgb*>(pBits + y * cbLine)[x];
            QRgb& rgbSent = pSent[indexOf(uPel)];
            if (rgb == rgbSent) {
                continue;
            }
            // Sent with the damage it goes to now; the same pel noted twice is then found unchanged.
            rgbSent = rgb;
        }
        ++cChanged;
        const QRect rcPel(x, y, 1, 1);
        if (rcRun.isEmpty()) {
            rcRun = rcPel;
        } else if (JoinCost(rcRun, rcPel) <= kJoinPels) {
            rcRun = QRect(QPoint(std::min(rcRun.left(), x), std::min(rcRun.top(), y)),
                          QPoint(std::max(rcRun.right(), x), std::max(rcRun.bottom(), y)));
        } else {
            canvas.damage.Add(rcRun, cy);
            rcRun = rcPel;
        }
    }
    if (!rcRun.isEmpty()) {
        canvas.damage.Add(rcRun, cy);
    }
    // A trace that changes everywhere on every pass (any signal but a steady tone) gains nothing from the notes
    // and pays for them: its lines go to the damage as they are drawn for a while, without a copy of what was
    // sent to keep, and are looked at again after that. A pass that changes a few pels does not count.
    constexpr size_t kFewest = 4096;
    constexpr int kPause = 15;
    if (fJudge && cChanged >= kFewest && cChanged * 2 > canvas.aPelsSet.size()) {
        canvas.cNotingPaused = kPause;
        ForgetSentPels(canvas);
    }
    canvas.aPelsSet.clear();
}

void NoteSentPels(Canvas& canvas, const QRect& rc)
{
    const QImage& image = canvas.image;
    const int cx = image.width();
    if (canvas.aPelsSent.size() != static_cast<size_t>(cx) * static_cast<size_t>(image.height())) {
        return;
    }
    const QRect rcIn = rc & image.rect();
    if (rcIn.isEmpty()) {
        return;
    }
    const size_t cb = static_cast<size_t>(rcIn.width()) * sizeof(QRgb);
    for (int y = rcIn.top(); y <= rcIn.bottom(); ++y) {
        std::memcpy(canvas.aPelsSent.data() + static_cast<size_t>(y) * static_cast<size_t>(cx) + rcIn.left(),
                    reinterpret_cast<const QRgb*>(image.constScanLine(y)) + rcIn.left(), cb);
    }
}

void ForgetSentPels(Canvas& canvas)
{
    canvas.aPelsSent.Release();
}

void InvalidateAll(Window& w, bool fErase)
{
    AddUpdate(w, WholeWindow(w), fErase);
}

void SurfaceChanged(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        return;
    }
    if (g_probeHooks.pfnSurfaceChanged != nullptr) {
        g_probeHooks.pfnSurfaceChanged(hwnd);
    }
    bool fFirst = false;
    {
        std::lock_guard guard(w->queue->lock);
        std::vector<HWND>& dirty = w->surface && w->surface->fDirect.load() ? w->queue->dirtyDirect : w->queue->dirty;
        if (std::find(dirty.begin(), dirty.end(), hwnd) == dirty.end()) {
            fFirst = w->queue->dirty.empty() && w->queue->dirtyDirect.empty();
            dirty.push_back(hwnd);
        }
    }
    if (w->queue == ThisThread()) {
        // The window thread flushes before it next waits.
        if (fFirst) {
            Wake(*w->queue);
        }
        return;
    }
    const auto tNow = std::chrono::steady_clock::now();
    t_pending.Add(w->queue, tNow);
    if (tNow - t_pending.tFirst >= kLongestDeferral) {
        t_pending.Publish(false, true);
    }
}

void FlushSurfaces()
{
    auto self = ThisThread();
    // While drawing threads are in the middle of a pass, what they drew so far waits: the last of them to finish
    // wakes this thread for the whole pass, handed over once. A pass that takes longer than kLongestDeferral (a
    // drawing thread that runs on without waiting) is handed over as it is, when the timer below wakes this thread.
    static QTimer* s_pTimer = nullptr;
    if (g_cRunningDrawers.load() > 0) {
        const long long nsLeft = std::chrono::nanoseconds(kLongestDeferral).count() -
            (NowNs() - g_nsRunningSince.load());
        if (nsLeft > 0) {
            bool fDirty = false;
            {
                std::lock_guard guard(self->lock);
                fDirty = !self->dirty.empty() || !self->dirtyDirect.empty();
            }
            if (fDirty && self->fWindowThread) {
                if (s_pTimer == nullptr) {
                    s_pTimer = new QTimer;
                    s_pTimer->setSingleShot(true);
                    s_pTimer->setTimerType(Qt::PreciseTimer);
                }
                if (!s_pTimer->isActive()) {
                    s_pTimer->start(static_cast<int>(nsLeft / 1000000 + 1));
                }
            }
            return;
        }
    }
    if (s_pTimer != nullptr) {
        s_pTimer->stop();
    }
    PresentDirectSurfaces(*self);
    // Swapped with the queue's list, both keeping their room: no allocation a flush.
    thread_local std::vector<HWND> t_dirty;
    std::vector<HWND>& dirty = t_dirty;
    dirty.clear();
    {
        std::lock_guard guard(self->lock);
        dirty.swap(self->dirty);
    }
    for (HWND hwnd : dirty) {
        auto w = FindWindow(hwnd);
        if (!w || w->widget == nullptr || !w->surface) {
            continue;
        }
        // The damage's rectangles are already in the order and shape of the host's regions: the region takes them
        // as they are, in one pass, rather than through a union for each.
        thread_local std::array<QRect, Damage::kMaxRects> t_arc;
        int cRects = 0;
        {
            std::lock_guard guard(w->surface->lock);
            SettleSetPels(*w->surface);
            cRects = w->surface->damage.Take(t_arc.data());
        }
        if (cRects > 0) {
            QRegion rgn;
            rgn.setRects(t_arc.data(), cRects);
            w->widget->update(rgn);
        }
    }
}

}  // namespace vtx::win

using namespace vtx::win;

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinInvalidateRect: no such window.");
        return FALSE;
    }
    if (w->surface) {
        AddUpdate(*w, prcl != nullptr ? *prcl : WholeWindow(*w), false);
    }
    if (fIncludeChildren) {
        // Children's rectangles are their own: the whole of each child is invalidated.
        for (HWND hwndChild : ChildrenOf(hwnd)) {
            WinInvalidateRect(hwndChild, nullptr, TRUE);
        }
    }
    return TRUE;
}

BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL /*fIncludeChildren*/)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinValidateRect: no such window.");
        return FALSE;
    }
    std::lock_guard guard(w->queue->lock);
    // A bounding rectangle can only lose what it wholly covers.
    if (prcl == nullptr ||
        (prcl->xLeft <= w->rclUpdate.xLeft && prcl->yBottom <= w->rclUpdate.yBottom &&
         prcl->xRight >= w->rclUpdate.xRight && prcl->yTop >= w->rclUpdate.yTop)) {
        w->rclUpdate = RECTL{};
        w->fErase = false;
        std::erase(w->queue->invalid, hwnd);
    }
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w || w->queue != ThisThread()) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinUpdateWindow: not a window of the calling thread.");
        return FALSE;
    }
    bool fInvalid = false;
    {
        std::lock_guard guard(w->queue->lock);
        fInvalid = std::find(w->queue->invalid.begin(), w->queue->invalid.end(), hwnd) != w->queue->invalid.end();
        std::erase(w->queue->invalid, hwnd);
    }
    if (fInvalid) {
        w->pfn(hwnd, WM_PAINT, nullptr, nullptr);
    }
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint)
{
    auto w = FindWindow(hwnd);
    if (!w || !w->surface) {
        SetLastError(NULLHANDLE, PMERR_INVALID_HWND, "WinBeginPaint: the window has no picture.");
        return NULLHANDLE;
    }
    RECTL rcl{};
    {
        std::lock_guard guard(w->queue->lock);
        rcl = w->rclUpdate;
        w->rclUpdate = RECTL{};
        w->fErase = false;
        std::erase(w->queue->invalid, hwnd);
    }
    if (prclPaint != nullptr) {
        *prclPaint = rcl;
    }
    if (hps != NULLHANDLE) {
        return hps;
    }
    hps = CreateSurfacePS(hwnd);
    if (hps != NULLHANDLE) {
        std::lock_guard guard(g_paintLock);
        PaintPresentationSpaces().insert(hps);
    }
    return hps;
}

BOOL WinEndPaint(HPS hps)
{
    bool fOwn = false;
    {
        std::lock_guard guard(g_paintLock);
        fOwn = PaintPresentationSpaces().erase(hps) != 0;
    }
    if (fOwn) {
        DestroySurfacePS(hps);
    }
    return TRUE;
}
