#pragma once
// The window a test opened: the newest SDL window of this process (SDL numbers its windows upwards).
#include <SDL.h>

namespace sdl_window {

inline SDL_Window* newest() {
  for (Uint32 id = 1u << 16; id > 0; --id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

}  // namespace sdl_window
