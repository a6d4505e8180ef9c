/*
 * Decides in each frame whether the screen saver takes the whole window, and draws it if so.
 * frame_screen_saver handles a preview first, then lets check_idle judge the idle time, and loads
 * photos on the frame the saver starts. Its result tells the caller whether to leave out its own
 * drawing.
 */
#include "app/screen_saver.h"

#include "results/results.h"

namespace app {

namespace {

using namespace std::chrono_literals;

void draw_saver(const App& app) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  views::screen_saver::draw(app.booth.screen_saver, viewport->Pos,
                            ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y));
}

}  // namespace

bool saver_input(const platform::FrameInput& input) {
  return input.guest_activity || input.buttons_or_keys || input.pointer_moved;
}

bool saver_eligible(const App& app) {
  return app.settings.welcome_screen.screenSaverEnabled && app.shell.page_id == "booth" && app.booth.session &&
         app.booth.session->phase == guest::BoothPhase::Home;
}

bool frame_screen_saver(App& app, Frame& frame) {
  auto& saver = app.booth.screen_saver;
  const bool input = saver_input(frame.input);
  // Comes before the eligibility test, because the preview starts from the Screen page, where
  // saver_eligible is false.
  if (app.booth.screen_saver_preview) {
    if (input) {
      app.booth.screen_saver_preview = false;
      saver.last_input = frame.now;
      saver.active = false;
    } else if (!saver.photos.empty()) {
      draw_saver(app);
      frame.request_repaint_after(250ms);
    }
    return true;
  }
  const bool eligible = saver_eligible(app);
  // Read before check_idle gets the saver, so that a start can be told from a saver already
  // running.
  const bool was_active = saver.active;
  const bool show = views::screen_saver::check_idle(saver, frame.now, app.account.active_event_id,
                                                    app.settings.welcome_screen.screenSaverIdleSec, input, eligible);
  if (was_active && input) return true;
  if (!was_active && show) {
    auto root = results::results_folder();
    if (root && app.account.account_id)
      views::screen_saver::load_event_photos(saver, *root, *app.account.account_id, app.account.active_event_id,
                                             frame.now);
    else
      views::screen_saver::load_listing_photos(saver, {}, frame.now);
  }
  if (saver.active && !saver.photos.empty()) {
    draw_saver(app);
    frame.request_repaint_after(250ms);
    return true;
  }
  // Asks for a frame after a second, so the idle time is checked even while no input arrives.
  if (eligible) frame.request_repaint_after(1s);
  return false;
}

}  // namespace app
