#pragma once
// The demo window ("--demo"): the guest flow over built-in sample pictures, with no camera, no back
// end and no stored data, and behind its OPERATOR button the operator workspace of a preview App.
#include <memory>
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/booth_area.h"
#include "app/frame.h"
#include "booth/guest_session.h"
#include "booth/screen.h"
#include "camera/live_view.h"
#include "platform/window.h"

namespace app {

struct DemoApp {
  WelcomeBackgroundCache welcome_cache;
  std::unique_ptr<App> operator_app;  // built by the first press of OPERATOR, kept until the window closes
  screen::ScreenSettings welcome_screen;
  live_view::LiveViewSettings live_view_settings;
  std::optional<Instant> processing_started;
  unsigned shots_taken = 0;  // 0 to 2
  bool welcome_dismissed = false;
  bool operator_mode = false;
  std::optional<guest::BoothMode> chosen_mode;
  // The sample photo, made once: one texture for the screens and one per photo preview.
  std::optional<platform::Texture> sample;
  std::vector<std::optional<platform::Texture>> previews;
};

inline constexpr int kDemoShots = 2;
inline constexpr std::chrono::seconds kDemoProcessing{3};

// Modes whose second photo leads to the processing screen before the result.
bool demo_mode_is_processed(guest::BoothMode mode);

// Theme and fonts on the current GUI context, then the start values.
std::unique_ptr<DemoApp> create_demo_app();
// One frame of the demo (draws into the whole window).
void demo_update(DemoApp& demo, Frame& frame);
// Back to the welcome screen (the skip button and NEW SESSION).
void restart_demo_run(DemoApp& demo);
// Opens the "pellandro Demo" window and runs it until it closes.
void run_demo_window();

// The built-in sample photo (our own drawing): a portrait-shaped picture in RGBA.
platform::RgbaImage sample_photo();

}  // namespace app
