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

// window: the X window id, e.g. a component peer's native handle. A window
// whose content is kept off screen (OffscreenContent) is grabbed whole, even
// where it reaches past the screen; any other must lie on the screen.
X11Grab grabX11Window (unsigned long window);

// Keeps a window's whole content, with the windows embedded in it, in
// storage of its own (the X server's Composite extension) for as long as this
// object lives, so grabX11Window sees all of it: an editor at 200 % is larger
// than a small virtual screen. Without the extension, nothing changes.
class OffscreenContent
{
public:
    explicit OffscreenContent (unsigned long window);
    ~OffscreenContent();

    bool isActive() const noexcept { return display != nullptr; }

    OffscreenContent (const OffscreenContent&) = delete;
    OffscreenContent& operator= (const OffscreenContent&) = delete;

private:
    // The redirection lasts as long as the connection that asked for it.
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace morrowglass
