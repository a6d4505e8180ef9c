#include "platform/pointer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <glob.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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

namespace {

bool x11_info(SDL_Window* window, SDL_SysWMinfo& wm) {
  SDL_VERSION(&wm.version);
  return SDL_GetWindowWMInfo(window, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_X11;
}

// The window that `owner`'s _NET_SUPPORTING_WM_CHECK names, or 0.
::Window wm_check_window(Display* display, ::Window owner, Atom check) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window named = 0;
  if (XGetWindowProperty(display, owner, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    named = *reinterpret_cast<::Window*>(data);
  if (data) XFree(data);
  return named;
}

}  // namespace

bool window_manager_running(SDL_Window* window) {
  SDL_SysWMinfo wm;
  if (!x11_info(window, wm)) return true;
  Display* display = wm.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;  // no client ever named the atom: no manager announced itself
  const ::Window root = DefaultRootWindow(display);
  // A manager that ended leaves the root's property behind; its own window names itself only
  // while it lives (a property read of a window that is gone names nothing).
  const ::Window child = wm_check_window(display, root, check);
  if (child == 0) return false;
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const bool alive = wm_check_window(display, child, check) == child;
  XSync(display, False);
  XSetErrorHandler(previous);
  return alive;
}

std::optional<FrameExtents> announced_frame(SDL_Window* window, std::chrono::milliseconds wait) {
  SDL_SysWMinfo wm;
  if (!x11_info(window, wm) || !window_manager_running(window)) return std::nullopt;
  Display* display = wm.info.x11.display;
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  for (auto until = std::chrono::steady_clock::now() + wait;;
       std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<FrameExtents> frame;
    if (XGetWindowProperty(display, wm.info.x11.window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4 && data) {
      // Format 32 comes as longs: left, right, top, bottom.
      const long* side = reinterpret_cast<const long*>(data);
      frame = FrameExtents{static_cast<int>(side[0]), static_cast<int>(side[1]), static_cast<int>(side[2]),
                           static_cast<int>(side[3])};
    }
    if (data) XFree(data);
    if (frame) {
      SDL_PumpEvents();  // SDL reads the same property's change, which its window moves count with
      return frame;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
  }
}

void place_window(SDL_Window* window, int x, int y, int width, int height) {
  SDL_SysWMinfo wm;
  if (!x11_info(window, wm)) return;
  Display* display = wm.info.x11.display;
  const ::Window xw = wm.info.x11.window;
  XMoveResizeWindow(display, xw, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display, False);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    SDL_PumpEvents();  // SDL reads the server's ConfigureNotify and takes the new size
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    XWindowAttributes a;
    if (XGetWindowAttributes(display, xw, &a) && a.width == width && a.height == height && w == width && h == height)
      return;
  }
}

bool display_draws_on_gpu() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return true;
  glob_t found{};
  const bool device = ::glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  ::globfree(&found);
  if (!device) return false;
  Display* display = XOpenDisplay(name);
  if (!display) return true;  // SDL will say what is wrong
  int opcode = 0, event = 0, error = 0;
  bool direct = false;
  // DRI3 and DRI2 are how Mesa's drivers reach the server; NVIDIA's own driver has its GLX extension.
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"})
    direct = direct || XQueryExtension(display, extension, &opcode, &event, &error) == True;
  XCloseDisplay(display);
  return direct;
}

}  // namespace platform
