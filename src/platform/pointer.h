#pragma once

#include <optional>
#include <utility>

struct SDL_Window;

namespace platform {

// Where the pointer stands now relative to the window's top left corner, asked of the display
// server itself; nothing when it is on another screen. Kept apart from the window layer so that
// Xlib's macros (Status, Bool, None …) reach no other source.
std::optional<std::pair<int, int>> pointer_in_window(SDL_Window* window);

}  // namespace platform
