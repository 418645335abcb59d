// The canvas (canvas.h): its lock, the painter kept on it, and the changes told to its damage and fill note. Any
// thread, under the canvas's lock but for the lock itself.
#include "platform/surface/canvas.h"

#include <QPainter>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>

namespace vtx::surface {

namespace {

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The kernel's wait on a word of memory, which an atomic of 32 bits is.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps until woken, unless the word no longer holds uSeen by then (a wake-up may come between the look and the
// sleep); may return early: the caller looks again.
void SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t uSeen)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, uSeen, nullptr, nullptr, 0);
}

void WakeAll(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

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
    // In one order with unlock's: a ticket taken before a release is seen by it.
    const std::uint32_t uTicket = m_uNext.fetch_add(1, std::memory_order_seq_cst);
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
            SleepWhile(m_uServing, uServing);
        }
    }
    m_nsHeldSince.store(NowNs(), std::memory_order_relaxed);
}

void CanvasLock::unlock()
{
    const std::uint32_t uServing = m_uServing.fetch_add(1, std::memory_order_seq_cst) + 1;
    // A thread holds a later ticket: it spins or sleeps, and one that sleeps is woken. None, the usual case: no
    // call to the kernel.
    if (m_uNext.load(std::memory_order_seq_cst) != uServing) {
        WakeAll(m_uServing);
    }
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

}  // namespace vtx::surface
