// SDL's entry points, opened when the window is first made (or beside the start, open_window_library_ahead):
// the program does not link SDL, so the loader maps neither it nor the fifty libraries it brings
// (X, Wayland, sound, input) before main, and a run that opens no window (--version, a helper's
// question) never maps them. See platform/lazy_library.h. When SDL is missing, the window's first
// call fails (SDL_Init's -1) and the text of the failure is SDL_GetError's.
#include <SDL.h>
#include <SDL_syswm.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "platform/lazy_library.h"
#include "platform/window_library.h"

namespace {
// One object serves every SDL_ENTRY below as well as open_window_library, so they all answer from
// the same library. constinit makes the build fail unless the object is constant-initialized,
// which means it is ready before any dynamic initializer runs, whatever the order of the source
// files. The file name carries the ABI number, so it has to stay in step with the SDL.h that
// supplies the entries' types. In the entries the first argument is the answer without the
// library: null from SDL_CreateWindow, -1 from SDL_Init, and left empty where the function returns
// void.
constinit platform::LazyLibrary g_sdl_library("libSDL2-2.0.so.0", "The window library (SDL 2)");
}  // namespace

namespace platform {

// Asking whether the library is available is also what opens it, so this is a real load and not a
// cheap query the first time. False means the entries below will give their fallbacks, and
// SDL_GetError then gives the reason. No SDL function is called here: SDL_Init is still the
// caller's to make, and a true answer says nothing about whether a display can be reached.
bool open_window_library() { return g_sdl_library.available(); }

// Starts the load on a thread of its own and returns without waiting, so the caller learns neither
// when it ends nor whether it worked. Nothing depends on this call having been made: it only moves
// the cost of loading earlier. A window call that comes before the thread has finished goes
// through the same g_sdl_library, so that object has to bear being asked from two threads at once.
void open_window_library_ahead() {
  // The flag is static so that it outlives the call and is shared by all callers. With it, two
  // calls, one after the other or at the same moment from two threads, start one loading thread
  // and not two.
  static std::once_flag started;
  // call_once marks the flag as done only when the function returns normally; an exception that
  // left it would reach the caller and let the next call try again. Because the catch sits inside
  // the lambda, a failed thread start counts as done: the first call tries, and a second call does
  // nothing.
  std::call_once(started, [] {
    // The std::thread constructor throws std::system_error when the system cannot start a thread,
    // for example at a limit on their number. Loading ahead is optional, so that error must not
    // end the program's start. Only this type is caught; anything else still passes through
    // call_once to the caller.
    try {
      // The temporary std::thread has to be detached before it is destroyed, since destroying a
      // joinable one calls std::terminate. Nobody can join it afterwards, so the lambda captures
      // nothing and touches only g_sdl_library, which has static storage; a reference to a local
      // here could outlive the function that owns it. The bool is dropped on purpose: a library
      // that cannot be opened is reported by the window's own first call. The catch around this
      // line covers starting the thread, not what runs on it, where an escaping exception would
      // end the process.
      std::thread([] { open_window_library(); }).detach();
      // NOLINTNEXTLINE(bugprone-empty-catch): with no thread to spare, the window's first call opens it
    } catch (const std::system_error&) {
    }
  });
}

}  // namespace platform

// clang-format off
#define SDL_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_sdl_library, fallback, ret, name, params, args)
// SDL_GetError answers with the loader's reason when the library is missing.
SDL_ENTRY(g_sdl_library.failure(), const char *, SDL_GetError, (), ())
SDL_ENTRY(-1, int, SDL_CaptureMouse, (SDL_bool enabled), (enabled))
SDL_ENTRY(, void, SDL_ClearError, (), ())
SDL_ENTRY(-1, int, SDL_ConvertPixels, (int width, int height, Uint32 src_format, const void * src, int src_pitch, Uint32 dst_format, void * dst, int dst_pitch), (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch))
SDL_ENTRY(nullptr, SDL_Surface *, SDL_CreateRGBSurfaceWithFormatFrom, (void *pixels, int width, int height, int depth, int pitch, Uint32 format), (pixels, width, height, depth, pitch, format))
SDL_ENTRY(nullptr, SDL_Renderer *, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags), (window, index, flags))
SDL_ENTRY(nullptr, SDL_Cursor *, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id))
SDL_ENTRY(nullptr, SDL_Texture *, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h), (renderer, format, access, w, h))
SDL_ENTRY(nullptr, SDL_Window *, SDL_CreateWindow, (const char *title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags))
SDL_ENTRY(, void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
SDL_ENTRY(, void, SDL_DestroyTexture, (SDL_Texture * texture), (texture))
SDL_ENTRY(, void, SDL_DestroyWindow, (SDL_Window * window), (window))
SDL_ENTRY(, void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor))
SDL_ENTRY(, void, SDL_FreeSurface, (SDL_Surface * surface), (surface))
SDL_ENTRY(, void, SDL_GL_GetDrawableSize, (SDL_Window * window, int *w, int *h), (window, w, h))
SDL_ENTRY(0, Sint16, SDL_GameControllerGetAxis, (SDL_GameController *gamecontroller, SDL_GameControllerAxis axis), (gamecontroller, axis))
SDL_ENTRY(0, Uint8, SDL_GameControllerGetButton, (SDL_GameController *gamecontroller, SDL_GameControllerButton button), (gamecontroller, button))
SDL_ENTRY(nullptr, SDL_GameController *, SDL_GameControllerOpen, (int joystick_index), (joystick_index))
SDL_ENTRY(nullptr, char *, SDL_GetClipboardText, (), ())
SDL_ENTRY(nullptr, const char *, SDL_GetCurrentVideoDriver, (), ())
SDL_ENTRY(-1, int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect * rect), (displayIndex, rect))
SDL_ENTRY(-1, int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect * rect), (displayIndex, rect))
SDL_ENTRY(0, Uint32, SDL_GetGlobalMouseState, (int *x, int *y), (x, y))
SDL_ENTRY(nullptr, SDL_Window *, SDL_GetKeyboardFocus, (), ())
SDL_ENTRY(, void, SDL_GetMemoryFunctions, (SDL_malloc_func *malloc_func, SDL_calloc_func *calloc_func, SDL_realloc_func *realloc_func, SDL_free_func *free_func), (malloc_func, calloc_func, realloc_func, free_func))
SDL_ENTRY(KMOD_NONE, SDL_Keymod, SDL_GetModState, (), ())
SDL_ENTRY(nullptr, SDL_Window *, SDL_GetMouseFocus, (), ())
SDL_ENTRY(0, Uint32, SDL_GetMouseState, (int *x, int *y), (x, y))
SDL_ENTRY(-1, int, SDL_GetNumAllocations, (), ())
SDL_ENTRY(0, Uint64, SDL_GetPerformanceCounter, (), ())
SDL_ENTRY(0, Uint64, SDL_GetPerformanceFrequency, (), ())
SDL_ENTRY(nullptr, SDL_Texture *, SDL_GetRenderTarget, (SDL_Renderer *renderer), (renderer))
SDL_ENTRY(-1, int, SDL_GetRendererInfo, (SDL_Renderer * renderer, SDL_RendererInfo * info), (renderer, info))
SDL_ENTRY(-1, int, SDL_GetWindowBordersSize, (SDL_Window * window, int *top, int *left, int *bottom, int *right), (window, top, left, bottom, right))
SDL_ENTRY(-1, int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))
SDL_ENTRY(0, Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
SDL_ENTRY(nullptr, SDL_Window *, SDL_GetWindowFromID, (Uint32 id), (id))
SDL_ENTRY(0, Uint32, SDL_GetWindowID, (SDL_Window * window), (window))
SDL_ENTRY(, void, SDL_GetWindowMinimumSize, (SDL_Window * window, int *w, int *h), (window, w, h))
SDL_ENTRY(, void, SDL_GetWindowPosition, (SDL_Window * window, int *x, int *y), (window, x, y))
SDL_ENTRY(, void, SDL_GetWindowSize, (SDL_Window * window, int *w, int *h), (window, w, h))
SDL_ENTRY(nullptr, const char *, SDL_GetWindowTitle, (SDL_Window * window), (window))
SDL_ENTRY(SDL_FALSE, SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo * info), (window, info))
SDL_ENTRY(, void, SDL_HideWindow, (SDL_Window * window), (window))
SDL_ENTRY(-1, int, SDL_Init, (Uint32 flags), (flags))
SDL_ENTRY(-1, int, SDL_InitSubSystem, (Uint32 flags), (flags))
SDL_ENTRY(-1, int, SDL_LockTexture, (SDL_Texture * texture, const SDL_Rect * rect, void **pixels, int *pitch), (texture, rect, pixels, pitch))
SDL_ENTRY(-1, int, SDL_PollEvent, (SDL_Event * event), (event))
SDL_ENTRY(, void, SDL_PumpEvents, (), ())
SDL_ENTRY(-1, int, SDL_PushEvent, (SDL_Event * event), (event))
SDL_ENTRY(-1, int, SDL_QueryTexture, (SDL_Texture * texture, Uint32 * format, int *access, int *w, int *h), (texture, format, access, w, h))
SDL_ENTRY(, void, SDL_Quit, (), ())
SDL_ENTRY(, void, SDL_RaiseWindow, (SDL_Window * window), (window))
SDL_ENTRY(0, Uint32, SDL_RegisterEvents, (int numevents), (numevents))
SDL_ENTRY(-1, int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer))
SDL_ENTRY(-1, int, SDL_RenderCopy, (SDL_Renderer * renderer, SDL_Texture * texture, const SDL_Rect * srcrect, const SDL_Rect * dstrect), (renderer, texture, srcrect, dstrect))
SDL_ENTRY(-1, int, SDL_RenderFillRect, (SDL_Renderer * renderer, const SDL_Rect * rect), (renderer, rect))
SDL_ENTRY(-1, int, SDL_RenderGeometryRaw, (SDL_Renderer *renderer, SDL_Texture *texture, const float *xy, int xy_stride, const SDL_Color *color, int color_stride, const float *uv, int uv_stride, int num_vertices, const void *indices, int num_indices, int size_indices), (renderer, texture, xy, xy_stride, color, color_stride, uv, uv_stride, num_vertices, indices, num_indices, size_indices))
SDL_ENTRY(, void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
SDL_ENTRY(-1, int, SDL_RenderReadPixels, (SDL_Renderer * renderer, const SDL_Rect * rect, Uint32 format, void *pixels, int pitch), (renderer, rect, format, pixels, pitch))
SDL_ENTRY(-1, int, SDL_RenderSetClipRect, (SDL_Renderer * renderer, const SDL_Rect * rect), (renderer, rect))
SDL_ENTRY(-1, int, SDL_RenderSetViewport, (SDL_Renderer * renderer, const SDL_Rect * rect), (renderer, rect))
SDL_ENTRY(, void, SDL_RestoreWindow, (SDL_Window * window), (window))
SDL_ENTRY(-1, int, SDL_SetClipboardText, (const char *text), (text))
SDL_ENTRY(, void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor))
SDL_ENTRY(SDL_FALSE, SDL_bool, SDL_SetHint, (const char *name, const char *value), (name, value))
SDL_ENTRY(-1, int, SDL_SetMemoryFunctions, (SDL_malloc_func malloc_func, SDL_calloc_func calloc_func, SDL_realloc_func realloc_func, SDL_free_func free_func), (malloc_func, calloc_func, realloc_func, free_func))
SDL_ENTRY(-1, int, SDL_SetRenderDrawBlendMode, (SDL_Renderer * renderer, SDL_BlendMode blendMode), (renderer, blendMode))
SDL_ENTRY(-1, int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a), (renderer, r, g, b, a))
SDL_ENTRY(-1, int, SDL_SetRenderTarget, (SDL_Renderer *renderer, SDL_Texture *texture), (renderer, texture))
SDL_ENTRY(-1, int, SDL_SetTextureAlphaMod, (SDL_Texture * texture, Uint8 alpha), (texture, alpha))
SDL_ENTRY(-1, int, SDL_SetTextureBlendMode, (SDL_Texture * texture, SDL_BlendMode blendMode), (texture, blendMode))
SDL_ENTRY(-1, int, SDL_SetTextureColorMod, (SDL_Texture * texture, Uint8 r, Uint8 g, Uint8 b), (texture, r, g, b))
SDL_ENTRY(-1, int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode), (texture, scaleMode))
SDL_ENTRY(, void, SDL_SetWindowBordered, (SDL_Window * window, SDL_bool bordered), (window, bordered))
SDL_ENTRY(-1, int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))
SDL_ENTRY(, void, SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface * icon), (window, icon))
SDL_ENTRY(, void, SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h), (window, min_w, min_h))
SDL_ENTRY(, void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
SDL_ENTRY(, void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
SDL_ENTRY(-1, int, SDL_ShowCursor, (int toggle), (toggle))
SDL_ENTRY(, void, SDL_ShowWindow, (SDL_Window * window), (window))
SDL_ENTRY(, void, SDL_UnlockTexture, (SDL_Texture * texture), (texture))
SDL_ENTRY(-1, int, SDL_WaitEvent, (SDL_Event * event), (event))
SDL_ENTRY(-1, int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
SDL_ENTRY(, void, SDL_WarpMouseInWindow, (SDL_Window * window, int x, int y), (window, x, y))
SDL_ENTRY(0, Uint32, SDL_WasInit, (Uint32 flags), (flags))
SDL_ENTRY(, void, SDL_free, (void *mem), (mem))
SDL_ENTRY(nullptr, char *, SDL_getenv, (const char *name), (name))
#undef SDL_ENTRY
// clang-format on
