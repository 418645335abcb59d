// What Desktop.cpp asks of the X server directly, with Xlib: the size of a display's screen when one answers,
// the window with the keyboard focus, a WM_DELETE_WINDOW request, whether a window manager manages new windows,
// the keyboard's locked layout group and lock keys, and another program's window. Apart from the rest because
// Xlib's macros clash with the test framework's names.
#include "Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>

namespace e2e {

// The sizes are written only when the display opens, so a false result leaves *pcx and *pcy as
// they were. DisplayWidth and DisplayHeight return what the server sent when this connection was
// set up. Connecting afresh on each call is what lets the VirtualDisplay constructor see the
// doubled width after xrandr has run.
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

// Returns an empty list when the display does not open, otherwise cSamples entries in the order
// taken. An entry may be None or PointerRoot instead of a real window. The pause also follows the
// last sample: 5 samples 20 ms apart take about 100 ms.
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
    // Format 32 selects the data.l array, whose items are C longs even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    Status ok = XSendEvent(pDisplay, window, False, NoEventMask, &event);
    XFlush(pDisplay);
    XCloseDisplay(pDisplay);
    // A nonzero status means only that Xlib could encode the event. The window may still be open,
    // so a caller that needs the end must wait for it.
    return ok != 0;
}

// Maps a small window of its own and looks for WM_STATE, the property a window manager puts on the
// windows it manages.
bool ManagesNewWindows(const VirtualDisplay& display, int ms)
{
    Display* pDisplay = XOpenDisplay(display.Name().c_str());
    if (pDisplay == nullptr) {
        return false;
    }
    const Window window = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 16, 16, 0, 0, 0);
    const Atom wmState = XInternAtom(pDisplay, "WM_STATE", False);
    const auto managed = [&] {
        Atom type = None;
        int format = 0;
        unsigned long cItems = 0;
        unsigned long cbAfter = 0;
        unsigned char* pb = nullptr;
        // A missing property still returns Success, with the type set to None, so both must be
        // checked.
        const bool f = XGetWindowProperty(pDisplay, window, wmState, 0, 2, False, AnyPropertyType, &type, &format,
                                          &cItems, &cbAfter, &pb) == Success &&
            type != None;
        if (pb != nullptr) {
            XFree(pb);
        }
        return f;
    };
    // A map request that comes while the manager is still starting may be lost: the window is mapped again until
    // one is answered.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience(ms));
    bool fManaged = false;
    while (!fManaged && std::chrono::steady_clock::now() < tEnd) {
        XMapWindow(pDisplay, window);
        XSync(pDisplay, False);
        // Each round polls for about half a second (10 times 50 ms). The deadline is checked
        // between rounds, so the call can overrun it by about one round.
        for (int i = 0; i < 10 && !fManaged; ++i) {
            usleep(50 * 1000);
            fManaged = managed();
        }
        if (!fManaged) {
            // Mapping a window that is already mapped does nothing, so it must be unmapped for the
            // next round to make a new request.
            XUnmapWindow(pDisplay, window);
            XSync(pDisplay, False);
        }
    }
    XDestroyWindow(pDisplay, window);
    XCloseDisplay(pDisplay);
    return fManaged;
}

bool LockKeyboard(const VirtualDisplay& display, unsigned group, bool fCapsLock, bool fNumLock)
{
    Display* pDisplay = XOpenDisplay(display.Name().c_str());
    if (pDisplay == nullptr) {
        return false;
    }
    // Num Lock's modifier is whichever the keymap gives it (Mod2 in the common ones).
    const unsigned numLock = XkbKeysymToModifiers(pDisplay, XK_Num_Lock);
    // Only these two modifiers are changed. With Num Lock on Mod2 (0x10) the mask is 0x12, and
    // Caps Lock alone gives locked = 0x02.
    const unsigned mask = LockMask | numLock;
    const unsigned locked = (fCapsLock ? LockMask : 0u) | (fNumLock ? numLock : 0u);
    XkbLockGroup(pDisplay, XkbUseCoreKbd, group);
    XkbLockModifiers(pDisplay, XkbUseCoreKbd, mask, locked);
    XSync(pDisplay, False);
    XkbStateRec state{};
    // The state is read back, so a group or lock that did not take effect gives false. A keymap
    // without Num Lock also fails, even when fNumLock is false.
    const bool fOk = numLock != 0 && XkbGetState(pDisplay, XkbUseCoreKbd, &state) == Success &&
        state.locked_group == group && (state.locked_mods & mask) == locked;
    XCloseDisplay(pDisplay);
    return fOk;
}

// The connection stays open for the object's lifetime, because the server destroys a client's
// windows when its connection closes. If the display does not open, Shown reports false.
OtherWindow::OtherWindow(const VirtualDisplay& display, int x, int y, int cx, int cy, unsigned long rgb)
{
    Display* pDisplay = XOpenDisplay(display.Name().c_str());
    pDisplay_ = pDisplay;
    if (pDisplay == nullptr) {
        return;
    }
    XSetWindowAttributes attrs{};
    attrs.background_pixel = rgb;  // the virtual display's screen is true colour, 24 bits
    window_ = XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), x, y, static_cast<unsigned>(cx),
                            static_cast<unsigned>(cy), 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel,
                            &attrs);
    // Where the person put it: a manager keeps it there.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = cx;
    hints.height = cy;
    XSetWMNormalHints(pDisplay, window_, &hints);
    XStoreName(pDisplay, window_, "another program");
    XMapRaised(pDisplay, window_);
    XSync(pDisplay, False);
}

OtherWindow::~OtherWindow()
{
    auto* pDisplay = static_cast<Display*>(pDisplay_);
    if (pDisplay != nullptr) {
        if (window_ != 0) {
            XDestroyWindow(pDisplay, window_);
        }
        XCloseDisplay(pDisplay);
    }
}

// Tries at least once, even with ms = 0, then every 50 ms until the window holds the focus.
bool OtherWindow::Shown(int ms)
{
    auto* pDisplay = static_cast<Display*>(pDisplay_);
    if (pDisplay == nullptr || window_ == 0) {
        return false;
    }
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience(ms));
    do {
        XWindowAttributes attrs{};
        // Focusing a window that is not viewable is a BadMatch error, which Xlib's default handler
        // answers by ending the process.
        if (XGetWindowAttributes(pDisplay, window_, &attrs) != 0 && attrs.map_state == IsViewable) {
            XRaiseWindow(pDisplay, window_);
            XSetInputFocus(pDisplay, window_, RevertToParent, CurrentTime);
            XSync(pDisplay, False);
            Window focus = None;
            int revert = 0;
            // Asking for the focus does not prove it was kept, so the server is asked who has it,
            // and another round follows if it is a different window.
            XGetInputFocus(pDisplay, &focus, &revert);
            if (focus == window_) {
                return true;
            }
        }
        usleep(50 * 1000);
    } while (std::chrono::steady_clock::now() < tEnd);
    return false;
}

}  // namespace e2e
