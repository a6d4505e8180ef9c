#include "app/processing_page.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include <imgui.h>

#include "app/modes/registry.h"
#include "booth/guest_session.h"
#include "ui/textures.h"
#include "views/processing_page.h"
#include "views/processing_screen.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr int kSkipAfterSeconds = 45;

// The slide show's photo of this moment: a new one every 3 seconds.
const platform::Texture* slide_show_photo(App& app, const guest::BoothSession& s, long elapsed) {
  AiArea& area = app.ai;
  if (s.captures.empty()) return nullptr;
  const std::string& photo = s.captures[static_cast<std::size_t>(elapsed / 3) % s.captures.size()];
  const std::size_t hash = std::hash<std::string>{}(photo) ^ photo.size();
  if (!area.processing_photo || area.processing_photo_hash != hash) {
    area.processing_photo.reset();
    area.processing_photo_hash = hash;
    auto t = texture_from_image_bytes(ImGui::GetCurrentContext(),
                                      {reinterpret_cast<const std::uint8_t*>(photo.data()), photo.size()},
                                      "guest-processing-photo", 800);
    if (t) area.processing_photo = std::move(*t);
  }
  return area.processing_photo ? &*area.processing_photo : nullptr;
}

}  // namespace

int processing_time_left(AiArea& area, const std::string& job_id, Instant now) {
  if (!area.processing_timer || area.processing_timer->first != job_id) area.processing_timer.emplace(job_id, now);
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - area.processing_timer->second).count();
  return static_cast<int>(std::max<long long>(0, kSkipAfterSeconds - elapsed));
}

void restart_processing_screen(App& app) {
  app.ai.ai_jobs_account.reset();
  app.ai.processing_timer.reset();
  app.ai.ai_job_read_at.reset();
}

void run_processing_screen(App& app, Frame& frame) {
  guest::BoothSession& s = *app.booth.session;
  AiArea& area = app.ai;
  const std::optional<std::string> job_id = s.job_id;
  views::processing::ProcessingScreenView view;
  view.actions_first = app.settings.welcome_screen.processingActionsLeft;
  view.has_job = job_id.has_value();
  std::optional<int> time_left;
  if (job_id) time_left = processing_time_left(area, *job_id, frame.now);
  const long elapsed =
      area.processing_timer
          ? static_cast<long>(
                std::chrono::duration_cast<std::chrono::seconds>(frame.now - area.processing_timer->second).count())
          : 0;
  if (const ModeHooks* mode = mode_hooks(s.mode); mode && mode->processing_screen)
    if (mode->processing_screen(app, frame, slide_show_photo(app, s, elapsed))) return;
  for (const ModeHooks* m : modes())
    if (m->processing_view) m->processing_view(app, frame, job_id, view);
  if (s.phase != guest::BoothPhase::Processing) {
    frame.request_repaint_after(0ms);
    return;  // handed over: the result screen shows from the next frame
  }
  view.photo = slide_show_photo(app, s, elapsed);
  view.seconds_before_skip = time_left;
  const auto action = views::processing::draw_processing_screen(view);
  if (s.captures.size() >= 2) frame.request_repaint_after(std::chrono::seconds(3 - elapsed % 3));
  frame.request_repaint_after(2s);
  if (time_left && *time_left > 0) frame.request_repaint_after(std::chrono::seconds(*time_left));
  if (!action) return;
  using Action = views::processing::ProcessingScreenAction;
  switch (*action) {
    case Action::NewSession:
      guest::restart_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      area.ai_job_read_at.reset();
      set_status(app, "");
      break;
    case Action::Skip:
      guest::restart_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      area.ai_job_read_at.reset();
      area.processing_timer.reset();
      set_status(app, "Job saved in Operations \u2192 Processing");
      frame.request_repaint_after(0ms);
      break;
    default:
      for (const ModeHooks* m : modes())
        if (m->processing_action && m->processing_action(app, s, *action, job_id)) break;
      break;
  }
}

void show_processing_page(App& app) {
  AiArea& area = app.ai;
  views::processing::ProcessingPageView view;
  view.online = app.account.backend_online;
  view.events = &app.account.events;
  for (const ModeHooks* m : modes())
    if (m->processing_jobs) m->processing_jobs(app, view);
  auto request = views::processing::draw_processing_page(view, area.processing_page);
  if (const auto& selected = area.processing_page.selection; selected)
    for (const ModeHooks* m : modes())
      if (m->processing_card && m->processing_card(app, selected->first, selected->second)) break;
  if (!request) return;
  for (const ModeHooks* m : modes())
    if (m->processing_request) m->processing_request(app, *request);
  platform::wake_gui();
}

}  // namespace app
