/*
 * Draws a make-believe guest session and, on request, an operator workspace in the same window,
 * one of the two per finished frame. The guest screen is not stored anywhere: it follows from the
 * DemoApp fields, tested in the order chosen mode, welcome dismissed, processing start, photo
 * count. Welcome and live-view settings go into the operator App when it is built and come back
 * when its page turns to "booth", which also restarts the guest run. The window is opened before
 * the DemoApp is created, because theme, fonts and textures depend on it.
 */
#include "app/demo_window.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "app/booth_window.h"
#include "app/construct.h"
#include "app/modes/registry.h"
#include "app/steps.h"
#include "app/update.h"
#include "store/crash_log.h"
#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/capture_screen.h"
#include "views/guest_modes.h"
#include "views/guest_samples.h"
#include "views/guest_widgets.h"
#include "views/welcome.h"

namespace app {
namespace {

// The root covers the whole viewport, so a click on it must not raise it above the floating corner
// buttons.
constexpr ImGuiWindowFlags kRootFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

void ensure_sample(DemoApp& demo) {
  // A failed upload leaves the sample empty, so the next frame tries again and the screens get a
  // null picture meanwhile.
  if (demo.sample) return;
  platform::RgbaImage img = sample_photo();
  if (auto t = platform::Texture::from_rgba(img.pixels, img.width, img.height)) demo.sample = std::move(*t);
}

void sync_previews(DemoApp& demo) {
  // Every preview shows the same picture, so the count alone tells whether the list is stale. A
  // texture that fails still gets an empty slot; without it the sizes would never match and the
  // list would be rebuilt on each frame.
  if (demo.previews.size() == demo.shots_taken) return;
  demo.previews.clear();
  platform::RgbaImage img = sample_photo();
  for (unsigned i = 0; i < demo.shots_taken; ++i) {
    auto t = platform::Texture::from_rgba(img.pixels, img.width, img.height);
    demo.previews.emplace_back(t ? std::optional<platform::Texture>(std::move(*t)) : std::nullopt);
  }
}

// Shared by the mode cards and the capture screen under one id, which works because a frame draws
// only one of them.
bool back_button() {
  return ui::floating_corner_button(guest::corner_area("guest-back", ImVec2(16, 16), false), true, "\u2190 BACK")
      .clicked;
}

const platform::Texture* sample_of(const DemoApp& demo) { return demo.sample ? &*demo.sample : nullptr; }

void processing_screen(DemoApp& demo, float progress) {
  guest::centered_title("PROCESSING");
  if (guest::draw_demo_processing_sample(sample_of(demo), progress, demo.welcome_screen.processingActionsLeft))
    restart_demo_run(demo);
}

void result_screen(DemoApp& demo) {
  guest::centered_title("YOUR RESULT");
  if (guest::draw_demo_result_sample(sample_of(demo), demo.welcome_screen.resultActionsLeft)) restart_demo_run(demo);
}

void capture_screen(DemoApp& demo, Frame& frame) {
  if (back_button()) {
    // The welcome screen stays dismissed, so the guest lands on the mode cards, one step back.
    demo.chosen_mode.reset();
    demo.shots_taken = 0;
    return;
  }
  sync_previews(demo);
  // The capture screen's page with no camera picture and no pause: RETAKE from the second photo on,
  // the take-photo button always.
  guest::CaptureView view{.title = "PHOTO " + std::to_string(demo.shots_taken + 1) + " / " + std::to_string(kDemoShots),
                          .settings = demo.live_view_settings,
                          .previews = demo.previews};
  // The count is unsigned, so a retake is offered only once there is a photo to take off; going
  // below zero would wrap.
  view.retake = demo.shots_taken > 0 && demo.live_view_settings.showRetakeButton;
  view.take_button = true;
  view.take_button_text = demo.live_view_settings.fullScreenTakePhotoButtonText;
  auto pressed = guest::draw_capture_screen(view);
  if (!pressed) return;
  if (pressed->retake) --demo.shots_taken;
  if (pressed->take_photo) {
    ++demo.shots_taken;
    // Only a processed mode starts the clock. For other modes processing_started stays empty, and
    // the full photo count alone brings up the result on the next frame.
    if (demo.shots_taken == kDemoShots && demo.chosen_mode && demo_mode_is_processed(*demo.chosen_mode))
      demo.processing_started = frame.now;
    frame.request_repaint_after(std::chrono::milliseconds(0));
  }
}

void guest_flow(DemoApp& demo, Frame& frame) {
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  // Each return below closes this window first, since ImGui needs an End for every Begin.
  ImGui::Begin("demo-guest", nullptr, kRootFlags);
  ensure_sample(demo);
  if (!demo.chosen_mode) {
    if (!demo.welcome_dismissed) {
      demo.welcome_dismissed =
          views::welcome::show_welcome(demo.welcome_cache, demo.welcome_screen, "Wedding Booth", std::nullopt);
    } else if (back_button()) {
      demo.welcome_dismissed = false;
    } else {
      ImGui::BeginChild("guest-mode-scroll");
      const std::uint8_t tapped =
          guest::draw_demo_mode_cards(ImGui::GetContentRegionAvail(), demo.welcome_screen.modeVerticalPosition);
      // 255 means that no card was tapped this frame; other values are the BoothMode number.
      if (tapped != 255) demo.chosen_mode = static_cast<guest::BoothMode>(tapped);
      ImGui::EndChild();
    }
    ImGui::End();
    return;
  }
  if (demo.processing_started) {
    // Elapsed time over the three seconds of kDemoProcessing: 1.5 s after the second photo gives
    // 0.5. At 1.0 or more the start time is cleared and the result is drawn in this same frame.
    float progress = std::chrono::duration<float>(frame.now - *demo.processing_started).count() /
                     std::chrono::duration<float>(kDemoProcessing).count();
    if (progress < 1.0f) {
      processing_screen(demo, progress);
      // Progress depends on the clock and not on input, so the screen asks for its own next frame.
      frame.request_repaint_after(std::chrono::milliseconds(30));
      ImGui::End();
      return;
    }
    demo.processing_started.reset();
  }
  if (demo.shots_taken >= kDemoShots) {
    result_screen(demo);
  } else {
    capture_screen(demo, frame);
  }
  ImGui::End();
}

}  // namespace

bool demo_mode_is_processed(guest::BoothMode mode) {
  const ModeHooks* m = mode_hooks(mode);
  // A mode without hooks counts as not processed.
  return m && m->processed;
}

std::unique_ptr<DemoApp> create_demo_app() {
  install_theme_and_fonts();
  return std::make_unique<DemoApp>();
}

// Settings, sample texture and operator App survive a restart. The old previews stay too, until
// the next capture screen finds their number differs from the photo count.
void restart_demo_run(DemoApp& demo) {
  demo.shots_taken = 0;
  demo.processing_started.reset();
  demo.chosen_mode.reset();
  demo.welcome_dismissed = false;
}

void demo_update(DemoApp& demo, Frame& frame) {
  // The guest flow is drawn first so that the OPERATOR button's area stays in front of it.
  if (!demo.operator_mode) {
    guest_flow(demo, frame);
    bool pressed =
        ui::floating_corner_button(guest::corner_area("guest-operator", ImVec2(16, 16), true), true, "OPERATOR")
            .clicked;
    if (!pressed) return;
    if (!demo.operator_app) {
      // Built once, so this copy of the settings happens only on the first press; later visits
      // continue with what the operator left there.
      demo.operator_app = std::make_unique<App>(new_app(true));
      attach_activation_watch(*demo.operator_app);
      demo.operator_app->shell.page_id = "screen";
      demo.operator_app->settings.welcome_screen = demo.welcome_screen;
      demo.operator_app->settings.live_view_settings = demo.live_view_settings;
    }
    // The last visit ended on "booth", and that id is the signal to leave. Unless it is changed
    // here, the check after update could send the operator straight back to the guest flow.
    if (demo.operator_app->shell.page_id == "booth") demo.operator_app->shell.page_id = "screen";
    demo.operator_mode = true;
  }
  if (!demo.operator_app) return;
  update(*demo.operator_app, frame);
  if (demo.operator_app->shell.page_id == "booth") {
    demo.welcome_screen = demo.operator_app->settings.welcome_screen;
    demo.live_view_settings = demo.operator_app->settings.live_view_settings;
    restart_demo_run(demo);
    demo.operator_mode = false;
    // This frame has already drawn the operator page, so the guest flow needs another one at once.
    frame.request_repaint_after(std::chrono::milliseconds(0));
  }
}

platform::RgbaImage sample_photo() {
  // A soft backdrop with two round "guests": drawn, not photographed.
  platform::RgbaImage img;
  img.width = 480;
  img.height = 640;
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 4);
  struct Circle {
    float x, y, r;
    std::uint8_t c[3];
  };
  // Later circles paint over earlier ones, so the last covers part of the third where they
  // overlap.
  const Circle shapes[] = {{170, 300, 70, {250, 214, 182}},
                           {310, 320, 62, {236, 190, 160}},
                           {170, 520, 120, {124, 58, 237}},
                           {310, 540, 110, {219, 39, 119}}};
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      float t = static_cast<float>(y) / static_cast<float>(img.height);
      // The backdrop blends from top to bottom: halfway down, at y = 320, t is 0.5 and the colour
      // is 70, 45, 115.
      float c[3] = {40 + 60 * t, 30 + 30 * t, 70 + 90 * (1 - t)};
      for (const auto& s : shapes) {
        float d = std::hypot(static_cast<float>(x) - s.x, static_cast<float>(y) - s.y);
        if (d < s.r) {
          // Full colour at the centre, falling towards 85 % at the rim. Half a radius out the
          // shade is 0.925, which turns a channel of 250 into 231.
          float shade = 0.85f + 0.15f * (1 - d / s.r);
          for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(s.c[k]) * shade;
        }
      }
      // Rows are packed with four bytes per pixel: x = 10, y = 2 starts at byte (2 * 480 + 10) * 4
      // = 3880.
      std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(c[k], 0.0f, 255.0f));
      p[3] = 255;
    }
  }
  return img;
}

void run_demo_window() {
  platform::WindowOptions options = booth_viewport();
  options.title = "pellandro Demo";
  options.width = 1200;
  options.height = 850;
  options.min_width = 0;
  options.min_height = 0;
  auto window = platform::Window::open(options);
  if (!window) {
    crash_log::write_line(3, "Could not open Booth demo: " + window.error().text);
    return;
  }
  std::unique_ptr<DemoApp> demo = create_demo_app();
  run_window_loop(**window, [&](Frame& frame) { demo_update(*demo, frame); });
  demo.reset();  // textures go before the window and its renderer; no exit hook runs
}

}  // namespace app
