#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morrowglass
{
// Pixels of an X window as the screen shows them, including the windows
// embedded in it (a hosted plug-in's editor draws into its own child window,
// which the framework's component snapshots cannot see).
struct X11Grab
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;   // row by row, opaque 0xAARRGGBB
    std::string error;

    explicit operator bool() const noexcept { return error.empty(); }
};

// A plain command-line program gets no X error handler from the framework
// (it installs one only for its own application class), and Xlib's default
// one ends the process on any error, such as a window-manager atom that a bare
// Xvfb screen lacks. This one logs nothing and carries on, as the framework's
// does in applications.
void ignoreX11Errors();

// window: the X window id, e.g. a component peer's native handle.
X11Grab grabX11Window (unsigned long window);
} // namespace morrowglass
