// One-pel polylines set straight into a window surface at one pixel per pel, pel for pel where the host's painter
// sets them with the one-pel pen of square caps that GpiPolyLine draws with. Private to platform/gpi.
//
// Why not the painter: the trace across a tall window is some hundred thousand pels a pass, each on a row of its
// own, and the host's stroker reads every pel it sets; a store alone need not wait for memory.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

namespace vtx::gpi {

// Sets to the opaque colour rgb the pels of image within rcClip (Qt's rows) that the host's aliased one-pel pen
// with square caps sets for the open polyline through apt[0..cpt). Gives true when done; gives false, and sets
// nothing, for what it does not draw as the host does: a picture that is not 32-bit RGB at one pixel per pel,
// fewer than two points, two neighbouring points alike, a point outside the picture, or a closed polyline.
// With pNoted, appends each pel it sets there, as vtx::surface::PackPel gives it (the picture then at most 65535 pels
// each way).
bool SetPolylinePels(QImage& image, const QPoint* apt, int cpt, QRgb rgb, const QRect& rcClip,
                     std::vector<std::uint32_t>* pNoted = nullptr);

}  // namespace vtx::gpi
