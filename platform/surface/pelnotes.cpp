// The pels noted for direct presentation (canvas.h): the pels the one-pel lines set, what the display server was
// last sent of each, and the store that holds it. Any thread, under the canvas's lock.
#include "platform/surface/canvas.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace vtx::surface {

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

// Whether what the display server was sent of the canvas can be known pel by pel: directly presented at a whole
// pixel ratio (at two, each pel is a block of two by two device pixels of its own), of a size PackPel holds.
bool SentPelsKnowable(const Canvas& canvas)
{
    const QImage& image = canvas.image;
    const qreal ratio = image.devicePixelRatio();
    return canvas.fDirect.load(std::memory_order_relaxed) && ratio >= 1 && ratio == std::floor(ratio) &&
        image.format() == QImage::Format_RGB32 && image.width() <= 0xFFFF && image.height() <= 0xFFFF;
}

}  // namespace

bool NotesSetPels(const Canvas& canvas)
{
    return canvas.cNotingPaused == 0 && SentPelsKnowable(canvas);
}

void NotePelsSet(Canvas& canvas, const QRect& rc)
{
    const QImage& image = canvas.image;
    const qreal ratio = image.devicePixelRatio();
    const QRect rcIn = rc & QRect(QPoint(0, 0), PelSize(image));
    if (ratio == 1.0) {
        for (int y = rcIn.top(); y <= rcIn.bottom(); ++y) {
            for (int x = rcIn.left(); x <= rcIn.right(); ++x) {
                canvas.aPelsSet.push_back(PackPel(x, y));
            }
        }
    } else if (!rcIn.isEmpty()) {
        const QRect rcDevice = DeviceRect(rcIn, ratio).toAlignedRect() & image.rect();
        for (int y = rcDevice.top(); y <= rcDevice.bottom(); ++y) {
            canvas.aRunsSet.push_back(PixelRun{y, rcDevice.left(), rcDevice.right()});
        }
    }
    canvas.fillMemo.Touch(rcIn);
}

void NoteCoverSet(Canvas& canvas)
{
    const PolylineCover& cover = canvas.polylineCover;
    if (cover.uGeneration == canvas.uCoverNoted) {
        return;
    }
    canvas.aRunsSet.insert(canvas.aRunsSet.end(), cover.aRuns.begin(), cover.aRuns.end());
    canvas.uCoverNoted = cover.uGeneration;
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
    if (canvas.aPelsSet.empty() && canvas.aRunsSet.empty()) {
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
    // Runs of device pixels, at a whole ratio of two or more: each changed stretch of a run goes to the damage as
    // the pels that hold it, joined as above. The damage is in pels, its rows a ratio's device rows each.
    const int cyPels = PelSize(image).height();
    const int ratio = std::max(1, qRound(image.devicePixelRatio()));
    const PixelRun* pRuns = canvas.aRunsSet.data();
    const size_t cRuns = canvas.aRunsSet.size();
    size_t cRunPels = 0;
    auto sentOf = [pSent, cx](const PixelRun& run) {
        return pSent + static_cast<size_t>(run.y) * static_cast<size_t>(cx) + static_cast<size_t>(run.xFirst);
    };
    if (fKnown) {
        for (size_t i = 0; i < std::min(kAhead, cRuns); ++i) {
            __builtin_prefetch(sentOf(pRuns[i]));
        }
    }
    for (size_t i = 0; i < cRuns; ++i) {
        const PixelRun& run = pRuns[i];
        if (run.y < 0 || run.y >= cy || run.xFirst < 0 || run.xFirst > run.xLast) {
            continue;
        }
        const int xLast = std::min(run.xLast, cx - 1);
        cRunPels += static_cast<size_t>(xLast - run.xFirst + 1);
        int xFirstChanged = run.xFirst;
        int xLastChanged = xLast;
        if (fKnown) {
            if (i + kAhead < cRuns) {
                __builtin_prefetch(sentOf(pRuns[i + kAhead]));
            }
            const auto* pNow = reinterpret_cast<const QRgb*>(pBits + run.y * cbLine);
            QRgb* pWas = pSent + static_cast<size_t>(run.y) * static_cast<size_t>(cx);
            while (xFirstChanged <= xLast && pNow[xFirstChanged] == pWas[xFirstChanged]) {
                ++xFirstChanged;
            }
            if (xFirstChanged > xLast) {
                continue;
            }
            while (pNow[xLastChanged] == pWas[xLastChanged]) {
                --xLastChanged;
            }
            // Sent with the damage it goes to now, as the pels are above.
            std::copy(pNow + xFirstChanged, pNow + xLastChanged + 1, pWas + xFirstChanged);
        }
        cChanged += static_cast<size_t>(xLastChanged - xFirstChanged + 1);
        const QRect rcPels(QPoint(xFirstChanged / ratio, run.y / ratio), QPoint(xLastChanged / ratio, run.y / ratio));
        if (rcRun.isEmpty()) {
            rcRun = rcPels;
        } else if (JoinCost(rcRun, rcPels) <= kJoinPels) {
            rcRun |= rcPels;
        } else {
            canvas.damage.Add(rcRun, cyPels);
            rcRun = rcPels;
        }
    }
    if (!rcRun.isEmpty()) {
        canvas.damage.Add(rcRun, cyPels);
    }
    // A trace that changes everywhere on every pass (any signal but a steady tone) gains nothing from the notes
    // and pays for them: its lines go to the damage as they are drawn for a while, without a copy of what was
    // sent to keep, and are looked at again after that. A pass that changes a few pels does not count.
    constexpr size_t kFewest = 4096;
    constexpr int kPause = 15;
    if (fJudge && cChanged >= kFewest && cChanged * 2 > canvas.aPelsSet.size() + cRunPels) {
        canvas.cNotingPaused = kPause;
        ForgetSentPels(canvas);
    }
    canvas.aPelsSet.clear();
    canvas.aRunsSet.clear();
    canvas.uCoverNoted = 0;
}

void NarrowDamage(Canvas& canvas)
{
    const QImage& image = canvas.image;
    const qreal ratio = image.devicePixelRatio();
    if (ratio == 1.0 || image.isNull() || image.format() != QImage::Format_RGB32 ||
        canvas.fDirect.load(std::memory_order_relaxed)) {
        return;
    }
    if (canvas.cNarrowingPaused > 0) {
        --canvas.cNarrowingPaused;
        return;
    }
    thread_local std::array<QRect, Damage::kMaxRects> t_arc;
    const int n = canvas.damage.Take(t_arc.data());
    if (n == 0) {
        return;
    }
    const QSize sizePels = PelSize(image);
    const QRect rcPels(QPoint(0, 0), sizePels);
    const int cx = image.width();
    const size_t cPels = static_cast<size_t>(cx) * static_cast<size_t>(image.height());
    // The first time nothing is known, and every pel counts as changed; without the memory for it the damage stays.
    const bool fKnown = canvas.aPelsSent.size() == cPels;
    if (!fKnown && !canvas.aPelsSent.Reset(cPels)) {
        for (int i = 0; i < n; ++i) {
            canvas.damage.Add(t_arc[i], sizePels.height());
        }
        return;
    }
    const QRgb* pSent = canvas.aPelsSent.data();
    // Device rows a box of changes spans at most: a trace's changes follow its lines.
    constexpr int kRows = 16;
    long long cCompared = 0;
    long long cChanged = 0;
    for (int i = 0; i < n; ++i) {
        const QRect rcDevice = DeviceRect(t_arc[i], ratio).toAlignedRect() & image.rect();
        const size_t cb = static_cast<size_t>(std::max(0, rcDevice.width())) * sizeof(QRgb);
        for (int yStretch = rcDevice.top(); yStretch <= rcDevice.bottom(); yStretch += kRows) {
            int xFirst = INT_MAX;
            int xLast = -1;
            int yFirst = -1;
            int yLast = -1;
            for (int y = yStretch; y <= std::min(rcDevice.bottom(), yStretch + kRows - 1); ++y) {
                const auto* pNow = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + rcDevice.left();
                const QRgb* pWas = pSent + static_cast<size_t>(y) * static_cast<size_t>(cx) + rcDevice.left();
                cCompared += rcDevice.width();
                if (std::memcmp(pNow, pWas, cb) == 0) {
                    continue;
                }
                int x0 = 0;
                while (pNow[x0] == pWas[x0]) {
                    ++x0;
                }
                int x1 = rcDevice.width() - 1;
                while (pNow[x1] == pWas[x1]) {
                    --x1;
                }
                cChanged += x1 - x0 + 1;
                xFirst = std::min(xFirst, rcDevice.left() + x0);
                xLast = std::max(xLast, rcDevice.left() + x1);
                yFirst = yFirst < 0 ? y : yFirst;
                yLast = y;
            }
            if (xLast >= 0) {
                // The pels of those device pixels, a pel more each way: at a fractional ratio a pel's pixels reach
                // into its neighbours', which way depends on how the copy rounds.
                const QRect rc(QPoint(static_cast<int>(xFirst / ratio) - 1, static_cast<int>(yFirst / ratio) - 1),
                               QPoint(static_cast<int>(xLast / ratio) + 1, static_cast<int>(yLast / ratio) + 1));
                canvas.damage.Add(rc & rcPels, sizePels.height());
            }
        }
    }
    // A trace that changes everywhere on every pass gains nothing and pays for the comparison: its damage goes as
    // it is for a while, without a copy of what was given to keep.
    constexpr long long kFewest = 4096;
    constexpr int kPause = 15;
    if (fKnown && cChanged >= kFewest && cChanged * 2 > cCompared) {
        canvas.cNarrowingPaused = kPause;
        ForgetSentPels(canvas);
    }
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

}  // namespace vtx::surface
