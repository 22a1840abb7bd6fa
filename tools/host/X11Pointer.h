#pragma once

#include <string>
#include <vector>

namespace morrowglass
{
// Moves the X pointer to (x, y) inside a window, as a user's mouse would: the
// window under it gets the enter and motion events (a hosted editor then
// shows what it shows on hovering). Returns an empty string, or what failed.
std::string movePointerInto (unsigned long window, int x, int y);

// One notch of the mouse wheel (away from the user when up) wherever the
// pointer is, delivered by the X server as a real wheel's would be.
std::string turnWheel (bool up);

// A click of the left button wherever the pointer is.
std::string clickLeftButton();

// A chord on the keyboard, such as { "Control_L", "Shift_L", "z" }: the keys
// (X keysym names) go down in order and up in reverse, to whichever window
// has the keyboard focus.
std::string pressKeys (const std::vector<std::string>& keysyms);
} // namespace morrowglass
