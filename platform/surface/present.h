// Direct presentation on X11: a window surface sent to its own X window straight from the drawing thread, through
// a display connection of its own, without the toolkit's backing store. Private to platform/surface and
// platform/win.
//
// The toolkit's own path costs every trace a wake-up of the window thread, a copy of the changed pels into its
// backing store, and a round trip to the display server before that copy (so as not to write into a picture the
// server may still be reading), which wakes the toolkit's reader thread as well. Here the surface itself lies in
// memory shared with the display server, and the thread that finishes a pass asks the server to copy the pels
// that changed, nobody woken: the one request with an answer that may follow (AwaitPresented) goes on a
// connection no thread waits on, and its answer is read when the next pass needs it, or dropped. The server reads
// the surface when it takes the request, a moment after the pass; a pass drawn meanwhile is sent again after it,
// so the screen always ends on what the surface holds.
#pragma once

#include "platform/surface/canvas.h"

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <string>

namespace vtx::surface {

// Whether windows can be presented directly: the toolkit runs on X11 with shared-memory images, on a display of
// this machine reached through a local socket, whose server reads this process's memory (a page it was given comes
// back as it was written), and the display's pictures are 32 bits a pixel in this processor's byte order, as the
// surfaces are. Asked once, on the window thread (round trips then); false everywhere else.
// display: the display the toolkit was told (its -display option), empty for DISPLAY's.
bool DirectPresentation(const std::string& display);

// A surface image of cx by cy device pixels for a directly presented window, in memory the display server shares
// (an ordinary image when it cannot be shared, sent by copy then). *pSeg gets the server's name for the memory, or
// 0. Window thread.
QImage MakePresentableImage(int cx, int cy, std::uint32_t* pSeg);

// The X window the canvas goes to (0: none, while the window has none or has gone). Window thread; takes the
// canvas's lock.
void SetPresentWindow(Canvas& canvas, std::uint32_t xWindow);

// Sends the canvas's damage to its X window and empties it; the pels sent (Qt's rows) go to *pRgnSent when asked.
// Any thread; takes the canvas's lock.
void PresentDamage(Canvas& canvas, QRegion* pRgnSent = nullptr);

// Sends the pels rgn (Qt's rows) of the canvas to its X window, what the display server asked for. Window thread;
// takes the canvas's lock.
void PresentRegion(Canvas& canvas, const QRegion& rgn);

// Waits until the display server has carried out the copies last asked for from the canvas, the canvas's lock
// held: it reads the shared pels when it takes a request, so a pel set again before then may reach the screen as
// it is meanwhile. Drawing that leaves out pels it sets unchanged (aPelsSet, aRunsSet) waits first; the server has nearly
// always answered long before, as passes are a trace apart. Any thread.
void AwaitPresented(Canvas& canvas);

// The requests with an answer asked for by the hand-overs of every canvas and neither taken nor given up yet: one
// at most for each directly presented canvas. Any thread.
int AnswersDue();

}  // namespace vtx::surface
