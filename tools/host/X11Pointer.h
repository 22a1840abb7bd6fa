#pragma once

#include <string>

namespace morrowglass
{
// Moves the X pointer to (x, y) inside a window, as a user's mouse would: the
// window under it gets the enter and motion events (a hosted editor then
// shows what it shows on hovering). Returns an empty string, or what failed.
std::string movePointerInto (unsigned long window, int x, int y);
} // namespace morrowglass
