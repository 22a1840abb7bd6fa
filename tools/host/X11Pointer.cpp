// Kept apart from the framework's headers: Xlib's macros (None, Bool, Status)
// collide with framework names.
#include "X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace morrowglass
{
// Moves the pointer to (x, y) relative to the window's origin, from anywhere on screen, since the
// source window is None. The XSync makes the server carry out the warp before the connection
// closes.
std::string movePointerInto (unsigned long window, int x, int y)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return "cannot open the X display (run under xvfb-run)";

    XWarpPointer (display, None, (Window) window, 0, 0, 0, 0, x, y);
    XSync (display, False);
    XCloseDisplay (display);
    return {};
}

namespace
{
// Opens the display, checks for XTEST, runs `events` and flushes them.
template <typename Events>
std::string withXTest (Events&& events)
{
    // Returns the error string that events produces, or an empty one. The extension is checked
    // before any fake event is sent.
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return "cannot open the X display (run under xvfb-run)";

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        return "the X server has no XTEST extension";
    }

    auto error = events (display);
    // Waits until the server has handled the faked events, so they are not lost when the
    // connection closes.
    XSync (display, False);
    XCloseDisplay (display);
    return error;
}

std::string pressButton (unsigned button)
{
    return withXTest ([button] (Display* display)
    {
        // A press followed by a release, both at CurrentTime, makes one complete click.
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XTestFakeButtonEvent (display, button, False, CurrentTime);
        return std::string();
    });
}
} // namespace

std::string turnWheel (bool up)
{
    // X reports wheel notches as presses of buttons 4 (up) and 5 (down).
    return pressButton (up ? 4u : 5u);
}

std::string clickLeftButton()
{
    return pressButton (1u);
}

std::string pressKeys (const std::vector<std::string>& keysyms)
{
    return withXTest ([&keysyms] (Display* display)
    {
        std::vector<KeyCode> codes;
        for (const auto& name : keysyms)
        {
            // Every keysym is resolved before any key goes down, so an unknown name fails without
            // leaving keys held. An unknown name resolves to keycode 0.
            const auto code = XKeysymToKeycode (display, XStringToKeysym (name.c_str()));
            if (code == 0)
                return "the keyboard has no key " + name;
            codes.push_back (code);
        }

        for (auto code : codes)
            XTestFakeKeyEvent (display, code, True, CurrentTime);
        // Keys are released in reverse order, so modifiers pressed first are let go last.
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            XTestFakeKeyEvent (display, *it, False, CurrentTime);
        return std::string();
    });
}
} // namespace morrowglass
