#include "platform/window.h"

#include "base/start_trace.h"
#include "platform/large_blocks.h"
#include "platform/pointer.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace platform {

namespace {
std::atomic<bool> g_loop_running{false};
// SIGTERM or SIGINT arrived while a window is open: the next frame's input says so.
std::atomic<bool> g_quit_signalled{false};
// Set by a signal, until the next window opens: the program is ending because it was told to.
std::atomic<bool> g_ended_by_signal{false};
int g_signal_pipe[2] = {-1, -1};  // the handler's byte to the thread that wakes the loop
struct sigaction g_previous_term {};
struct sigaction g_previous_int {};
std::atomic<std::uint32_t> g_wake_event{0};
std::atomic<int> g_headless_textures{0};  // > 0 while a headless GUI exists
std::atomic<std::uintptr_t> g_fake_texture_ids{1u << 20};

// The open window's renderer, which every texture belongs to (GUI thread only). Its generation
// tells a texture whether the renderer it was made on is still there: closing a renderer frees its
// textures with it.
SDL_Renderer* g_renderer = nullptr;
std::uint32_t g_renderer_generation = 0;
// Textures dropped or replaced during a frame: that frame's draw list may still draw them, so they
// are freed once it is shown.
std::vector<SDL_Texture*> g_retired_textures;

void free_retired_textures() {
  for (SDL_Texture* t : g_retired_textures) SDL_DestroyTexture(t);
  g_retired_textures.clear();
}
}  // namespace

namespace {
// The window's wake (set_gui_waker): an SDL user event, which ends the loop's wait for events.
void push_wake_event() {
  if (!g_loop_running.load()) return;
  SDL_Event e{};
  e.type = g_wake_event.load();
  SDL_PushEvent(&e);
}
}  // namespace

bool ended_by_signal() { return g_ended_by_signal.load(); }

void set_headless_textures(bool on) { g_headless_textures += on ? 1 : -1; }

namespace {

// Runs on whichever thread the signal hits: only a flag and a byte to the pipe (both safe there).
extern "C" void on_quit_signal(int) {
  const int saved = errno;
  g_quit_signalled.store(true);
  g_ended_by_signal.store(true);
  const char one = 1;
  (void)!::write(g_signal_pipe[1], &one, 1);
  errno = saved;
}

// While a window is open, SIGTERM and SIGINT (a service stop, a shutdown, Ctrl+C) end it: the
// handler marks the request and a thread of ours wakes the loop from its wait for events, which a
// signal alone does not end (SDL's wait starts again when it is interrupted, and the signal may hit
// another thread). No frame can refuse it, unlike the window manager's close.
void catch_quit_signals() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
    (void)::fcntl(g_signal_pipe[1], F_SETFL, O_NONBLOCK);  // a full pipe already holds a wake
    std::thread([] {
      for (char byte = 0;;) {
        const ssize_t n = ::read(g_signal_pipe[0], &byte, 1);
        if (n > 0) wake_gui();
        if (n == 0 || (n < 0 && errno != EINTR)) return;
      }
    }).detach();
  });
  if (g_signal_pipe[1] < 0) return;
  g_quit_signalled = false;
  g_ended_by_signal = false;
  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &g_previous_term);
  ::sigaction(SIGINT, &sa, &g_previous_int);
}

// The window is gone: a signal does again what it did before (the default: it ends the program).
void release_quit_signals() {
  if (g_signal_pipe[1] < 0) return;
  ::sigaction(SIGTERM, &g_previous_term, nullptr);
  ::sigaction(SIGINT, &g_previous_int, nullptr);
}

}  // namespace

namespace {

// Textures hold their pixels in the order the window's own pixels have (BGRA in memory on X11):
// SDL's software renderer then blends them into the window without converting each pixel it draws.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_ARGB8888;

bool fill_texture(SDL_Texture* t, std::span<const std::uint8_t> rgba, int width, int height) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
  const int converted =
      SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4, kTextureFormat, pixels, pitch);
  SDL_UnlockTexture(t);
  return converted == 0;
}

SDL_Texture* make_texture(SDL_Renderer* renderer, std::span<const std::uint8_t> rgba, int width, int height,
                          SDL_ScaleMode scale) {
  SDL_Texture* t = SDL_CreateTexture(renderer, kTextureFormat, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, scale);
  if (!fill_texture(t, rgba, width, height)) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  return t;
}

// Pictures are drawn larger or smaller than they are: smoothly.
SDL_Texture* make_texture(std::span<const std::uint8_t> rgba, int width, int height) {
  return make_texture(g_renderer, rgba, width, height, SDL_ScaleModeLinear);
}

bool valid_size(std::span<const std::uint8_t> rgba, int width, int height) {
  return width > 0 && height > 0 &&
         rgba.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace

// ---- drawing the toolkit's frame ----

namespace {

// The renderer's pixel rectangle of ImGui's [a, b], its edges rounded to whole pixels.
SDL_Rect pixel_rect(float ax, float ay, float bx, float by) {
  const int x = static_cast<int>(std::lround(ax)), y = static_cast<int>(std::lround(ay));
  return {x, y, static_cast<int>(std::lround(bx)) - x, static_cast<int>(std::lround(by)) - y};
}

// Whether the six indices at `ix` are one axis-aligned rectangle of one colour, as ImGui lays out a
// glyph, a picture or a filled rectangle (top left, top right, bottom right; top left, bottom
// right, bottom left), with its texture the same way round.
bool is_plain_rect(const ImDrawVert* v, const ImDrawIdx* ix) {
  if (ix[3] != ix[0] || ix[4] != ix[2]) return false;
  const ImDrawVert &tl = v[ix[0]], &tr = v[ix[1]], &br = v[ix[2]], &bl = v[ix[5]];
  if (tl.col != tr.col || tl.col != br.col || tl.col != bl.col) return false;
  if (tl.pos.y != tr.pos.y || tr.pos.x != br.pos.x || br.pos.y != bl.pos.y || bl.pos.x != tl.pos.x) return false;
  if (tl.uv.y != tr.uv.y || tr.uv.x != br.uv.x || br.uv.y != bl.uv.y || bl.uv.x != tl.uv.x) return false;
  return tl.pos.x < br.pos.x && tl.pos.y < br.pos.y && tl.uv.x <= br.uv.x && tl.uv.y <= br.uv.y;
}

// Draws ImGui's draw lists. For the software renderer, a plain rectangle is copied (or filled) as
// a rectangle with its corners on whole pixels in the window and in the texture, so that a glyph or
// a picture drawn at its own size is copied pixel for pixel and one drawn larger or smaller is
// scaled smoothly as a whole; everything else is drawn as triangles.
void render_draw_data(SDL_Renderer* renderer, const ImDrawData* data, bool rects) {
  const ImVec2 scale = data->FramebufferScale, origin = data->DisplayPos;
  const float fb_w = data->DisplaySize.x * scale.x, fb_h = data->DisplaySize.y * scale.y;
  if (fb_w <= 0 || fb_h <= 0) return;
  SDL_RenderSetViewport(renderer, nullptr);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        // ImGui's reset marker is a callback made from a small integer.
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState)  // NOLINT(performance-no-int-to-ptr)
          cmd.UserCallback(list, &cmd);
        continue;
      }
      const float cx0 = std::max(0.0f, (cmd.ClipRect.x - origin.x) * scale.x);
      const float cy0 = std::max(0.0f, (cmd.ClipRect.y - origin.y) * scale.y);
      const float cx1 = std::min(fb_w, (cmd.ClipRect.z - origin.x) * scale.x);
      const float cy1 = std::min(fb_h, (cmd.ClipRect.w - origin.y) * scale.y);
      if (cx1 <= cx0 || cy1 <= cy0) continue;
      const SDL_Rect clip{static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1 - cx0),
                          static_cast<int>(cy1 - cy0)};
      SDL_RenderSetClipRect(renderer, &clip);

      auto* texture = static_cast<SDL_Texture*>(cmd.GetTexID());
      const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset;
      const ImDrawIdx* ix = list->IdxBuffer.Data + cmd.IdxOffset;
      const int vertices = list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset);
      auto triangles = [&](unsigned from, unsigned to) {
        if (to <= from) return;
        const char* base = reinterpret_cast<const char*>(v);
        SDL_RenderGeometryRaw(renderer, texture, reinterpret_cast<const float*>(base + offsetof(ImDrawVert, pos)),
                              sizeof(ImDrawVert), reinterpret_cast<const SDL_Color*>(base + offsetof(ImDrawVert, col)),
                              sizeof(ImDrawVert), reinterpret_cast<const float*>(base + offsetof(ImDrawVert, uv)),
                              sizeof(ImDrawVert), vertices, ix + from, static_cast<int>(to - from), sizeof(ImDrawIdx));
      };
      int tw = 0, th = 0;
      if (!rects || !texture || SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0) {
        triangles(0, cmd.ElemCount);
        continue;
      }
      unsigned pending = 0;  // triangles from here on are not drawn yet
      for (unsigned i = 0; i + 6 <= cmd.ElemCount;) {
        if (!is_plain_rect(v, ix + i)) {
          i += 3;
          continue;
        }
        triangles(pending, i);
        const ImDrawVert &tl = v[ix[i]], &br = v[ix[i + 2]];
        const SDL_Rect dst = pixel_rect((tl.pos.x - origin.x) * scale.x, (tl.pos.y - origin.y) * scale.y,
                                        (br.pos.x - origin.x) * scale.x, (br.pos.y - origin.y) * scale.y);
        const SDL_Rect src = pixel_rect(tl.uv.x * tw, tl.uv.y * th, br.uv.x * tw, br.uv.y * th);
        const auto r = static_cast<Uint8>(tl.col >> IM_COL32_R_SHIFT),
                   g = static_cast<Uint8>(tl.col >> IM_COL32_G_SHIFT),
                   b = static_cast<Uint8>(tl.col >> IM_COL32_B_SHIFT),
                   a = static_cast<Uint8>(tl.col >> IM_COL32_A_SHIFT);
        if (dst.w > 0 && dst.h > 0) {
          if (src.w <= 0 || src.h <= 0) {  // one texel stretched: the atlas's white pixel, a filled rectangle
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer, r, g, b, a);
            SDL_RenderFillRect(renderer, &dst);
          } else {
            SDL_SetTextureColorMod(texture, r, g, b);
            SDL_SetTextureAlphaMod(texture, a);
            SDL_RenderCopy(renderer, texture, &src, &dst);
          }
        }
        i += 6;
        pending = i;
      }
      triangles(pending, cmd.ElemCount);
      SDL_SetTextureColorMod(texture, 255, 255, 255);
      SDL_SetTextureAlphaMod(texture, 255);
    }
  }
  SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  ImGuiContext* imgui = nullptr;
  bool fullscreen = false;
  // Events taken from SDL but not yet handed to ImGui: the next frames get them, in order.
  std::deque<SDL_Event> queue;
  // The pointer as the events handed so far leave it; ImGui sees this, not SDL's current state,
  // so that a press and a release waiting together are seen in frames of their own.
  ImVec2 mouse{-FLT_MAX, -FLT_MAX};
  std::array<bool, 3> buttons{};
  // Where the window stood before it went full screen without a window manager, to go back to.
  std::optional<SDL_Rect> windowed;
  bool painted = false;                 // a frame was shown
  SDL_Texture* font_texture = nullptr;  // the toolkit's font atlas
  bool software = false;                // SDL's software renderer draws the frames
};

namespace {

// ImGui's index of an SDL mouse button (left, right, middle), or -1 for the others.
int button_index(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

bool is_button_event(const SDL_Event& e) {
  return (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && button_index(e.button.button) >= 0;
}

bool is_key_event(const SDL_Event& e) { return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP; }

// The pointer in window coordinates as the X server has it now; off the window (and no button
// held) it is nowhere, as ImGui expects.
ImVec2 live_pointer(SDL_Window* window, bool held) {
  auto at = pointer_in_window(window);
  if (!at) return ImVec2(-FLT_MAX, -FLT_MAX);  // the pointer is on another screen
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const auto [x, y] = *at;
  if (!held && (x < 0 || y < 0 || x >= w || y >= h)) return ImVec2(-FLT_MAX, -FLT_MAX);
  return ImVec2(static_cast<float>(x), static_cast<float>(y));
}

// Full screen on or off. SDL asks the window manager; with none to answer (a kiosk's bare X
// server) the window is put over the whole screen, or back, by hand, so that its real size and the
// size the frames lay out for stay the same.
// `windowed` keeps the place to go back to.
void set_fullscreen(SDL_Window* w, std::optional<SDL_Rect>& windowed, bool on) {
  const bool by_hand = !window_manager_running(w);
  if (on && by_hand && !windowed && !(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) {
    SDL_Rect r{};
    SDL_GetWindowPosition(w, &r.x, &r.y);
    SDL_GetWindowSize(w, &r.w, &r.h);
    windowed = r;
  }
  SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!by_hand) return;
  if (on) {
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &screen) == 0)
      place_window(w, screen.x, screen.y, screen.w, screen.h);
  } else if (windowed) {
    const SDL_Rect r = *std::exchange(windowed, std::nullopt);
    place_window(w, r.x, r.y, r.w, r.h);
  }
}

}  // namespace

namespace {

// SDL's allocations go through large_blocks, so that a texture's or surface's pixels lie on huge
// pages (the 6 MB font atlas cleared in under a millisecond rather than 15 to 20). Set once, before
// SDL has handed out anything, so that every block SDL frees came from these functions.
void give_sdl_large_blocks() {
  SDL_malloc_func malloc_fn = nullptr;
  SDL_calloc_func calloc_fn = nullptr;
  SDL_realloc_func realloc_fn = nullptr;
  SDL_free_func free_fn = nullptr;
  SDL_GetMemoryFunctions(&malloc_fn, &calloc_fn, &realloc_fn, &free_fn);
  if (free_fn == &large_blocks::release || SDL_GetNumAllocations() != 0) return;
  SDL_SetMemoryFunctions(&large_blocks::allocate, &large_blocks::zeroed, &large_blocks::resize, &large_blocks::release);
}

}  // namespace

namespace {
std::string env_or_empty(const char* name) {
  const char* v = SDL_getenv(name);
  return v ? std::string(v) : std::string();
}

// The display variables as the message names them.
std::string display_variables() {
  const std::string x = env_or_empty("DISPLAY"), wayland = env_or_empty("WAYLAND_DISPLAY");
  return "DISPLAY" + (x.empty() ? std::string(" is not set") : "=" + x) + ", WAYLAND_DISPLAY" +
         (wayland.empty() ? std::string(" is not set") : "=" + wayland);
}
}  // namespace

std::optional<std::string> display_missing() {
  if (!env_or_empty("SDL_VIDEODRIVER").empty()) return std::nullopt;
  if (!env_or_empty("DISPLAY").empty() || !env_or_empty("WAYLAND_DISPLAY").empty()) return std::nullopt;
  return "No display: neither DISPLAY nor WAYLAND_DISPLAY is set; the booth opens its window on a graphical session";
}

namespace {
// A window manager's frame (its title bar above all) comes on top of the inner size: a window whose
// frame would leave the work area the manager announces is made smaller by the frame and placed
// inside it, with its title bar and the top of its contents on the screen. The frame is the one
// the manager announces for the window once it has taken it on; a window with no manager to frame
// it keeps the size and place it was made with.
void fit_frame_on_screen(SDL_Window* w, const SDL_Rect& usable) {
  const std::optional<FrameExtents> frame = announced_frame(w, std::chrono::milliseconds(500));
  if (!frame) return;
  const int left = frame->left, right = frame->right, top = frame->top, bottom = frame->bottom;
  int width = 0, height = 0, x = 0, y = 0;
  SDL_GetWindowSize(w, &width, &height);
  SDL_GetWindowPosition(w, &x, &y);
  const int fit_w = std::min(width, usable.w - left - right), fit_h = std::min(height, usable.h - top - bottom);
  const int fit_x = std::clamp(x, usable.x + left, std::max(usable.x + left, usable.x + usable.w - right - fit_w));
  const int fit_y = std::clamp(y, usable.y + top, std::max(usable.y + top, usable.y + usable.h - bottom - fit_h));
  if (fit_w > 0 && fit_h > 0 && (fit_w != width || fit_h != height)) {
    int min_w = 0, min_h = 0;
    SDL_GetWindowMinimumSize(w, &min_w, &min_h);
    SDL_SetWindowMinimumSize(w, std::min(min_w, fit_w), std::min(min_h, fit_h));
    SDL_SetWindowSize(w, fit_w, fit_h);
  }
  if (fit_x != x || fit_y != y) SDL_SetWindowPosition(w, fit_x, fit_y);
}
}  // namespace

core::Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
  if (auto missing = display_missing()) return core::fail_other(*missing);
  give_sdl_large_blocks();
  // The window manager's close comes as the window's own close event, and SIGTERM and SIGINT are
  // ours (catch_quit_signals): SDL sends no quit event for either.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  start_trace::mark("window-open");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return core::fail_other("No display: " + std::string(SDL_GetError()) + " (" + display_variables() + ")");
  // SDL falls back to drawing into memory when no display answers: a booth nobody can see.
  if (const char* driver = SDL_GetCurrentVideoDriver();
      driver && env_or_empty("SDL_VIDEODRIVER").empty() &&
      (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")) {
    SDL_Quit();
    return core::fail_other("No display: could not open the display (" + display_variables() + ")");
  }
  start_trace::mark("sdl-init");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Where no graphics device would draw the frames, OpenGL would be drawn by the processor all the
  // same: then SDL's own software renderer draws them, which opens in a few milliseconds where
  // loading a software OpenGL driver takes a few hundred. SDL_RENDER_DRIVER in the environment
  // chooses for itself. A window for OpenGL is made for OpenGL from the start (SDL would otherwise
  // make it again, under another X id, when its renderer comes).
  const char* chosen = SDL_getenv("SDL_RENDER_DRIVER");
  const bool software = chosen && *chosen ? std::string_view(chosen) == "software" : !display_draws_on_gpu();
  if (software) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  auto flags = static_cast<SDL_WindowFlags>(SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                            (software ? 0 : SDL_WINDOW_OPENGL));
  // A window larger than the screen is made to fit it (a 1366 x 768 booth screen): within the area
  // a window manager leaves to windows, or the whole screen without one.
  SDL_Rect usable{};
  const bool know_screen = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  const int width = know_screen ? std::min(options.width, usable.w) : options.width;
  const int height = know_screen ? std::min(options.height, usable.h) : options.height;
  SDL_Window* sdl =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!sdl) {
    std::string err = SDL_GetError();
    SDL_Quit();
    return core::fail_other(err);
  }
  start_trace::mark("window-created");
  SDL_SetWindowMinimumSize(sdl, std::min(options.min_width, width), std::min(options.min_height, height));
  if (know_screen) fit_frame_on_screen(sdl, usable);
  if (options.icon && options.icon->width > 0 && options.icon->height > 0) {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(options.icon->pixels.data()), options.icon->width,
                                           options.icon->height, 32, options.icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
      SDL_SetWindowIcon(sdl, icon);
      SDL_FreeSurface(icon);
    }
  }
  // Frames are shown at the display's rate (in software, timed by the clock).
  SDL_Renderer* renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) {
    std::string err = SDL_GetError();
    SDL_DestroyWindow(sdl);
    SDL_Quit();
    return core::fail_other(err);
  }
  start_trace::mark("renderer");

  std::unique_ptr<Window> w(new Window());
  w->impl_ = std::make_unique<Impl>();
  w->impl_->window = sdl;
  w->impl_->renderer = renderer;
  SDL_RendererInfo info{};
  w->impl_->software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  g_renderer = renderer;
  ++g_renderer_generation;
  if (options.before_toolkit) options.before_toolkit();
  start_trace::mark("before-toolkit");
  IMGUI_CHECKVERSION();
  w->impl_->imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // window geometry and widget state are not kept between runs
  io.LogFilename = nullptr;
  ImGui_ImplSDL2_InitForSDLRenderer(sdl);
  io.BackendRendererName = "boothdesk-sdl-renderer";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // draw commands may start past vertex 65535
  start_trace::mark("toolkit");
  g_wake_event = SDL_RegisterEvents(1);
  g_loop_running = true;
  set_gui_waker(push_wake_event);
  catch_quit_signals();
  return w;
}

Window::~Window() {
  if (!impl_) return;
  g_loop_running = false;
  release_quit_signals();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(impl_->imgui);
  if (impl_->font_texture) SDL_DestroyTexture(impl_->font_texture);
  free_retired_textures();
  if (g_renderer == impl_->renderer) g_renderer = nullptr;
  SDL_DestroyRenderer(impl_->renderer);  // with the textures still made on it
  SDL_DestroyWindow(impl_->window);
  SDL_Quit();
}

FrameInput Window::wait_events(std::optional<std::chrono::milliseconds> timeout) {
  Impl& im = *impl_;
  // Sleep only when nothing is left over from an earlier gap; a frame woken from that sleep by
  // input shows the pointer where it is before any press is judged.
  bool woken_by_input = false;
  if (im.queue.empty()) {
    SDL_Event e;
    bool got = false;
    if (!timeout) {
      got = SDL_WaitEvent(&e) == 1;
    } else if (timeout->count() > 0) {
      got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(timeout->count(), 1 << 30))) == 1;
    }
    if (got) {
      im.queue.push_back(e);
      woken_by_input = e.type != g_wake_event.load();
    }
  }
  for (SDL_Event e; SDL_PollEvent(&e) == 1;) im.queue.push_back(e);

  // Hand the waiting events to ImGui up to the first one this frame cannot take: ImGui 1.86 keeps
  // only the state at the frame, so a button or key that changes twice in one frame would be lost.
  // A button change is taken only in a frame whose previous frame had the pointer at the same spot
  // (so hover is known), never in the first frame after a sleep, and at most one per frame.
  FrameInput input;
  const bool pointer_events_waiting = std::any_of(im.queue.begin(), im.queue.end(), [](const SDL_Event& e) {
    return e.type == SDL_MOUSEMOTION || is_button_event(e);
  });
  // With no pointer event waiting, the pointer is where X says it is now (the window may have moved
  // or gone full screen under a resting pointer, which sends no motion).
  if (!pointer_events_waiting) im.mouse = live_pointer(im.window, im.buttons[0] || im.buttons[1] || im.buttons[2]);
  const ImVec2 drawn_at = im.mouse;
  std::vector<SDL_Scancode> keys_changed;
  while (!im.queue.empty()) {
    const SDL_Event e = im.queue.front();
    if (is_button_event(e)) {
      // A button's own coordinates are SDL's last motion, stale after a move of the window: the
      // pointer stands where the events before it left it.
      if (woken_by_input || im.mouse.x != drawn_at.x || im.mouse.y != drawn_at.y) break;
      im.queue.pop_front();
      im.buttons[static_cast<std::size_t>(button_index(e.button.button))] = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.type == SDL_MOUSEBUTTONDOWN) input.guest_activity = true;
      input.buttons_or_keys = true;
      break;  // later events see the new button state in a frame of their own
    }
    if (is_key_event(e)) {
      const SDL_Scancode code = e.key.keysym.scancode;
      if (std::find(keys_changed.begin(), keys_changed.end(), code) != keys_changed.end()) break;
      keys_changed.push_back(code);
      input.buttons_or_keys = true;
    }
    im.queue.pop_front();
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
      case SDL_QUIT:
        input.quit_requested = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == SDL_GetWindowID(im.window))
          input.close_requested = true;
        if (e.window.event == SDL_WINDOWEVENT_LEAVE && !im.buttons[0] && !im.buttons[1] && !im.buttons[2])
          im.mouse = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
      case SDL_MOUSEMOTION:
        input.pointer_moved = true;
        im.mouse = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        break;
      case SDL_KEYDOWN:
        input.guest_activity = true;
        if (e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat) input.escape_pressed = true;
        if (e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT) && !e.key.repeat) input.alt_f4_pressed = true;
        break;
      case SDL_MOUSEWHEEL:
        input.guest_activity = input.buttons_or_keys = true;
        break;
      case SDL_FINGERDOWN:
        input.guest_activity = true;
        break;
      default:
        break;
    }
  }
  input.focused = (SDL_GetWindowFlags(im.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  if (g_quit_signalled.exchange(false)) input.quit_requested = true;
  return input;
}

bool Window::has_pending_input() const { return !impl_->queue.empty(); }

void Window::begin_frame() {
  // The font atlas goes to the renderer once, in the texture format the frames blend fastest.
  if (!impl_->font_texture) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    // Smoothed like the pictures: text drawn at a size the atlas does not hold is scaled from the
    // nearest one (drawn at the atlas's own size, a glyph is copied as it is).
    impl_->font_texture =
        make_texture(impl_->renderer, std::span<const std::uint8_t>(pixels, static_cast<std::size_t>(w) * h * 4), w, h,
                     SDL_ScaleModeLinear);
    atlas->SetTexID(impl_->font_texture);
  }
  ImGui_ImplSDL2_NewFrame();
  // The backend read SDL's state as it is now; the frame shows the input handed to it instead.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = impl_->mouse;
  for (std::size_t i = 0; i < impl_->buttons.size(); ++i) io.MouseDown[i] = impl_->buttons[i];
  ImGui::NewFrame();
  if (!impl_->painted) start_trace::mark("frame-begun");
}

void Window::end_frame() {
  if (!impl_->painted) start_trace::mark("frame-built");
  ImGui::Render();
  SDL_Renderer* r = impl_->renderer;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 27, 27, 27, 255);
  SDL_RenderClear(r);
  render_draw_data(r, ImGui::GetDrawData(), impl_->software);
  if (!impl_->painted) start_trace::mark("frame-drawn");
  SDL_RenderPresent(r);
  free_retired_textures();
  if (!std::exchange(impl_->painted, true)) start_trace::mark("frame-swapped");
}

void Window::apply(const ViewportCommand& c) {
  SDL_Window* w = impl_->window;
  switch (c.kind) {
    case ViewportCommand::Kind::Close:
      should_close_ = true;
      break;
    case ViewportCommand::Kind::CancelClose:
      break;  // handled by finish_frame
    case ViewportCommand::Kind::Fullscreen:
      set_fullscreen(w, impl_->windowed, c.on);
      impl_->fullscreen = c.on;
      break;
    case ViewportCommand::Kind::Decorations:
      SDL_SetWindowBordered(w, c.on ? SDL_TRUE : SDL_FALSE);
      break;
    case ViewportCommand::Kind::CursorVisible:
      SDL_ShowCursor(c.on ? SDL_ENABLE : SDL_DISABLE);
      break;
    case ViewportCommand::Kind::Visible:
      if (c.on) {
        SDL_ShowWindow(w);
        SDL_RestoreWindow(w);
      } else {
        SDL_HideWindow(w);
      }
      break;
    case ViewportCommand::Kind::Focus:
      SDL_RaiseWindow(w);
      break;
  }
}

void Window::finish_frame(const FrameInput& input, bool close_cancelled) {
  if (input.quit_requested || (input.close_requested && !close_cancelled)) should_close_ = true;
}

std::pair<int, int> Window::size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  return {w, h};
}

std::string Window::title() const { return SDL_GetWindowTitle(impl_->window); }

bool Window::fullscreen() const { return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) != 0; }

bool Window::cursor_visible() const { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

std::string Window::renderer() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(impl_->renderer, &info) != 0 || !info.name) return {};
  return info.name;
}

// ---- textures ----

core::Result<Texture> Texture::from_rgba(std::span<const std::uint8_t> rgba, int width, int height) {
  if (!valid_size(rgba, width, height)) return core::fail_other("Invalid texture size");
  Texture t;
  t.width_ = width;
  t.height_ = height;
  if (g_headless_textures.load() > 0) {
    t.handle_ = g_fake_texture_ids++;
    t.fake_ = true;
    t.fake_pixels_.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(width) * height * 4);
    return t;
  }
  if (!g_renderer) return core::fail_other("Could not create texture: no window is open");
  SDL_Texture* made = make_texture(rgba, width, height);
  if (!made) return core::fail_other(std::string("Could not create texture: ") + SDL_GetError());
  t.handle_ = reinterpret_cast<std::uintptr_t>(made);
  t.generation_ = g_renderer_generation;
  return t;
}

bool Texture::alive() const { return !fake_ && handle_ != 0 && g_renderer && generation_ == g_renderer_generation; }

core::Status Texture::update(std::span<const std::uint8_t> rgba, int width, int height) {
  if (handle_ == 0) return core::fail_other("No texture");
  if (!valid_size(rgba, width, height)) return core::fail_other("Invalid texture size");
  if (fake_) {
    fake_pixels_.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(width) * height * 4);
  } else {
    if (!alive()) return core::fail_other("No texture");
    auto* t = reinterpret_cast<SDL_Texture*>(handle_);  // NOLINT(performance-no-int-to-ptr): made from this pointer
    if (width == width_ && height == height_) {
      if (!fill_texture(t, rgba, width, height))
        return core::fail_other(std::string("Could not update texture: ") + SDL_GetError());
    } else {
      // A new size is a new texture; the old one may still be drawn this frame.
      SDL_Texture* made = make_texture(rgba, width, height);
      if (!made) return core::fail_other(std::string("Could not create texture: ") + SDL_GetError());
      g_retired_textures.push_back(t);
      handle_ = reinterpret_cast<std::uintptr_t>(made);
    }
  }
  width_ = width;
  height_ = height;
  return {};
}

core::Result<std::vector<std::uint8_t>> Texture::read_rgba() const {
  if (handle_ == 0) return core::fail_other("No texture");
  if (fake_) return fake_pixels_;
  if (!alive()) return core::fail_other("No texture");
  // Drawn one to one, unblended, into a target of its own and read back from there.
  auto* t = reinterpret_cast<SDL_Texture*>(handle_);  // NOLINT(performance-no-int-to-ptr): made from this pointer
  SDL_Texture* target = SDL_CreateTexture(g_renderer, kTextureFormat, SDL_TEXTUREACCESS_TARGET, width_, height_);
  if (!target) return core::fail_other(std::string("Could not read texture: ") + SDL_GetError());
  SDL_Texture* previous = SDL_GetRenderTarget(g_renderer);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_ * 4);
  bool read = SDL_SetRenderTarget(g_renderer, target) == 0;
  if (read) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    read = SDL_RenderCopy(g_renderer, t, nullptr, nullptr) == 0 &&
           SDL_RenderReadPixels(g_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), width_ * 4) == 0;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  }
  std::string err = read ? std::string() : SDL_GetError();
  SDL_SetRenderTarget(g_renderer, previous);
  SDL_DestroyTexture(target);
  if (!read) return core::fail_other("Could not read texture: " + err);
  return out;
}

Texture::Texture(Texture&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)),
      generation_(other.generation_),
      width_(other.width_),
      height_(other.height_),
      fake_(other.fake_),
      fake_pixels_(std::move(other.fake_pixels_)) {}

Texture& Texture::operator=(Texture&& other) noexcept {
  if (this != &other) {
    Texture dropped(std::move(*this));
    handle_ = std::exchange(other.handle_, 0);
    generation_ = other.generation_;
    width_ = other.width_;
    height_ = other.height_;
    fake_ = other.fake_;
    fake_pixels_ = std::move(other.fake_pixels_);
  }
  return *this;
}

Texture::~Texture() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): made from this pointer
  if (alive()) g_retired_textures.push_back(reinterpret_cast<SDL_Texture*>(handle_));
}

}  // namespace platform
