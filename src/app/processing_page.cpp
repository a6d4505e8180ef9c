#include "app/processing_page.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include <imgui.h>

#include "ai/processing_job.h"
#include "app/jobs_compose.h"
#include "app/modes/ai/jobs_ai_processing.h"
#include "app/modes/face_swap/jobs_face_swap_run.h"
#include "app/modes/horoscope/jobs_horoscope_run.h"
#include "app/modes/video_ai/jobs_video_ai.h"
#include "booth/guest_session.h"
#include "face_swap/face_swap_job.h"
#include "results/results.h"
#include "ui/cards.h"
#include "ui/textures.h"
#include "ui/widgets.h"
#include "views/modes/face_swap/face_swap_job_card.h"
#include "views/processing_page.h"
#include "views/processing_screen.h"

namespace app {

namespace {

using namespace std::chrono_literals;
using ai_processing::ProcessingJob;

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

// A ready AI Result goes to the guest's result screen.
void hand_over_ai_result(App& app, const ProcessingJob& job) {
  auto folder = results::results_folder();
  if (!folder || !app.account.account_id) return;
  const auto path = *folder / *app.account.account_id / job.event_id / job.id / "result.png";
  if (!guest::set_ai_result(*app.booth.session, path)) return;
  ResultsArea& r = app.results;
  r.decoration_locked = false;
  reset_result_decorations(r);
  app.booth.result_saved = true;
  r.result_texture.reset();
  if (auto t = texture_from_preview_cache(ImGui::GetCurrentContext(), path, "booth-ai-result"))
    r.result_texture = std::move(*t);
  results::SavedResult shown;
  shown.id = job.id;
  shown.printId = job.print_id;
  shown.shareCode = job.share_code;
  shown.resultPath = path;
  if (auto listed = results::list_results(*folder, *app.account.account_id, job.event_id))
    if (auto found = results::find_result_in_list(*listed, job.id)) shown.originalPaths = found->originalPaths;
  r.shown_result = std::move(shown);
  r.shown_result_event_id = job.event_id;
  r.result_qr_texture.reset();
  app.booth.result_shown_at.reset();
  app.booth.after_last_photo_until.reset();
  app.ai.ai_result = AiResultShown{job.id, path, job.event_id};
  set_status(app, "AI Result saved locally");
}

// Reads the session's job at most every 2 seconds: its stage becomes the status text, a ready
// Result is handed over.
void read_pending_job(App& app, const std::string& job_id, Instant now) {
  AiArea& area = app.ai;
  if (area.ai_job_read_at && now - *area.ai_job_read_at < 2s) return;
  area.ai_job_read_at = now;
  if (!app.account.account_id) return;
  auto root = ai_processing::processing_root_folder();
  if (!root) return;
  auto job = ai_processing::load_processing_job(*root, *app.account.account_id, job_id);
  if (!job || !*job) return;
  set_status(app, std::string(views::processing::processing_stage_text((*job)->stage)));
  if ((*job)->status == ai_processing::kResultReady) hand_over_ai_result(app, **job);
}

// The Face Swap session's job as the screen shows it, read afresh each frame.
views::processing::FaceSwapProcessingView face_swap_processing_view(const App& app, const std::string& job_id) {
  using V = views::processing::FaceSwapProcessingView;
  V v;
  v.job_id = job_id;
  v.run_enabled = app.account.backend_online && !app.face_swap.capture_rx;
  auto root = face_swap_job::face_swap_processing_folder();
  if (!app.account.account_id || !root) {
    v.read = V::Read::Missing;
    return v;
  }
  auto job = face_swap_job::load_face_swap_job(*root, *app.account.account_id, job_id);
  if (!job) {
    v.read = V::Read::Failed;
    v.read_error = face_swap_job::io_error_text(job.error());
  } else if (*job) {
    v.read = V::Read::Found;
    v.status = (*job)->status;
  }
  return v;
}

}  // namespace

int processing_time_left(AiArea& area, const std::string& job_id, Instant now) {
  if (!area.processing_timer || area.processing_timer->first != job_id) area.processing_timer.emplace(job_id, now);
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - area.processing_timer->second).count();
  return static_cast<int>(std::max<long long>(0, kSkipAfterSeconds - elapsed));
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
  if (s.mode == guest::BoothMode::ReviewAi) {
    run_video_ai_processing_screen(app, frame, slide_show_photo(app, s, elapsed));
    return;
  }
  view.ai_run_active = area.ai_stop_flag && area.ai_run_job_id == job_id;
  view.run_enabled = app.account.backend_online && !area.ai_processing_rx;
  const bool face_swap = s.mode == guest::BoothMode::FaceSwap;
  if (face_swap && job_id) view.face_swap = face_swap_processing_view(app, *job_id);
  if (face_swap && !job_id) view.face_swap.emplace();
  if (job_id && !face_swap) read_pending_job(app, *job_id, frame.now);
  if (s.mode == guest::BoothMode::Horoscope) view.horoscope = horoscope_processing_view(app);
  if (s.phase != guest::BoothPhase::Processing) {
    frame.request_repaint_after(0ms);
    return;  // handed over: the result screen shows from the next frame
  }
  view.photo = slide_show_photo(app, s, elapsed);
  view.ai_status = area.ai_processing_status;
  view.seconds_before_skip = time_left;
  const auto action = views::processing::draw_processing_screen(view);
  if (s.captures.size() >= 2) frame.request_repaint_after(std::chrono::seconds(3 - elapsed % 3));
  frame.request_repaint_after(2s);
  if (time_left && *time_left > 0) frame.request_repaint_after(std::chrono::seconds(*time_left));
  if (!action) return;
  using Action = views::processing::ProcessingScreenAction;
  switch (*action) {
    case Action::RunFaceSwapJob:
      if (job_id) start_face_swap_capture_job(app, *job_id);
      break;
    case Action::ChooseAnotherStyle:
      guest::reset_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      set_status(app, "Choose a Style with two visible faces");
      break;
    case Action::RetakeFaceSwap:
      if (auto ok = guest::retake_face_swap(s); ok)
        set_status(app, "Retake the photo with visible faces");
      else
        set_status(app, std::string(ok.error()));
      break;
    case Action::RunAiJob:
      if (job_id) start_ai_processing(app, AiJobRequest{AiJobRequest::Kind::RunJob, *job_id});
      break;
    case Action::RunHoroscopeJob:
      if (job_id) start_horoscope_job(app, *job_id);
      break;
    case Action::NewCardRound:
      guest::reset_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      break;
    case Action::NewSession:
      guest::restart_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      area.ai_job_read_at.reset();
      app.booth.guest_started = false;
      set_status(app, "");
      break;
    case Action::Skip:
      guest::restart_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      area.ai_job_read_at.reset();
      area.processing_timer.reset();
      app.booth.guest_started = false;
      set_status(app, "Job saved in Operations \u2192 Processing");
      frame.request_repaint_after(0ms);
      break;
  }
}

namespace {

// The card of the selected Face Swap job, and the step it asked for.
void show_face_swap_job_card(App& app, const std::string& selected) {
  FaceSwapArea& area = app.face_swap;
  views::processing::FaceSwapJobCardView view;
  view.selected_id = selected;
  view.run_enabled = app.account.backend_online && !area.capture_rx;
  view.upload_enabled = app.account.backend_online && !area.run_rx;
  for (const face_swap_job::FaceSwapJob& j : area.jobs)
    if (j.id == selected) {
      view.job = views::processing::FaceSwapJobCardView::Job{j.style_name, j.style_type, j.status, j.error};
      break;
    }
  if (area.result_preview && area.result_preview->first == selected && area.result_preview->second)
    view.preview = &*area.result_preview->second;
  ui::space(12);
  const auto action = views::processing::draw_face_swap_job_card(view);
  if (!action) return;
  using A = views::processing::FaceSwapJobCardAction;
  if (*action == A::Run) start_face_swap_capture_job(app, selected);
  if (*action == A::Upload) start_face_swap_run(app, selected);
  if (*action == A::ViewResult) {
    auto root = face_swap_job::face_swap_processing_folder();
    if (!root) return;
    std::optional<platform::Texture> picture;
    for (const face_swap_job::FaceSwapJob& j : area.jobs)
      if (j.id == selected)
        if (auto path = face_swap_job::face_swap_result_path(j, *root))
          if (auto t = texture_from_preview_cache(ImGui::GetCurrentContext(), *path, "face-swap-saved-result"))
            picture = std::move(*t);
    area.result_preview.emplace(selected, std::move(picture));
  }
  platform::wake_gui();
}

}  // namespace

void show_processing_page(App& app) {
  AiArea& area = app.ai;
  reload_face_swap_jobs(app);
  views::processing::ProcessingPageView view;
  view.busy = area.ai_processing_rx.has_value();
  view.online = app.account.backend_online;
  if (!area.ai_processing_status.empty()) view.status_lines.push_back(area.ai_processing_status);
  view.events = &app.account.events;
  view.ai_jobs = &area.ai_jobs;
  load_video_ai_jobs(app);
  if (!app.video_ai.video_ai_status.empty()) view.status_lines.push_back(app.video_ai.video_ai_status);
  // A Video AI job with its gallery link is listed as "uploaded".
  for (const auto& j : app.video_ai.video_ai_jobs)
    view.other_jobs.push_back({views::processing::ProcessingJobKind::VideoAi, j.id, j.event_id,
                               j.gallery_url ? std::string("uploaded") : j.status, j.created_at, j.error.has_value()});
  if (!app.face_swap.jobs_notice.empty()) view.status_lines.push_back(app.face_swap.jobs_notice);
  for (const face_swap_job::FaceSwapJob& j : app.face_swap.jobs)
    view.other_jobs.push_back({views::processing::ProcessingJobKind::FaceSwap, j.id, j.event_id, j.status, j.created_at,
                               j.error.has_value() && !j.error->empty()});
  reload_horoscope_jobs(app);
  for (const auto& j : app.horoscope.horoscope_jobs)
    view.other_jobs.push_back(
        {views::processing::ProcessingJobKind::Horoscope, j.id, j.eventId, j.status, j.createdAt, j.error.has_value()});
  if (!app.results.horoscope_status.empty()) view.status_lines.push_back(app.results.horoscope_status);
  auto request = views::processing::draw_processing_page(view, area.processing_page);
  if (const auto& selected = area.processing_page.selection; selected) {
    if (selected->first == views::processing::ProcessingJobKind::VideoAi) {
      ui::space(12);
      draw_video_ai_jobs_card(app, selected->second);
    } else if (selected->first == views::processing::ProcessingJobKind::FaceSwap) {
      show_face_swap_job_card(app, selected->second);
    } else if (selected->first == views::processing::ProcessingJobKind::Horoscope) {
      ui::space(12);
      ui::plain_card([&] { draw_horoscope_jobs_card(app, selected->second); });
    }
  }
  if (!request) return;
  if (request->kind == 0) app.horoscope.horoscope_jobs_account.reset();  // "Refresh jobs" reads them again
  AiJobRequest r{static_cast<AiJobRequest::Kind>(std::min<std::uint8_t>(request->kind, 8)), request->job_id};
  start_ai_processing(app, std::move(r));
  platform::wake_gui();
}

}  // namespace app
