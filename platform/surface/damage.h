// A window surface's damage: the pels changed since it was last handed to the screen, kept as a few boxes a band,
// and the note of its last fill. Private to the drawing surface (platform/surface) and those who draw into it; any
// thread, under the canvas's lock.
#pragma once

#include <QRect>
#include <QRgb>

#include <array>

namespace vtx::surface {

// Pels that cost about as much to copy and send as one more rectangle does (a paint call, a request to the
// display server, and the server's walk over the region): two boxes whose joint box adds fewer are joined.
inline constexpr long long kJoinPels = 4096;
// How far from a line's path, in pels each way, a pen of one pel reaches: half a pel across the path and the
// square cap's half pel beyond an end, and the host's rounding to whole pels or device pixels on top.
inline constexpr int kLineReach = 2;

// The pels the box of a and b covers beyond what a and b cover, neither empty. Worked out here rather than
// through the host's rectangle operations, which are calls of their own: a trace asks it some ten thousand times.
long long JoinCost(const QRect& a, const QRect& b);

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

}  // namespace vtx::surface
