// Kept apart from the framework's headers: Xlib's macros (None, Bool, Status)
// collide with framework names.
#include "X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace morrowglass
{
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

std::string turnWheel (bool up)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return "cannot open the X display (run under xvfb-run)";

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        return "the X server has no XTEST extension";
    }

    // X reports wheel notches as presses of buttons 4 (up) and 5 (down).
    const unsigned button = up ? 4u : 5u;
    XTestFakeButtonEvent (display, button, True, CurrentTime);
    XTestFakeButtonEvent (display, button, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    return {};
}
} // namespace morrowglass
