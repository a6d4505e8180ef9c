#include "app/booth_window.h"

#include <png.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <source_location>
#include <utility>

#include "app/construct.h"
#include "app/jobs_update.h"
#include "app/steps.h"
#include "app/update.h"
#include "base/assets.h"
#include "base/beside.h"
#include "base/start_trace.h"
#include "store/crash_log.h"
#include "ui/persist.h"
#include "ui/theme.h"

namespace app {

namespace {
[[noreturn]] void panic(const std::string& text) {
  // The entry is also the line on standard error, with its priority.
  crash_log::panic_hook(text, std::source_location::current());
  std::exit(101);
}
}  // namespace

void end_without_display(const std::string& why) {
  crash_log::write_line(3, why);
  std::exit(kExitNoDisplay);
}

core::Result<platform::RgbaImage> decode_icon() {
  auto bytes = assets::find("icons/pellandro.png");
  if (!bytes) return core::fail_not_found("icon missing");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes->data(), bytes->size())) return core::fail_other(image.message);
  image.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
    png_image_free(&image);
    return core::fail_other("unexpected icon size");
  }
  platform::RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string err = image.message;
    png_image_free(&image);
    return core::fail_other(err);
  }
  return out;
}

platform::WindowOptions booth_viewport() {
  platform::WindowOptions options;
  auto icon = decode_icon();
  if (!icon) panic("The bundled Pellandro icon must be a valid PNG: " + icon.error().text);
  options.title = kAppName;
  options.width = 1440;
  options.height = 880;
  options.min_width = 1024;
  options.min_height = 680;
  options.icon = std::move(*icon);
  return options;
}

std::unique_ptr<App> create_booth_app(bool preview_mode) { return create_booth_app(preview_mode, bake_theme_fonts()); }

std::unique_ptr<App> create_booth_app(bool preview_mode, ui::BakedFonts fonts) {
  install_theme_and_fonts(std::move(fonts));
  auto app = std::make_unique<App>(new_app(preview_mode));
  attach_activation_watch(*app);
  return app;
}

void run_window_loop(platform::Window& window, const std::function<void(Frame&)>& draw) {
  std::optional<std::chrono::milliseconds> wait = std::chrono::milliseconds(0);
  int settle_frames = 3;  // ImGui needs a few frames after input to settle hover and layout
  while (!window.should_close()) {
    platform::FrameInput input = window.wait_events(wait);
    window.begin_frame();
    Frame frame;
    frame.input = input;
    frame.now = Clock::now();
    draw(frame);
    window.end_frame();
    ui::save_gui_state();
    for (const auto& command : frame.commands) window.apply(command);
    window.finish_frame(input, frame.close_cancelled());

    bool had_input = input.buttons_or_keys || input.guest_activity || input.close_requested;
    if (had_input) settle_frames = 3;
    if (window.has_pending_input()) {
      wait = std::chrono::milliseconds(0);  // input left for the next frame is handed to it at once
    } else if (settle_frames > 0) {
      --settle_frames;
      wait = std::chrono::milliseconds(0);
    } else {
      wait = frame.repaint_after;
    }
  }
  ui::save_gui_state(/*now=*/true);
}

namespace {
ui::BakedFonts bake_fonts_and_mark() {
  ui::BakedFonts fonts = bake_theme_fonts();
  start_trace::mark("fonts-baked");
  return fonts;
}
// Without a thread they are baked when installed.
std::future<ui::BakedFonts> bake_fonts_beside_window() { return beside::start(bake_fonts_and_mark); }
std::optional<std::future<ui::BakedFonts>>& fonts_baked_ahead() {
  static std::optional<std::future<ui::BakedFonts>> fonts;
  return fonts;
}
}  // namespace

void bake_booth_fonts_ahead() {
  if (!fonts_baked_ahead()) fonts_baked_ahead() = bake_fonts_beside_window();
}

void run_booth_window(bool preview_mode) {
  // The fonts bake while the window and its renderer are made: both at once.
  std::future<ui::BakedFonts> fonts =
      fonts_baked_ahead() ? std::move(*std::exchange(fonts_baked_ahead(), std::nullopt)) : bake_fonts_beside_window();
  platform::WindowOptions options = booth_viewport();
  options.before_toolkit = [&fonts] { fonts.wait(); };  // the toolkit's allocations are not shared
  auto window = platform::Window::open(options);
  if (!window) {
    fonts.wait();
    // No display is the session's state, not a fault of the booth: said, and the program ends.
    if (window.error().text.starts_with("No display:")) end_without_display(window.error().text);
    panic(std::string("Could not start pellandro: ") + window.error().text);
  }
  std::unique_ptr<App> app = create_booth_app(preview_mode, fonts.get());
  start_trace::mark("app");

  run_window_loop(**window, [&](Frame& frame) { update(*app, frame); });
  on_exit(*app);
  app.reset();  // textures go before the window and its renderer
}

}  // namespace app
