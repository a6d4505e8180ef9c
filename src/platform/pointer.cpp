#include "platform/pointer.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {

std::optional<std::pair<int, int>> pointer_in_window(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  // SDL's global mouse state is no help on X11: it is refreshed only by raw input events, which a
  // pointer warped or driven through XTest never sends, and then names a place the pointer left
  // long ago.
  if (SDL_GetWindowWMInfo(window, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_X11) {
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(wm.info.x11.display, wm.info.x11.window, &root, &child, &root_x, &root_y, &x, &y, &mask) == False)
      return std::nullopt;
    return std::pair{x, y};
  }
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(window, &wx, &wy);
  return std::pair{gx - wx, gy - wy};
}

}  // namespace platform
