#pragma once
// The window layer: one SDL2 window with SDL's renderer and Dear ImGui on top (on the graphics device
// through SDL's OpenGL renderer, or SDL's software renderer where the machine has no graphics
// device). Only platform/window.cpp includes SDL; the rest of the program sees this interface.
//
//   Window::open(options)      opens the window and sets up ImGui (SDL2 and SDL renderer backends)
//   wait_events(timeout)       sleeps until input, a worker's wake_gui() or the timeout
//   begin_frame() / end_frame()  one ImGui frame; end_frame renders and shows it
//   apply(command)             Close, CancelClose, Fullscreen, Decorations, CursorVisible, Visible, Focus
//   Texture::from_rgba(...)    a texture of the window's renderer from an RGBA buffer, freed when dropped
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/gui_wake.h"

namespace platform {

// The "No display: …" text when the environment names no display to open a window on (neither
// DISPLAY nor WAYLAND_DISPLAY is set, and SDL_VIDEODRIVER chooses no driver): nothing when it does.
std::optional<std::string> display_missing();

// True when SIGTERM or SIGINT ended the window this process opened last (a service stop, a
// shutdown, Ctrl+C), rather than the operator's Close or the window manager's.
bool ended_by_signal();

// wake_gui() (platform/gui_wake.h) pushes an SDL user event while the window loop runs.

// Window commands a frame may send, applied after the frame in the order sent.
struct ViewportCommand {
  enum class Kind { Close, CancelClose, Fullscreen, Decorations, CursorVisible, Visible, Focus };
  Kind kind = Kind::Close;
  bool on = true;  // Fullscreen / Decorations / CursorVisible / Visible

  static ViewportCommand close() { return {Kind::Close, true}; }
  static ViewportCommand cancel_close() { return {Kind::CancelClose, true}; }
  static ViewportCommand fullscreen(bool on) { return {Kind::Fullscreen, on}; }
  static ViewportCommand decorations(bool on) { return {Kind::Decorations, on}; }
  static ViewportCommand cursor_visible(bool on) { return {Kind::CursorVisible, on}; }
  static ViewportCommand visible(bool on) { return {Kind::Visible, on}; }
  static ViewportCommand focus() { return {Kind::Focus, true}; }
  bool operator==(const ViewportCommand&) const = default;
};

// Input seen since the previous frame, as the per-frame update reads it.
struct FrameInput {
  bool escape_pressed = false;   // Escape went down
  bool alt_f4_pressed = false;   // F4 went down while Alt was held
  bool close_requested = false;  // the window manager (the title bar's close, Alt+F4 there) asked to close the window
  bool quit_requested =
      false;             // the program was told to end (SIGTERM, SIGINT): the window closes whatever the frame does
  bool focused = false;  // the window has keyboard focus now
  bool guest_activity = false;   // a key, pointer button, touch or wheel event arrived
  bool buttons_or_keys = false;  // a button or key went down or up, or the wheel turned
  bool pointer_moved = false;    // the pointer (or a touch's first finger) moved
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom
};

struct WindowOptions {
  std::string title;
  int width = 1440, height = 880;  // inner size in logical points
  int min_width = 1024, min_height = 680;
  std::optional<RgbaImage> icon;
  // Runs once the window and its renderer exist, just before the toolkit's context is made:
  // start-up waits there for the work it ran beside the window's opening.
  std::function<void()> before_toolkit;
};

class Window {
 public:
  // Fails with the toolkit's error description (no renderer, …), or a text that begins with
  // "No display:" when no display could be opened: SDL's stand-ins for one ("offscreen", "dummy")
  // are used only when SDL_VIDEODRIVER names them.
  static core::Result<std::unique_ptr<Window>> open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Waits for events at most `timeout` (nothing: until an event comes; no wait while input is left
  // from before), then hands the waiting events to the next frame up to the first one it cannot
  // take: each press and each release is seen in a frame of its own, judged only after a frame
  // with the pointer already there, and never in the frame that input woke from a sleep.
  FrameInput wait_events(std::optional<std::chrono::milliseconds> timeout);
  // True while events wait for a later frame: the loop draws the next frame without sleeping.
  bool has_pending_input() const;
  void begin_frame();
  void end_frame();
  void apply(const ViewportCommand& command);
  // True once a Close was applied, or a close request was not cancelled in its frame.
  bool should_close() const { return should_close_; }
  // Call after each frame with the frame's input: a close request that the frame did not cancel
  // (CancelClose) closes the window, and so does a quit request, always.
  void finish_frame(const FrameInput& input, bool close_cancelled);

  // Current inner size and title, for tests and diagnostics.
  std::pair<int, int> size() const;
  std::string title() const;
  bool fullscreen() const;
  bool cursor_visible() const;
  // The name of SDL's renderer that draws the frames ("software", "opengl", …).
  std::string renderer() const;

 private:
  Window() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool should_close_ = false;
};

// A texture of the open window's renderer made from an RGBA buffer; dropping it frees the texture (once
// the frame that may still draw it is shown). In headless mode (tests) no renderer is touched and the
// texture gets a unique fake id.
class Texture {
 public:
  static core::Result<Texture> from_rgba(std::span<const std::uint8_t> rgba, int width, int height);
  Texture() = default;
  Texture(Texture&& other) noexcept;
  Texture& operator=(Texture&& other) noexcept;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  ~Texture();

  // Replaces the picture in place (same texture id); a new size re-allocates its storage.
  core::Status update(std::span<const std::uint8_t> rgba, int width, int height);
  // The texture's pixels read back (tests and diagnostics); a headless texture returns the last
  // pixels it was given.
  core::Result<std::vector<std::uint8_t>> read_rgba() const;

  // The id ImGui draws with (ImTextureID): the renderer's texture (a headless texture's id is never drawn).
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a headless id is never dereferenced.
  void* id() const { return reinterpret_cast<void*>(handle_); }
  int width() const { return width_; }
  int height() const { return height_; }
  explicit operator bool() const { return handle_ != 0; }

 private:
  // Still on the renderer it was made on (closing a window frees its textures).
  bool alive() const;

  std::uintptr_t handle_ = 0;     // the SDL texture, or a headless id
  std::uint32_t generation_ = 0;  // the renderer it was made on
  int width_ = 0, height_ = 0;
  bool fake_ = false;
  std::vector<std::uint8_t> fake_pixels_;  // headless textures only
};

// Textures without a renderer while at least one headless GUI exists: each true must be paired with a false.
void set_headless_textures(bool on);

}  // namespace platform
