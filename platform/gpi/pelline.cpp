// One-pel polylines set straight into a window surface; see pelline.h.
//
// The host steps each segment along its longer axis: the end points in 26.6 fixed point on the pels' centres,
// the other axis in 16.16, a square cap reaching half a pel beyond each end of the polyline. Where one segment
// meets the next it keeps the line free of gaps and doubled pels by rules that look at the last pel set and the
// direction it was stepped in. All of it is followed here to the bit: the pictures the program shows, and the
// tests that hold them, must not change by a pel.
#include "platform/gpi/pelline.h"

#include "platform/surface/canvas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vtx::gpi {

namespace {

// The way a segment is stepped, in Qt's rows: down is towards higher rows.
enum Step : int { kNoStep = 0, kDown = 1, kUp = 2, kRight = 4, kLeft = 8 };

Step Opposite(Step step)
{
    switch (step) {
    case kDown: return kUp;
    case kUp: return kDown;
    case kRight: return kLeft;
    case kLeft: return kRight;
    case kNoStep: break;
    }
    return kNoStep;
}

// The caps of a segment, in the order it is stepped (which for a segment stepped backwards is its end first).
constexpr int kCapFirst = 1;
constexpr int kCapLast = 2;

int SwapCaps(int caps)
{
    return ((caps & kCapFirst) << 1) | ((caps & kCapLast) >> 1);
}

constexpr int kNoPel = INT_MIN;

struct Pel {
    int x = kNoPel;
    int y = kNoPel;
    bool operator==(const Pel&) const = default;
};

class PolylineStepper {
public:
    PolylineStepper(QImage& image, const QRect& rcClip, QRgb rgb, std::vector<std::uint32_t>* pNoted)
        : m_pNoted(pNoted), m_pBits(reinterpret_cast<QRgb*>(image.bits())),
          m_cPelsPerLine(image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))), m_cx(image.width()),
          m_cy(image.height()), m_rcClip(rcClip), m_rgb(rgb | 0xFF000000u),
          // A small picture stays in the processor's caches from one pass to the next.
          m_fFetchAhead(image.sizeInBytes() >= (qsizetype{2} << 20))
    {}

    // The segment from a to b: kCapFirst when it begins the polyline, kCapLast when it ends it.
    void Segment(const QPoint& a, const QPoint& b, int caps)
    {
        if (std::abs(b.x() - a.x()) < std::abs(b.y() - a.y())) {
            Walk<true>(a, b, caps);
        } else {
            Walk<false>(a, b, caps);
        }
    }

private:
    void Set(const Pel& pel)
    {
        if (pel.x >= m_rcClip.left() && pel.x <= m_rcClip.right() && pel.y >= m_rcClip.top() &&
            pel.y <= m_rcClip.bottom()) {
            m_pBits[static_cast<qsizetype>(pel.y) * m_cPelsPerLine + pel.x] = m_rgb;
            if (m_pNoted != nullptr) {
                m_pNoted->push_back(vtx::surface::PackPel(pel.x, pel.y));
            }
        }
    }

    // Asks for the cache line of the pel at (x, y), clamped to the picture.
    void FetchAhead(int x, int y) const
    {
        x = std::clamp(x, 0, m_cx - 1);
        y = std::clamp(y, 0, m_cy - 1);
        __builtin_prefetch(m_pBits + static_cast<qsizetype>(y) * m_cPelsPerLine + x, 1);
    }

    // Steps a segment along rows (fSteep) or columns. "Major" is the axis stepped along, "minor" the other.
    template <bool fSteep>
    void Walk(const QPoint& a, const QPoint& b, int caps)
    {
        auto pelAt = [](std::int64_t minor16, int major) {
            const int minor = static_cast<int>(minor16 >> 16);
            return fSteep ? Pel{minor, major} : Pel{major, minor};
        };
        int major1 = (fSteep ? a.y() : a.x()) * 64;
        int minor1 = (fSteep ? a.x() : a.y()) * 64;
        int major2 = (fSteep ? b.y() : b.x()) * 64;
        int minor2 = (fSteep ? b.x() : b.y()) * 64;
        Step step = fSteep ? kDown : kRight;
        const bool fBackwards = major1 > major2;
        if (fBackwards) {
            std::swap(major1, major2);
            std::swap(minor1, minor2);
            caps = SwapCaps(caps);
            step = fSteep ? kUp : kLeft;
        }
        const std::int64_t inc = static_cast<std::int64_t>(minor2 - minor1) * 65536 / (major2 - major1);
        std::int64_t minor = static_cast<std::int64_t>(minor1) * 1024;
        // Turning straight back: the turn is capped as an end is.
        if (m_stepLast == Opposite(step)) {
            caps |= fBackwards ? kCapLast : kCapFirst;
        }
        if ((caps & kCapFirst) != 0) {
            major1 -= 32;
            minor -= inc >> 1;
        }
        if ((caps & kCapLast) != 0) {
            major2 += 32;
        }
        int major = (major1 + 32) >> 6;
        int majorEnd = (major2 + 32) >> 6;
        const int round = inc > 0 ? 32 : 0;
        // A cap that rounded away from where the last segment ended starts back there.
        if ((caps & kCapFirst) != 0 && (fSteep ? m_pelLast.y : m_pelLast.x) == major + 1) {
            ++major;
        }
        if (major == majorEnd) {
            return;
        }
        minor += static_cast<std::int64_t>(major * 64 + round - major1) * inc >> 6;

        // The segment's first and last pels in the polyline's order, against the last segment's last.
        Pel first = pelAt(minor, major);
        Pel last = pelAt(minor + (majorEnd - major - 1) * inc, majorEnd - 1);
        if (fBackwards) {
            std::swap(first, last);
        }
        const bool fNearlyStraight = std::llabs(inc) < (1 << 14);
        if (m_pelLast.x != kNoPel) {
            const int dx = std::abs(m_pelLast.x - first.x);
            const int dy = std::abs(m_pelLast.y - first.y);
            if (first == m_pelLast) {
                // The pel both segments would set: set once.
                if (fBackwards) {
                    --majorEnd;
                } else {
                    ++major;
                    minor += inc;
                }
            } else if (m_stepLast != step &&
                       ((fNearlyStraight && m_fLastNearlyStraight && dx != 0 && dy != 0) || dx > 1 || dy > 1)) {
                // A corner the two would leave open: one pel more.
                if (fBackwards) {
                    ++majorEnd;
                } else {
                    --major;
                    minor -= inc;
                }
            } else if (m_stepLast == step && dx <= 1 && dy > 1) {
                // Going on the same way across a jump: the segment moves half a step.
                minor += inc >> 1;
                const int lastMinor = static_cast<int>((fBackwards ? minor : minor + (majorEnd - major - 1) * inc) >>
                                                       16);
                (fSteep ? last.x : last.y) = lastMinor;
            }
        }
        m_stepLast = step;
        m_fLastNearlyStraight = fNearlyStraight;

        // A steep segment's pels lie a row apart, each in a cache line of its own: asked for some rows ahead, the
        // fetches overlap instead of waiting one after the other.
        constexpr int kAhead = 16;
        const bool fFetchAhead = fSteep && m_fFetchAhead;
        if (fFetchAhead) {
            for (int k = 0; k < kAhead && major + k < majorEnd; ++k) {
                FetchAhead(static_cast<int>((minor + k * inc) >> 16), major + k);
            }
        }
        do {
            Set(pelAt(minor, major));
            if (fFetchAhead && major + kAhead < majorEnd) {
                FetchAhead(static_cast<int>((minor + kAhead * inc) >> 16), major + kAhead);
            }
            minor += inc;
        } while (++major < majorEnd);
        m_pelLast = last;
    }

    std::vector<std::uint32_t>* m_pNoted;
    QRgb* m_pBits;
    qsizetype m_cPelsPerLine;
    int m_cx;
    int m_cy;
    QRect m_rcClip;
    QRgb m_rgb;
    bool m_fFetchAhead;
    Pel m_pelLast;
    Step m_stepLast = kNoStep;
    bool m_fLastNearlyStraight = false;
};

}  // namespace

bool SetPolylinePels(QImage& image, const QPoint* apt, int cpt, QRgb rgb, const QRect& rcClip,
                     std::vector<std::uint32_t>* pNoted)
{
    if (image.format() != QImage::Format_RGB32 || image.devicePixelRatio() != 1.0 || apt == nullptr || cpt < 2 ||
        apt[0] == apt[cpt - 1] || (pNoted != nullptr && (image.width() > 0xFFFF || image.height() > 0xFFFF))) {
        return false;
    }
    const QRect rcImage = image.rect();
    for (int i = 0; i < cpt; ++i) {
        if (!rcImage.contains(apt[i]) || (i > 0 && apt[i] == apt[i - 1])) {
            return false;
        }
    }
    const QRect rc = rcClip & rcImage;
    if (rc.isEmpty()) {
        return true;
    }
    PolylineStepper stepper(image, rc, rgb, pNoted);
    for (int i = 1; i < cpt; ++i) {
        stepper.Segment(apt[i - 1], apt[i], (i == 1 ? kCapFirst : 0) | (i == cpt - 1 ? kCapLast : 0));
    }
    return true;
}

}  // namespace vtx::gpi
