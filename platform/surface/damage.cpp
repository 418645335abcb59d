// The damage of a window surface (damage.h): its bands and boxes, their rectangles in the host's order for a region,
// and the fill note. Any thread, under the canvas's lock.
#include "platform/surface/damage.h"

#include <algorithm>

namespace vtx::surface {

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

namespace {

// The fewest rows a damage band has: a small window is not cut finer, as its rectangles would cost more than
// the pels they leave out.
constexpr int kMinBandRows = 32;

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

}  // namespace vtx::surface
