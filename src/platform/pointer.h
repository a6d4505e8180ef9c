#pragma once

#include <chrono>
#include <optional>
#include <utility>

struct SDL_Window;

namespace platform {

// Where the pointer stands now relative to the window's top left corner, asked of the display
// server itself; nothing when it is on another screen. Kept apart from the window layer so that
// Xlib's macros (Status, Bool, None …) reach no other source.
std::optional<std::pair<int, int>> pointer_in_window(SDL_Window* window);

// On X11: whether a window manager runs on the window's display (one that announces itself, as
// every EWMH manager does). Without one, nobody answers a request for full screen, and the window
// keeps its size while SDL takes it to be as large as the screen. True elsewhere (Wayland: the
// compositor is the manager).
bool window_manager_running(SDL_Window* window);

// The frame a window manager draws around a window, in pixels on each side.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
// On X11: the frame the window manager announces for the window (_NET_FRAME_EXTENTS), waited for
// at most `wait` after the window was shown (a manager sets it when it takes the window on).
// Nothing without a window manager, when it announces none in time, and elsewhere.
std::optional<FrameExtents> announced_frame(SDL_Window* window, std::chrono::milliseconds wait);
// On X11: moves and resizes the window itself to that rectangle of the screen and waits (at most
// half a second) until the server reports it there, so that SDL's size follows. Nothing elsewhere.
void place_window(SDL_Window* window, int x, int y, int width, int height);
// Whether what a window shows can be drawn by a graphics device: on X11 (DISPLAY), the machine has a
// render device and the display server hands clients direct rendering (DRI3 or DRI2, or NVIDIA's
// GLX; a virtual server such as Xvfb does none, and OpenGL there is drawn by the processor). Asked
// over a connection of its own, opened and closed here: call it while another stays open (SDL's,
// after SDL_Init), so that the server does not reset when it closes. True elsewhere.
bool display_draws_on_gpu();

}  // namespace platform
