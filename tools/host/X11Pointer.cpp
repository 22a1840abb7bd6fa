// Kept apart from the framework's headers: Xlib's macros (None, Bool, Status)
// collide with framework names.
#include "X11Pointer.h"

#include <X11/Xlib.h>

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
} // namespace morrowglass
