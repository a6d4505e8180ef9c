// The Video AI mode's hooks: the Event's settings checked before the shot and the job saved with
// the last photo, the mode's own processing screen, the settings page, the Processing page's Video
// AI jobs and their card, the result block, and the job resumption's Video AI part.
#include "app/modes/video_ai/video_ai_mode.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <variant>

#include "app/jobs_capture.h"
#include "app/modes/video_ai/jobs_video_ai.h"
#include "app/modes/video_ai/video_ai_result_card.h"
#include "ui/widgets.h"
#include "views/modes/video_ai/video_ai_result.h"
#include "views/processing_page.h"

namespace app {

namespace {

using guest::BoothMode;

bool video_ai_prepare_capture(ModeContext ctx, const guest::BoothSession&, CaptureRequest& req) {
  auto settings = video_ai_capture_settings(req.account_id, req.event_id);
  if (!settings) {
    set_status(ctx, settings.error());
    return false;
  }
  req.mode_work = video_ai_capture_work(std::move(*settings));
  return true;
}

// The last photo saves the guest's Video AI job with the Event's settings.
class VideoAiCaptureWork final : public ModeCaptureWork {
 public:
  explicit VideoAiCaptureWork(std::optional<video_ai::VideoAiSettings> settings) : settings_(std::move(settings)) {}
  std::expected<void, std::string> run(const CaptureRequest& req, CaptureOutcome& out) const override {
    if (!req.final_shot) return {};
    auto job = create_guest_video_ai_job(req.account_id, req.event_id, out.photo, settings_);
    if (!job) return std::unexpected(std::move(job.error()));
    out.job_id = std::move(*job);
    return {};
  }

 private:
  std::optional<video_ai::VideoAiSettings> settings_;
};

guest::Outcome video_ai_record_capture(guest::BoothSession& s, std::string photo, CaptureOutcome& out) {
  return guest::record_video_ai_capture(s, std::move(photo), out.job_id);
}

// The guest's Video AI job starts at once once its photo is saved (online, not in preview), as
// the AI Booth's job does; the processing screen then follows it to the Result.
void video_ai_after_capture(ModeContextOf<VideoAiArea> ctx, const guest::BoothSession& s, const CaptureOutcome&) {
  if (s.phase != guest::BoothPhase::Processing) return;
  if (!s.job_id || !ctx.account.backend_online || ctx.shell.preview_mode) return;
  if (ctx.area.video_ai_rx) {
    ctx.area.guest_run_waiting = *s.job_id;
    return;
  }
  start_video_ai_upload(ctx, *s.job_id);
}

void video_ai_frame_step(App& app, Frame& frame, FramePlace place) {
  switch (place) {
    case FramePlace::QueueResults:
      queue_video_ai_results_for_upload(app, frame.now);
      break;
    case FramePlace::Jobs:
      poll_video_ai_rx(app, frame);
      poll_video_ai_gallery_rx(app, frame);
      break;
    default:
      break;
  }
}

bool video_ai_processing_screen(App& app, Frame& frame, const platform::Texture* photo) {
  run_video_ai_processing_screen(app, frame, photo);
  return true;
}

constexpr views::processing::ProcessingJobKind kVideoAiJobs = processing_kind_of(guest::BoothMode::ReviewAi);

void video_ai_processing_jobs(ModeContextOf<VideoAiArea> ctx, views::processing::ProcessingPageView& view) {
  load_video_ai_jobs(ctx);
  const VideoAiArea& v = ctx.area;
  if (!v.video_ai_status.empty()) view.status_lines.push_back(v.video_ai_status);
  // A Video AI job with its gallery link is listed as "uploaded".
  for (const auto& j : v.video_ai_jobs)
    view.jobs.push_back({kVideoAiJobs, j.id, j.event_id, j.gallery_url ? std::string("uploaded") : j.status,
                         j.created_at, j.error.has_value()});
}

// "Refresh jobs" reads them again at once.
void video_ai_processing_request(ModeContextOf<VideoAiArea> ctx,
                                 const views::processing::AiProcessingRequest& request) {
  if (request.kind != 0) return;
  ctx.area.video_ai_jobs_account.reset();
  load_video_ai_jobs(ctx);
}

bool video_ai_processing_card(App& app, views::processing::ProcessingJobKind kind, const std::string& job_id,
                              std::optional<views::processing::AiProcessingRequest>&) {
  if (kind != kVideoAiJobs) return false;
  ui::space(12);
  draw_video_ai_jobs_card(app, job_id);
  return true;
}

// The result screen's block of the session's job with both Result files saved.
class VideoAiResultBlock final : public ModeResultBlock {
 public:
  explicit VideoAiResultBlock(guest::VideoAiResultView view) : view_(std::move(view)) {}
  void draw() override {
    if (auto press = guest::draw_video_ai_result_block(view_)) press_ = std::move(press);
  }
  bool pressed() const override { return press_.has_value(); }
  void apply(App& app, Frame&, ResultScreenRequests& out) override {
    if (!press_) return;
    if (const auto* play = std::get_if<guest::PlayVideoAiResult>(&*press_)) out.play_video = play->video;
    if (std::holds_alternative<guest::StopVideoAiPreview>(*press_)) out.stop_video = true;
    if (const auto* tap = std::get_if<guest::VideoAiCardTap>(&*press_))
      apply_video_ai_card_action(app, tap->video, tap->action);
  }

 private:
  guest::VideoAiResultView view_;
  std::optional<guest::VideoAiResultAction> press_;
};

std::unique_ptr<ModeResultBlock> video_ai_result_block(App& app, Frame&, const guest::ResultSettings& s,
                                                       ResultScreenRequests&) {
  const auto& session = app.booth.session;
  if (session->mode != BoothMode::ReviewAi || !session->job_id) return nullptr;
  auto view = video_ai_result_view(app, *session->job_id, s.qr, s.download);
  if (!view) return nullptr;
  return std::make_unique<VideoAiResultBlock>(std::move(*view));
}

// The active Event's Video AI settings of the account.
void video_ai_reset_documents(const std::filesystem::path& data, std::string_view account_id, std::string_view event_id,
                              ResetPlace place, std::vector<MachineDocument>& out) {
  if (place == ResetPlace::EventSettings && !account_id.empty() && !event_id.empty())
    out.push_back({data / "video-ai" / account_id / event_id / "settings.json"});
}

}  // namespace

std::shared_ptr<const ModeCaptureWork> video_ai_capture_work(std::optional<video_ai::VideoAiSettings> settings) {
  return std::make_shared<VideoAiCaptureWork>(std::move(settings));
}

void poll_video_ai_rx(App& app, Frame&) {
  poll_slot(app.video_ai.video_ai_rx, [&](VideoAiRunMessage m) { apply_video_ai_run_message(app, std::move(m)); });
  // The slot is free again: the guest still waiting on the processing screen goes first.
  VideoAiArea& v = app.video_ai;
  if (v.video_ai_rx || !v.guest_run_waiting) return;
  const std::string job_id = *std::exchange(v.guest_run_waiting, std::nullopt);
  const auto& s = app.booth.session;
  if (s && s->phase == guest::BoothPhase::Processing && s->job_id == job_id && app.account.backend_online)
    start_video_ai_upload(app, job_id);
}
void poll_video_ai_gallery_rx(App& app, Frame&) {
  poll_slot(app.video_ai.video_ai_gallery_rx,
            [&](VideoAiGalleryMessage m) { apply_video_ai_gallery_message(app, std::move(m)); });
}

const ModeHooks kVideoAiMode{
    .name = "video_ai",
    .mode = BoothMode::ReviewAi,
    .processed = true,
    .construct = [](ModeContext) { register_video_ai_mode_upload(); },
    .account_changed = own_area<reset_video_ai_state>,  // the previous account's settings, jobs and their answers
    // A new guest: the last guest's Video AI status is not for them.
    .new_guest = own_area<+[](ModeContextOf<VideoAiArea> ctx) {
      ctx.area.video_ai_status.clear();
      ctx.area.guest_status.clear();
    }>,
    .reset_documents = video_ai_reset_documents,
    .prepare_capture = video_ai_prepare_capture,
    .record_capture = video_ai_record_capture,
    .after_capture = own_area<video_ai_after_capture>,
    .frame_step = video_ai_frame_step,
    .jobs_busy =
        own_area<+[](ModeReadingOf<VideoAiArea> ctx) { return ctx.area.video_ai_rx || ctx.area.video_ai_gallery_rx; }>,
    .resume_waiting_job = own_area<resume_video_ai_jobs>,
    .settings_page = [](App& app, Frame&) { run_video_ai_page(app); },
    .processing_screen = video_ai_processing_screen,
    .processing_jobs = own_area<video_ai_processing_jobs>,
    .processing_card = video_ai_processing_card,
    .processing_request = own_area<video_ai_processing_request>,
    .result_block = video_ai_result_block,
};

}  // namespace app
