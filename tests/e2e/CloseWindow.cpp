// What Desktop.cpp asks of the X server directly, with Xlib: the size of a display's screen when one answers,
// the window with the keyboard focus, and a WM_DELETE_WINDOW request. Apart from the rest because Xlib's macros clash with the test framework's names.
#include "Desktop.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace e2e {

bool ScreenSize(const std::string& name, int* pcx, int* pcy)
{
    Display* pDisplay = XOpenDisplay(name.c_str());
    if (pDisplay == nullptr) {
        return false;
    }
    *pcx = DisplayWidth(pDisplay, 0);
    *pcy = DisplayHeight(pDisplay, 0);
    XCloseDisplay(pDisplay);
    return true;
}

std::vector<unsigned long> FocusSamples(const VirtualDisplay& display, int cSamples, int msApart)
{
    std::vector<unsigned long> samples;
    Display* pDisplay = XOpenDisplay(display.Name().c_str());
    if (pDisplay == nullptr) {
        return samples;
    }
    for (int i = 0; i < cSamples; ++i) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(pDisplay, &focus, &revert);
        samples.push_back(focus);
        usleep(static_cast<useconds_t>(msApart) * 1000);
    }
    XCloseDisplay(pDisplay);
    return samples;
}

bool CloseWindow(const VirtualDisplay& display, unsigned long window)
{
    Display* pDisplay = XOpenDisplay(display.Name().c_str());
    if (pDisplay == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status ok = XSendEvent(pDisplay, window, False, NoEventMask, &event);
    XFlush(pDisplay);
    XCloseDisplay(pDisplay);
    return ok != 0;
}

}  // namespace e2e
