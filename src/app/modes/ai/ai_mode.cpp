// The AI mode's hooks: the guest's AI job saved with the last photo and run at once when it can be,
// the AI Style screen, the processing screen's reading of the job and the hand-over of its Result,
// the AI Booth page, and the Processing page's AI Booth jobs and requests.
#include "app/modes/ai/ai_mode.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ai/processing_job.h"
#include "ai/style_catalog.h"
#include "app/guest_choice.h"
#include "app/jobs_capture.h"
#include "app/jobs_compose.h"
#include "app/modes/ai/ai_style_choice.h"
#include "app/modes/ai/jobs_ai.h"
#include "app/modes/ai/jobs_ai_processing.h"
#include "results/results.h"
#include "ui/textures.h"
#include "ui/widgets.h"
#include "views/processing_page.h"

namespace app {

namespace {

using namespace std::chrono_literals;
using ai_processing::ProcessingJob;
using guest::BoothMode;
using guest::BoothPhase;

// The last photo saves the guest's AI job with the session's style.
class AiCaptureWork final : public ModeCaptureWork {
 public:
  explicit AiCaptureWork(std::optional<std::string> style) : style_(std::move(style)) {}
  std::expected<void, std::string> run(const CaptureRequest& req, CaptureOutcome& out) const override {
    if (!req.final_shot) return {};
    std::vector<results::Photo> photos = req.captures;
    photos.push_back(out.photo);
    auto job = create_guest_ai_job(req.account_id, req.event_id, req.template_id, style_, photos);
    if (!job) return std::unexpected(std::move(job.error()));
    out.job_id = std::move(*job);
    return {};
  }

 private:
  std::optional<std::string> style_;
};

bool ai_prepare_capture(ModeContext, const guest::BoothSession& s, CaptureRequest& req) {
  req.mode_work = ai_capture_work(s.ai_style);
  return true;
}

guest::Outcome ai_record_capture(guest::BoothSession& s, std::string photo, CaptureOutcome& out) {
  return guest::record_ai_capture(s, std::move(photo), out.job_id);
}

// The guest's AI job runs at once when it was saved with every face counted (online, not in
// preview).
void ai_after_capture(ModeContext ctx, const guest::BoothSession& s, const CaptureOutcome&) {
  if (s.phase != BoothPhase::Processing) return;
  if (!s.job_id || !ctx.account.backend_online || ctx.shell.preview_mode) return;
  if (auto ready = ai_job_ready_to_run(ctx.account.account_id, *s.job_id))
    start_ai_processing(ctx, AiJobRequest{AiJobRequest::Kind::RunJob, *ready});
}

bool ai_draw_phase(App& app, Frame&, BoothPhase phase, BoothRequests&) {
  if (phase != BoothPhase::AiStyles) return false;
  draw_ai_style_choice(app);
  return true;
}

void ai_frame_step(App& app, Frame& frame, FramePlace place) {
  switch (place) {
    case FramePlace::Catalogs:
      poll_ai_catalog_rx(app, frame);
      break;
    case FramePlace::Progress:
      drain_ai_progress_rx(app, frame);
      poll_ai_processing_rx(app, frame);
      break;
    case FramePlace::PageRefreshes:
      // The AI Booth page keeps its catalog fresh: a refresh at most every 60 seconds while it is shown.
      if (app.shell.page_id == "ai") {
        const auto& at = app.ai.ai_catalog_at;
        if (!at || seconds_between(*at, frame.now) >= 60) start_ai_style_catalog_refresh(app);
      }
      break;
    case FramePlace::ProcessingRefreshes: {
      AiArea& ai = app.ai;
      if (!app.account.account_id) {
        ai.ai_jobs.clear();
        ai.ai_jobs_account.reset();
        app.processing.page.selection.reset();
        app.processing.photo.reset();
        return;
      }
      // The Processing page lists the signed-in account's jobs: loaded again for another account.
      if (app.shell.page_id == "processing" && ai.ai_jobs_account != app.account.account_id) {
        ai.ai_jobs.clear();
        start_ai_processing(app, AiJobRequest{});
      }
      break;
    }
    default:
      break;
  }
}

bool ai_jobs_busy(ModeReadingOf<AiArea> ctx) { return ctx.area.ai_stop_flag != nullptr; }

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
  std::optional<Instant>& read_at = app.processing.job_read_at;
  if (read_at && now - *read_at < 2s) return;
  read_at = now;
  if (!app.account.account_id) return;
  auto root = ai_processing::processing_root_folder();
  if (!root) return;
  auto job = ai_processing::load_processing_job(*root, *app.account.account_id, job_id);
  if (!job || !*job) return;
  set_status(app, std::string(views::processing::processing_stage_text((*job)->stage)));
  if ((*job)->status == ai_processing::kResultReady) hand_over_ai_result(app, **job);
}

// The AI lines of the processing screen (every mode that shows them), and the session's AI job read
// (not for a mode whose own block of actions shows its job).
void ai_processing_view(App& app, Frame& frame, const std::optional<std::string>& job_id,
                        views::processing::ProcessingScreenView& view) {
  const AiArea& area = app.ai;
  view.ai_run_active = area.ai_stop_flag && area.ai_run_job_id == job_id;
  view.run_enabled = app.account.backend_online && !area.ai_processing_rx;
  view.ai_status = area.ai_processing_status;
  const ModeHooks* own = session_mode_hooks(app);
  if (job_id && !(own && own->processing_block)) read_pending_job(app, *job_id, frame.now);
}

bool ai_processing_action(ModeContext ctx, guest::BoothSession&, views::processing::ProcessingScreenAction action,
                          const std::optional<std::string>& job_id) {
  if (action != views::processing::ProcessingScreenAction::RunAiJob) return false;
  if (job_id) start_ai_processing(ctx, AiJobRequest{AiJobRequest::Kind::RunJob, *job_id});
  return true;
}

constexpr views::processing::ProcessingJobKind kAiBoothJobs = processing_kind_of(guest::BoothMode::Ai);

void ai_processing_jobs(ModeContextOf<AiArea> ctx, views::processing::ProcessingPageView& view) {
  const AiArea& area = ctx.area;
  view.busy = area.ai_processing_rx.has_value();
  if (!area.ai_processing_status.empty()) view.status_lines.push_back(area.ai_processing_status);
  for (const ProcessingJob& j : area.ai_jobs)
    view.jobs.push_back({kAiBoothJobs, j.id, j.event_id, j.status, j.created_at, j.error.has_value()});
}

// The Event AI actions card of the selected AI Booth job.
bool ai_processing_card(App& app, views::processing::ProcessingJobKind kind, const std::string& job_id,
                        std::optional<views::processing::AiProcessingRequest>& request) {
  if (kind != kAiBoothJobs) return false;
  const AiArea& area = app.ai;
  auto it = std::ranges::find(area.ai_jobs, job_id, &ProcessingJob::id);
  if (it == area.ai_jobs.end()) return true;
  ui::space(12);
  request =
      views::processing::draw_event_actions_card(*it, area.ai_processing_rx.has_value(), app.account.backend_online);
  return true;
}

void ai_processing_request(ModeContext ctx, const views::processing::AiProcessingRequest& request) {
  AiJobRequest r{static_cast<AiJobRequest::Kind>(std::min<std::uint8_t>(request.kind, 8)), request.job_id};
  start_ai_processing(ctx, std::move(r));
}

// The account's AI settings.
void ai_reset_documents(const std::filesystem::path& data, std::string_view account_id, std::string_view,
                        ResetPlace place, std::vector<MachineDocument>& out) {
  if (place == ResetPlace::AccountSettings && !account_id.empty())
    out.push_back({data / "ai" / account_id / "settings.json"});
}

}  // namespace

std::shared_ptr<const ModeCaptureWork> ai_capture_work(std::optional<std::string> style) {
  return std::make_shared<AiCaptureWork>(std::move(style));
}

void poll_ai_catalog_rx(App& app, Frame&) {
  poll_slot(app.ai.ai_catalog_rx,
            [&](AccountResult<ai::FetchedCatalog> m) { apply_ai_catalog_message(app, std::move(m)); });
}
void drain_ai_progress_rx(App& app, Frame&) {
  // Every copy waiting this frame, in order; the receiving end stays until the run's last message.
  if (!app.ai.ai_progress_rx) return;
  for (AiJobProgress& m : app.ai.ai_progress_rx->drain()) apply_ai_progress(app, std::move(m));
}
void poll_ai_processing_rx(App& app, Frame&) {
  poll_slot(app.ai.ai_processing_rx, [&](AccountResult<std::vector<ai_processing::ProcessingJob>> m) {
    apply_ai_processing_message(app, std::move(m));
  });
}

const ModeHooks kAiMode{
    .name = "ai",
    .mode = BoothMode::Ai,
    .processed = true,
    .construct = [](ModeContext) { ai::install_readiness_source(); },
    .account_changed = own_area<load_account_ai_state>,  // AI settings and the cached AI Style catalog of the account
    .signed_out = own_area<stop_ai_run>,  // a running AI job stops between its steps; its saved work resumes later
    .settings_reset =
        own_area<+[](ModeContextOf<AiArea> ctx) { ctx.area.settings = ai_settings::default_ai_settings(); }>,
    .reset_documents = ai_reset_documents,
    .prepare_capture = ai_prepare_capture,
    .record_capture = ai_record_capture,
    .after_capture = ai_after_capture,
    .draw_phase = ai_draw_phase,
    .frame_step = ai_frame_step,
    .jobs_busy = own_area<ai_jobs_busy>,
    .settings_page = [](App& app, Frame&) { run_ai_page(app); },
    // The new job shows in the list.
    .processing_entered = own_area<+[](ModeContextOf<AiArea> ctx) { ctx.area.ai_jobs_account.reset(); }>,
    .processing_view = ai_processing_view,
    .processing_action = ai_processing_action,
    .processing_jobs = own_area<ai_processing_jobs>,
    .processing_card = ai_processing_card,
    .processing_request = ai_processing_request,
};

}  // namespace app
