#include "app/processing_page.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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
  ProcessingArea& area = app.processing;
  if (s.captures.empty()) return nullptr;
  const std::string& photo = s.captures[static_cast<std::size_t>(elapsed / 3) % s.captures.size()];
  const std::size_t hash = std::hash<std::string>{}(photo) ^ photo.size();
  if (!area.photo || area.photo_hash != hash) {
    area.photo.reset();
    area.photo_hash = hash;
    auto t = texture_from_image_bytes(ImGui::GetCurrentContext(),
                                      {reinterpret_cast<const std::uint8_t*>(photo.data()), photo.size()},
                                      "guest-processing-photo", 800);
    if (t) area.photo = std::move(*t);
  }
  return area.photo ? &*area.photo : nullptr;
}

// The modes whose saved jobs the Processing page lists, by the place of their kind: the page's
// status lines, rows and filter chips come in that order.
std::vector<const ModeHooks*> job_list_modes() {
  std::vector<const ModeHooks*> out;
  for (const ModeHooks* m : modes())
    if (identity(*m).processing_kind) out.push_back(m);
  std::ranges::stable_sort(out, {}, [](const ModeHooks* m) { return *identity(*m).processing_kind; });
  return out;
}

std::vector<views::processing::JobKind> job_kinds(const std::vector<const ModeHooks*>& job_modes) {
  std::vector<views::processing::JobKind> out;
  out.reserve(job_modes.size());
  for (const ModeHooks* m : job_modes) out.push_back({*identity(*m).processing_kind, identity(*m).label});
  return out;
}

}  // namespace

int processing_time_left(ProcessingArea& area, const std::string& job_id, Instant now) {
  if (!area.timer || area.timer->first != job_id) area.timer.emplace(job_id, now);
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - area.timer->second).count();
  return static_cast<int>(std::max<long long>(0, kSkipAfterSeconds - elapsed));
}

void restart_processing_screen(App& app) {
  for (const ModeHooks* m : modes())
    if (m->processing_entered) m->processing_entered(app);
  app.processing.timer.reset();
  app.processing.job_read_at.reset();
}

void run_processing_screen(App& app, Frame& frame) {
  guest::BoothSession& s = *app.booth.session;
  ProcessingArea& area = app.processing;
  const std::optional<std::string> job_id = s.job_id;
  views::processing::ProcessingScreenView view;
  view.actions_first = app.settings.welcome_screen.processingActionsLeft;
  view.has_job = job_id.has_value();
  std::optional<int> time_left;
  if (job_id) time_left = processing_time_left(area, *job_id, frame.now);
  const long elapsed =
      area.timer
          ? static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(frame.now - area.timer->second).count())
          : 0;
  const ModeHooks* mode = mode_hooks(s.mode);
  if (mode && mode->processing_screen)
    if (mode->processing_screen(app, frame, slide_show_photo(app, s, elapsed))) return;
  for (const ModeHooks* m : modes())
    if (m->processing_view) m->processing_view(app, frame, job_id, view);
  std::unique_ptr<ModeProcessingBlock> block;
  if (mode && mode->processing_block) block = mode->processing_block(app, frame, job_id);
  view.mode_actions = block != nullptr;
  view.skip_after_mode_actions = block && block->skip_after;
  if (s.phase != guest::BoothPhase::Processing) {
    frame.request_repaint_after(0ms);
    return;  // handed over: the result screen shows from the next frame
  }
  view.photo = slide_show_photo(app, s, elapsed);
  view.seconds_before_skip = time_left;
  const auto action = views::processing::draw_processing_screen(view, [&] {
    if (block) block->draw();
  });
  if (s.captures.size() >= 2) frame.request_repaint_after(std::chrono::seconds(3 - elapsed % 3));
  frame.request_repaint_after(2s);
  if (time_left && *time_left > 0) frame.request_repaint_after(std::chrono::seconds(*time_left));
  if (!action) {
    if (block && block->pressed()) block->apply(app, s, job_id);
    return;
  }
  using Action = views::processing::ProcessingScreenAction;
  switch (*action) {
    case Action::NewSession:
      guest::restart_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      area.job_read_at.reset();
      set_status(app, "");
      break;
    case Action::Skip:
      guest::restart_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      area.job_read_at.reset();
      area.timer.reset();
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
  ProcessingArea& area = app.processing;
  views::processing::ProcessingPageView view;
  view.online = app.account.backend_online;
  view.events = &app.account.events;
  const std::vector<const ModeHooks*> job_modes = job_list_modes();
  view.kinds = job_kinds(job_modes);
  for (const ModeHooks* m : job_modes)
    if (m->processing_jobs) m->processing_jobs(app, view);
  auto request = views::processing::draw_processing_page(view, area.page);
  if (const auto& selected = area.page.selection; selected) {
    std::optional<views::processing::AiProcessingRequest> card_request;
    for (const ModeHooks* m : modes())
      if (m->processing_card && m->processing_card(app, selected->first, selected->second, card_request)) break;
    if (card_request) request = std::move(card_request);
  }
  if (!request) return;
  for (const ModeHooks* m : modes())
    if (m->processing_request) m->processing_request(app, *request);
  platform::wake_gui();
}

}  // namespace app
