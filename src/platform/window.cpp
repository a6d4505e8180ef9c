#include "platform/window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

namespace platform {

namespace {
std::atomic<bool> g_loop_running{false};
std::atomic<std::uint32_t> g_wake_event{0};
std::atomic<int> g_headless_textures{0};  // > 0 while a headless GUI exists
std::atomic<std::uint32_t> g_fake_texture_ids{1u << 20};
}  // namespace

void wake_gui() {
  if (!g_loop_running.load()) return;
  SDL_Event e{};
  e.type = g_wake_event.load();
  SDL_PushEvent(&e);
}

void set_headless_textures(bool on) { g_headless_textures += on ? 1 : -1; }

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* imgui = nullptr;
  bool fullscreen = false;
};

core::Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return core::fail_other(SDL_GetError());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  auto flags = static_cast<SDL_WindowFlags>(SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Window* sdl = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
  if (!sdl) {
    std::string err = SDL_GetError();
    SDL_Quit();
    return core::fail_other(err);
  }
  SDL_SetWindowMinimumSize(sdl, options.min_width, options.min_height);
  if (options.icon && options.icon->width > 0 && options.icon->height > 0) {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(options.icon->pixels.data()), options.icon->width,
                                           options.icon->height, 32, options.icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
      SDL_SetWindowIcon(sdl, icon);
      SDL_FreeSurface(icon);
    }
  }
  SDL_GLContext gl = SDL_GL_CreateContext(sdl);
  if (!gl) {
    std::string err = SDL_GetError();
    SDL_DestroyWindow(sdl);
    SDL_Quit();
    return core::fail_other(err);
  }
  SDL_GL_MakeCurrent(sdl, gl);
  SDL_GL_SetSwapInterval(1);

  std::unique_ptr<Window> w(new Window());
  w->impl_ = std::make_unique<Impl>();
  w->impl_->window = sdl;
  w->impl_->gl = gl;
  IMGUI_CHECKVERSION();
  w->impl_->imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // window geometry and widget state are not kept between runs
  io.LogFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(sdl, gl);
  ImGui_ImplOpenGL3_Init("#version 150");
  g_wake_event = SDL_RegisterEvents(1);
  g_loop_running = true;
  return w;
}

Window::~Window() {
  if (!impl_) return;
  g_loop_running = false;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(impl_->imgui);
  SDL_GL_DeleteContext(impl_->gl);
  SDL_DestroyWindow(impl_->window);
  SDL_Quit();
}

FrameInput Window::wait_events(std::optional<std::chrono::milliseconds> timeout) {
  FrameInput input;
  SDL_Event e;
  bool got = false;
  if (!timeout) {
    got = SDL_WaitEvent(&e) == 1;
  } else if (timeout->count() > 0) {
    got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(timeout->count(), 1 << 30))) == 1;
  } else {
    got = SDL_PollEvent(&e) == 1;
  }
  while (got) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
      case SDL_QUIT:
        input.close_requested = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == SDL_GetWindowID(impl_->window))
          input.close_requested = true;
        break;
      case SDL_KEYDOWN:
        input.guest_activity = true;
        if (e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat) input.escape_pressed = true;
        if (e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT) && !e.key.repeat) input.alt_f4_pressed = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEWHEEL:
      case SDL_FINGERDOWN:
        input.guest_activity = true;
        break;
      default:
        break;
    }
    got = SDL_PollEvent(&e) == 1;
  }
  input.focused = (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  return input;
}

void Window::begin_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

void Window::end_frame() {
  ImGui::Render();
  ImGuiIO& io = ImGui::GetIO();
  glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
             static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
  glClearColor(0.106f, 0.106f, 0.106f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(impl_->window);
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
      SDL_SetWindowFullscreen(w, c.on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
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
  if (input.close_requested && !close_cancelled) should_close_ = true;
}

std::pair<int, int> Window::size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  return {w, h};
}

std::string Window::title() const { return SDL_GetWindowTitle(impl_->window); }

bool Window::fullscreen() const { return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) != 0; }

bool Window::cursor_visible() const { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

// ---- textures ----

core::Result<Texture> Texture::from_rgba(std::span<const std::uint8_t> rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return core::fail_other("Invalid texture size");
  Texture t;
  t.width_ = width;
  t.height_ = height;
  if (g_headless_textures.load() > 0) {
    t.handle_ = g_fake_texture_ids++;
    t.fake_ = true;
    t.fake_pixels_.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(width) * height * 4);
    return t;
  }
  GLuint id = 0;
  glGenTextures(1, &id);
  if (id == 0) return core::fail_other("Could not create texture");
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  t.handle_ = id;
  return t;
}

core::Status Texture::update(std::span<const std::uint8_t> rgba, int width, int height) {
  if (handle_ == 0) return core::fail_other("No texture");
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return core::fail_other("Invalid texture size");
  if (fake_) {
    fake_pixels_.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(width) * height * 4);
  } else {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, handle_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (width == width_ && height == height_) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  }
  width_ = width;
  height_ = height;
  return {};
}

core::Result<std::vector<std::uint8_t>> Texture::read_rgba() const {
  if (handle_ == 0) return core::fail_other("No texture");
  if (fake_) return fake_pixels_;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_ * 4);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, handle_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return out;
}

Texture::Texture(Texture&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)),
      width_(other.width_),
      height_(other.height_),
      fake_(other.fake_),
      fake_pixels_(std::move(other.fake_pixels_)) {}

Texture& Texture::operator=(Texture&& other) noexcept {
  if (this != &other) {
    Texture dropped(std::move(*this));
    handle_ = std::exchange(other.handle_, 0);
    width_ = other.width_;
    height_ = other.height_;
    fake_ = other.fake_;
    fake_pixels_ = std::move(other.fake_pixels_);
  }
  return *this;
}

Texture::~Texture() {
  if (handle_ != 0 && !fake_) {
    GLuint id = handle_;
    glDeleteTextures(1, &id);
  }
}

}  // namespace platform
