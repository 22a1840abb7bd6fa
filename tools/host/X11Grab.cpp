// Kept apart from the framework's headers: Xlib's macros (None, Bool, Status)
// collide with framework names.
#include "X11Grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace morrowglass
{
namespace
{
// Counts the trailing zero bits of mask, e.g. 0xFF00 gives 8; a zero mask gives 0.
int lowestBit (unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales a channel field to 0–255. With mask 0xFF00, shift is 8 and max is 255, so the value is
// unchanged. With a 5-bit mask 0x1F, max is 31 and a field of 16 gives 16*255/31 = 131, truncated
// by the integer division.
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    const auto shift = lowestBit (mask);
    const auto max = mask >> shift;
    return (std::uint32_t) (((pixel & mask) >> shift) * 255ul / max);
}

bool hasComposite (Display* display)
{
    int eventBase = 0, errorBase = 0;
    return XCompositeQueryExtension (display, &eventBase, &errorBase) != 0;
}
} // namespace

// Uses a connection of its own and keeps it in display, because the redirection ends when that
// connection closes. Any failure leaves display null, so isActive is false and the destructor does
// nothing.
OffscreenContent::OffscreenContent (unsigned long w) : window (w)
{
    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return;

    if (! hasComposite (d))
    {
        XCloseDisplay (d);
        return;
    }

    // Automatic: the server still shows the window on the screen as usual.
    XCompositeRedirectWindow (d, (Window) window, CompositeRedirectAutomatic);
    // The round trip makes the redirection take effect before the constructor returns, so a grab
    // made straight after sees it.
    XSync (d, False);
    display = d;
}

OffscreenContent::~OffscreenContent()
{
    if (auto* d = static_cast<Display*> (display))
    {
        XCompositeUnredirectWindow (d, (Window) window, CompositeRedirectAutomatic);
        XCloseDisplay (d);
    }
}

void ignoreX11Errors()
{
    // A handler that returns 0 lets Xlib carry on after the error. It is process-wide and replaces
    // whatever handler was set before.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

X11Grab grabX11Window (unsigned long window)
{
    X11Grab result;
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        result.error = "cannot open the X display (run under xvfb-run)";
        return result;
    }

    XSync (display, False);
    XWindowAttributes attributes {};

    // A missing window, or one that is unmapped or has an unmapped ancestor, is rejected before
    // any pixels are read.
    if (XGetWindowAttributes (display, (Window) window, &attributes) == 0 || attributes.map_state != IsViewable)
    {
        result.error = "the editor window is not on screen";
        XCloseDisplay (display);
        return result;
    }

    // channel() relies on the visual's colour masks, so only TrueColor visuals of depth 24 or more
    // are accepted.
    if (attributes.depth < 24 || attributes.visual == nullptr || attributes.visual->c_class != TrueColor)
    {
        result.error = "the X screen needs 24-bit colour (xvfb-run -s \"-screen 0 1024x768x24\")";
        XCloseDisplay (display);
        return result;
    }

    // A window kept off screen reads from its own storage, all of it; any
    // other only as far as the screen shows it.
    XImage* image = XGetImage (display, (Window) window, 0, 0, (unsigned) attributes.width,
                               (unsigned) attributes.height, AllPlanes, ZPixmap);

    if (image == nullptr)
    {
        result.error = "XGetImage failed";
        XCloseDisplay (display);
        return result;
    }

    result.width = attributes.width;
    result.height = attributes.height;
    // The size is computed in size_t so that width times height cannot overflow int.
    result.argb.resize ((size_t) result.width * (size_t) result.height);

    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
        {
            // XGetPixel deals with the image's own byte order and pixel layout; the alpha byte is
            // always set to opaque.
            const auto pixel = XGetPixel (image, x, y);
            result.argb[(size_t) y * (size_t) result.width + (size_t) x] =
                0xFF000000u | (channel (pixel, image->red_mask) << 16) | (channel (pixel, image->green_mask) << 8)
                | channel (pixel, image->blue_mask);
        }

    XDestroyImage (image);
    XCloseDisplay (display);
    return result;
}
} // namespace morrowglass
