#pragma once

#include <string>

namespace morrowglass
{
// Moves the X pointer to (x, y) inside a window, as a user's mouse would: the
// window under it gets the enter and motion events (a hosted editor then
// shows what it shows on hovering). Returns an empty string, or what failed.
std::string movePointerInto (unsigned long window, int x, int y);

// One notch of the mouse wheel (away from the user when up) wherever the
// pointer is, delivered by the X server as a real wheel's would be.
std::string turnWheel (bool up);
} // namespace morrowglass
