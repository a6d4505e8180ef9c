// The Horoscope mode's hooks: the complete card round checked before the shot and the job saved
// with the photo, the card screen and its requests, the processing screen's job lines and presses,
// the Horoscope page, the Processing page's Horoscope jobs and their card, and the result block.
#include "app/modes/horoscope/horoscope_mode.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/guest_choice.h"
#include "app/jobs_capture.h"
#include "app/jobs_results.h"
#include "app/modes/horoscope/horoscope_choice.h"
#include "app/modes/horoscope/jobs_horoscope.h"
#include "app/modes/horoscope/jobs_horoscope_run.h"
#include "app/modes/processing_block.h"
#include "horoscope/horoscope_job.h"
#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/modes/horoscope/horoscope_job_view.h"
#include "views/processing_page.h"

namespace app {

namespace {

using guest::BoothMode;
using guest::BoothPhase;

bool horoscope_may_capture(ModeContext ctx) {
  if (horoscope_round_if_complete(ctx)) return true;
  set_status(ctx, "Choose and save a Horoscope card first");
  return false;
}

bool horoscope_prepare_capture(ModeContext ctx, const guest::BoothSession&, CaptureRequest& req) {
  req.mode_work = horoscope_capture_work(horoscope_round_if_complete(ctx));
  return true;
}

guest::Outcome horoscope_record_capture(guest::BoothSession& s, std::string photo, CaptureOutcome& out) {
  return guest::record_horoscope_capture(s, std::move(photo), out.job_id.value_or(""));
}

// The captured round is used: the card screen looks it up again and shuffles a new one.
void horoscope_after_capture(ModeContextOf<HoroscopeArea> ctx, const guest::BoothSession&, const CaptureOutcome&) {
  ctx.area.capture_checked_round.reset();
}

bool horoscope_draw_phase(App& app, Frame&, BoothPhase phase, BoothRequests& requests) {
  if (phase != BoothPhase::Horoscope) return false;
  auto own = std::make_shared<HoroscopeRequests>();
  draw_horoscope_card_screen(app, *own);
  requests.mode_requests = std::move(own);
  return true;
}

void horoscope_frame_step(App& app, Frame& frame, FramePlace place) {
  switch (place) {
    case FramePlace::QueueResults:
      queue_horoscope_results_for_upload(app, frame.now);
      break;
    case FramePlace::Jobs:
      poll_horoscope_job_rx(app, frame);
      poll_horoscope_run_rx(app, frame);
      poll_card_layout_load_rx(app, frame);
      poll_card_layout_save_rx(app, frame);
      break;
    case FramePlace::LateJobs:
      poll_horoscope_settings_rx(app, frame);
      poll_card_back_rx(app, frame);
      break;
    case FramePlace::ResumeOpenJobs:
      resume_horoscope_jobs(app);
      break;
    default:
      break;
  }
}

void horoscope_processing_press(App& app, guest::BoothSession& s, views::horoscope_job::ProcessingAction tap,
                                const std::optional<std::string>& job_id) {
  switch (tap) {
    case views::horoscope_job::ProcessingAction::RunJob:
      if (job_id) start_horoscope_job(app, *job_id);
      break;
    case views::horoscope_job::ProcessingAction::NewCardRound:
      guest::reset_booth_session(s);
      app.booth.capture_countdown_deadline.reset();
      break;
  }
}

// The processing screen's block: the session's job read (its card handed over once it exists).
std::unique_ptr<ModeProcessingBlock> horoscope_processing_block(App& app, Frame&, const std::optional<std::string>&) {
  return make_processing_block<views::horoscope_job::draw_processing_actions, horoscope_processing_press>(
      horoscope_processing_view(app));
}

constexpr views::processing::ProcessingJobKind kHoroscopeJobs = processing_kind_of(guest::BoothMode::Horoscope);

void horoscope_processing_jobs(ModeContextOf<HoroscopeArea> ctx, views::processing::ProcessingPageView& view) {
  reload_horoscope_jobs(ctx);
  const HoroscopeArea& h = ctx.area;
  for (const auto& j : h.horoscope_jobs)
    view.jobs.push_back({kHoroscopeJobs, j.id, j.eventId, j.status, j.createdAt, j.error.has_value()});
  if (!h.result_status.empty()) view.status_lines.push_back(h.result_status);
}

bool horoscope_processing_card(App& app, views::processing::ProcessingJobKind kind, const std::string& job_id,
                               std::optional<views::processing::AiProcessingRequest>&) {
  if (kind != kHoroscopeJobs) return false;
  ui::space(12);
  ui::plain_card([&] { draw_horoscope_jobs_card(app, job_id); });
  return true;
}

// "Refresh jobs" reads them again at once.
void horoscope_processing_request(ModeContextOf<HoroscopeArea> ctx,
                                  const views::processing::AiProcessingRequest& request) {
  if (request.kind != 0) return;
  ctx.area.horoscope_jobs_account.reset();
  reload_horoscope_jobs(ctx);
}

// The Horoscope request of the result screen: leaving the Result queues its Gallery upload.
class HoroscopeResultRequests final : public ModeResultRequests {
 public:
  std::optional<std::string> session_ended;  // the job whose Result was left
  void run(App& app, Frame&) override {
    if (session_ended) queue_horoscope_upload(app, *session_ended);
  }
};

// The result screen's block of the session's job (its status text also without a job).
class HoroscopeResultBlock final : public ModeResultBlock {
 public:
  explicit HoroscopeResultBlock(views::horoscope_job::ResultBlockView view) : view_(std::move(view)) {
    // With its job the block shows that job's own QR and upload state; the upload queue's job of the
    // same card would only show them a second time.
    skips_upload_lookup = view_.job_found;
  }
  void draw() override {
    if (auto tap = views::horoscope_job::draw_result_block(view_)) tap_ = tap;
  }
  bool pressed() const override { return tap_.has_value(); }
  void apply(App& app, Frame&, ResultScreenRequests&) override {
    if (tap_) apply_horoscope_block_tap(app, *tap_);
  }

 private:
  views::horoscope_job::ResultBlockView view_;
  std::optional<views::horoscope_job::ResultBlockAction> tap_;
};

std::unique_ptr<ModeResultBlock> horoscope_result_screen_block(App& app, Frame&, const guest::ResultSettings& s,
                                                               ResultScreenRequests&) {
  if (app.booth.session->mode != BoothMode::Horoscope) return nullptr;
  return std::make_unique<HoroscopeResultBlock>(horoscope_result_block(app, s.qr));
}

void horoscope_result_ended(const guest::BoothSession& s, ResultScreenRequests& out) {
  if (s.job_id) mode_result_requests<HoroscopeResultRequests>(out).session_ended = *s.job_id;
}

std::optional<std::string> horoscope_booth_hand_off_job(ModeReading ctx) {
  const guest::BoothSession& s = *ctx.booth.session;
  if (s.phase != BoothPhase::Result) return std::nullopt;
  return s.job_id;
}

// The account's Horoscope settings and their selection cache.
void horoscope_reset_documents(const std::filesystem::path& data, std::string_view account_id, std::string_view,
                               ResetPlace place, std::vector<MachineDocument>& out) {
  if (place != ResetPlace::AccountSettings || account_id.empty()) return;
  out.push_back({data / account_id / "horoscope-settings.json"});
  out.push_back({data / "selection-cache" / account_id / "horoscope-settings.json"});
}

// The photo saves the guest's Horoscope job with the card round.
class HoroscopeCaptureWork final : public ModeCaptureWork {
 public:
  explicit HoroscopeCaptureWork(std::optional<horoscope_session::HoroscopeRound> round) : round_(std::move(round)) {}
  std::expected<void, std::string> run(const CaptureRequest&, CaptureOutcome& out) const override {
    if (!round_) return std::unexpected(std::string("Horoscope round missing"));
    auto root = horoscope_job::processing_root();
    if (!root) return std::unexpected(root.error().text);
    auto job = horoscope_job::create_job(*root, *round_, out.photo);
    if (!job) return std::unexpected(job.error().text);
    out.job_id = job->id;
    return {};
  }

 private:
  std::optional<horoscope_session::HoroscopeRound> round_;
};

}  // namespace

bool HoroscopeRequests::run(App& app) const {
  if (load_horoscope_catalog) start_horoscope_settings_sync(app, std::nullopt);
  const bool round = use_birthday || horoscope_card || shuffle_horoscope_round;
  if (round) apply_horoscope_round_requests(app, *this);
  return round;
}

std::shared_ptr<const ModeCaptureWork> horoscope_capture_work(std::optional<horoscope_session::HoroscopeRound> round) {
  return std::make_shared<HoroscopeCaptureWork>(std::move(round));
}

void poll_horoscope_job_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_job_rx,
            [&](AccountResult<HoroscopeJobMessage> m) { apply_horoscope_job_message(app, std::move(m)); });
}
void poll_horoscope_run_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_run_rx,
            [&](AccountResult<HoroscopeJobMessage> m) { apply_horoscope_run_message(app, std::move(m)); });
}
void poll_card_layout_load_rx(App& app, Frame&) {
  poll_slot(app.horoscope.card_layout_load_rx,
            [&](WorkerResult<CardLayoutLoaded> m) { apply_card_layout_load_message(app, std::move(m)); });
}
void poll_card_layout_save_rx(App& app, Frame&) {
  poll_slot(app.horoscope.card_layout_save_rx, [&](WorkerResult<horoscope_card::SharedCardLayout> m) {
    apply_card_layout_save_message(app, std::move(m));
  });
}
void poll_horoscope_settings_rx(App& app, Frame&) {
  poll_slot(app.horoscope.horoscope_settings_rx,
            [&](WorkerResult<HoroscopeCatalogMessage> m) { apply_horoscope_settings_message(app, std::move(m)); });
}
void poll_card_back_rx(App& app, Frame&) {
  poll_slot(app.horoscope.card_back_rx,
            [&](WorkerResult<horoscope::CardBack> m) { apply_card_back_message(app, std::move(m)); });
}

const ModeHooks kHoroscopeMode{
    .name = "horoscope",
    .mode = BoothMode::Horoscope,
    .processed = true,
    .construct = [](ModeContext) { register_horoscope_queue_upload(); },
    // The previous account's catalog, round and editor; its jobs' answers are dropped.
    .account_changed = own_area<+[](ModeContextOf<HoroscopeArea> ctx) {
      // The message about a Result stays with the Result on show, as the result screen's state does.
      HoroscopeArea& h = ctx.area;
      HoroscopeArea fresh;
      fresh.result_status = std::move(h.result_status);
      fresh.result_status_job = std::move(h.result_status_job);
      h = std::move(fresh);
    }>,
    .reset_documents = horoscope_reset_documents,
    .capture_without_template = true,
    .may_capture = horoscope_may_capture,
    .prepare_capture = horoscope_prepare_capture,
    .record_capture = horoscope_record_capture,
    .after_capture = own_area<horoscope_after_capture>,
    .draw_phase = horoscope_draw_phase,
    .frame_step = horoscope_frame_step,
    .settings_page = [](App& app, Frame&) { run_horoscope_page(app); },
    // Leaving the booth page on a Horoscope Result hands it to the Gallery upload.
    .booth_hand_off_job = horoscope_booth_hand_off_job,
    .hand_off_result = queue_horoscope_upload,
    .processing_block = horoscope_processing_block,
    .processing_jobs = own_area<horoscope_processing_jobs>,
    .processing_card = horoscope_processing_card,
    .processing_request = own_area<horoscope_processing_request>,
    .result_block = horoscope_result_screen_block,
    .result_ended = horoscope_result_ended,
};

}  // namespace app
