// The toolkit's way to the screen: a window's surface made for its size and pixel ratio, and copied into the
// toolkit's picture of the window when it paints, for every window not presented directly (present.h). How much a
// paint copies, at each pixel ratio, is decided here. Window thread.
#pragma once

#include "platform/surface/canvas.h"

#include <QRegion>
#include <QSize>

class QPainter;

namespace vtx::surface {

// Gives the canvas size pels at the screen's pixel ratio, keeping what was drawn at its bottom-left pels, as the
// program's coordinates count from there, new pels in the window's background. False when it already was so.
// Every paint asks; the background is looked up, and the image made, only for a new surface (before the surface's
// lock, whose order comes after the table's, and which the drawing threads should not wait on meanwhile). A
// directly presented surface lies in memory the display server shares; fShare makes one that lies elsewhere anew.
// pfnBackground gives the window's background colour as 0x00RRGGBB. Takes the canvas's lock.
bool ResizeCanvas(Canvas& canvas, const QSize& size, qreal ratio, ULONG (*pfnBackground)(HWND), HWND hwnd,
                  bool fShare = false);

// Copies the pels rgn (Qt's rows) of the canvas to the painter of the window's widget, whose rectangle is
// rcWidget, at any pixel ratio only what the paint's region needs when the painter draws into the toolkit's
// picture of the window; with pRgnPainted (empty), gives the pels copied there. Takes the canvas's lock.
void PaintFromCanvas(QPainter& painter, Canvas& canvas, const QRegion& rgn, const QRect& rcWidget,
                     QRegion* pRgnPainted = nullptr);

}  // namespace vtx::surface
