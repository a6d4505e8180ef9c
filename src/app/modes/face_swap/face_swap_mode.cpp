// The Face Swap mode's hooks: the guest's Style checked before the shot and its job saved with the
// photo, the type and Style screens, the processing screen's job lines and presses, the Face Swap
// page, the Processing page's Face Swap jobs and their card, and the result screen's block.
#include "app/modes/face_swap/face_swap_mode.h"

#include <memory>
#include <utility>

#include <imgui.h>

#include "app/guest_choice.h"
#include "app/jobs_capture.h"
#include "app/modes/face_swap/face_swap_choice.h"
#include "app/modes/face_swap/face_swap_result_block.h"
#include "app/modes/face_swap/jobs_face_swap.h"
#include "app/modes/face_swap/jobs_face_swap_frames.h"
#include "app/modes/face_swap/jobs_face_swap_run.h"
#include "app/modes/processing_block.h"
#include "face_swap/face_swap_job.h"
#include "ui/cards.h"
#include "ui/textures.h"
#include "ui/widgets.h"
#include "views/modes/face_swap/face_swap_job_card.h"
#include "views/modes/face_swap/face_swap_processing.h"
#include "views/processing_page.h"

namespace app {

namespace {

using guest::BoothMode;
using guest::BoothPhase;

// The guest's Style must still be in the account's catalog.
bool face_swap_may_capture(ModeContext ctx) {
  // The status is set before the refusal so that the guest sees why no shot is taken.
  if (session_face_swap_style(ctx)) return true;
  set_status(ctx, std::string(kFaceSwapStyleGone));
  return false;
}

// Looks the Style up again instead of relying on face_swap_may_capture, because a catalog refresh
// can remove it between the two hooks. The Style found is moved into the capture work as a value,
// so a later refresh of the list does not change what this photo's job is saved with.
bool face_swap_prepare_capture(ModeContext ctx, const guest::BoothSession&, CaptureRequest& req) {
  std::optional<face_swap::FaceSwapStyle> style = session_face_swap_style(ctx);
  if (!style) {
    set_status(ctx, std::string(kFaceSwapStyleGone));
    return false;
  }
  req.mode_work = face_swap_capture_work(std::move(style));
  return true;
}

// The photo saves the guest's Face Swap job with the Style chosen.
class FaceSwapCaptureWork final : public ModeCaptureWork {
 public:
  // Takes an optional because face_swap_capture_work can be called without a Style; the empty
  // value is passed on to create_guest_face_swap_job, which reports the error.
  explicit FaceSwapCaptureWork(std::optional<face_swap::FaceSwapStyle> style) : style_(std::move(style)) {}
  // Works from the request and its own Style alone and never touches App. A job that cannot be
  // saved becomes the error of the capture; otherwise the new id goes into the outcome, where
  // face_swap_record_capture picks it up for the session.
  std::expected<void, std::string> run(const CaptureRequest& req, CaptureOutcome& out) const override {
    auto job = create_guest_face_swap_job(req.account_id, req.event_id, style_, out.photo);
    if (!job) return std::unexpected(std::move(job.error()));
    out.job_id = std::move(*job);
    return {};
  }

 private:
  std::optional<face_swap::FaceSwapStyle> style_;
};

// Ties the photo and its job to the session. An outcome without a job id is recorded with an empty
// string.
guest::Outcome face_swap_record_capture(guest::BoothSession& s, std::string photo, CaptureOutcome& out) {
  return guest::record_face_swap_capture(s, std::move(photo), out.job_id.value_or(""));
}

void face_swap_after_capture(ModeContextOf<FaceSwapArea> ctx, const guest::BoothSession& s, const CaptureOutcome&) {
  // Clearing jobs_account marks the job list as unread, the same step that "Refresh jobs" takes.
  // In other phases the list is left as it is.
  if (s.phase == BoothPhase::Processing) ctx.area.jobs_account.reset();  // the new job shows in the list
}

// The face guide over the live picture.
void face_swap_capture_view(ModeReading ctx, guest::CaptureView& view) {
  view.face_guide = guest::FaceGuideOval{ctx.booth.face_guide.scale, ctx.booth.face_guide.offset_y};
}

// The return value tells the caller whether the phase was drawn here. Face Swap has screens of its
// own for two phases and answers false for the others.
bool face_swap_draw_phase(App& app, Frame&, BoothPhase phase, BoothRequests&) {
  if (phase == BoothPhase::FaceSwapTypes) {
    draw_face_swap_type_choice(app);
    return true;
  }
  if (phase == BoothPhase::Templates) {
    draw_face_swap_style_choice(app);
    return true;
  }
  return false;
}

// Called with a place in the frame, and does just the work that belongs there. Most places drain a
// receiver slot into its apply step, so job outcomes reach the app's state at fixed points of the
// frame. A place without Face Swap work falls to the default and does nothing.
void face_swap_frame_step(App& app, Frame& frame, FramePlace place) {
  switch (place) {
    case FramePlace::Catalogs:
      poll_face_swap_styles_rx(app, frame);
      poll_face_swap_settings_rx(app, frame);
      break;
    case FramePlace::QueueResults:
      queue_face_swap_results_for_upload(app, frame.now);
      break;
    case FramePlace::CaptureJobs:
      poll_face_swap_capture_rx(app, frame);
      break;
    case FramePlace::LateJobs:
      poll_face_swap_run_rx(app, frame);
      break;
    case FramePlace::ResumeOpenJobs:
      // The upload request is retried before open jobs are resumed.
      retry_face_swap_upload_request(app);
      resume_face_swap_jobs(app);
      break;
    case FramePlace::FramePolls:
      poll_face_swap_frame_preview_rx(app, frame);
      poll_face_swap_frame_rx(app, frame);
      break;
    case FramePlace::PageRefreshes:
      face_swap_page_refreshes(app, frame);
      break;
    default:
      break;
  }
}

// The Face Swap session's job as the screen shows it, read afresh each frame.
views::processing::FaceSwapProcessingView face_swap_processing_view(const App& app, const std::string& job_id) {
  using V = views::processing::FaceSwapProcessingView;
  V v;
  v.job_id = job_id;
  // A run takes the capture_rx slot, so the run button stays off while one is under way, whichever
  // job it is for.
  v.run_enabled = app.account.backend_online && !app.face_swap.capture_rx;
  auto root = face_swap_job::face_swap_processing_folder();
  // Without an account or a processing folder there is nowhere to read the job from, so the view
  // says Missing before any file is touched.
  if (!app.account.account_id || !root) {
    v.read = V::Read::Missing;
    return v;
  }
  // The load has three outcomes: an error gives Failed with its text, a job gives Found with its
  // status, and a read that finds no job leaves the view's read state at its default.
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

// Carries out a press on the processing screen. The session is changed only by the two choices
// that go back, another Style or a retake; a run leaves it alone and needs a job id.
void face_swap_processing_press(App& app, guest::BoothSession& s, views::processing::FaceSwapProcessingAction action,
                                const std::optional<std::string>& job_id) {
  using Action = views::processing::FaceSwapProcessingAction;
  switch (action) {
    case Action::RunJob:
      if (job_id) start_face_swap_capture_job(app, *job_id);
      break;
    case Action::ChooseAnotherStyle:
      guest::reset_booth_session(s);
      // The countdown deadline lives outside the session, so resetting the session does not clear
      // it; left in place, it would carry over into the guest's next choice.
      app.booth.capture_countdown_deadline.reset();
      set_status(app, "Choose a Style with two visible faces");
      break;
    case Action::Retake:
      // The session can refuse a retake; its reason is then shown instead of the instruction.
      if (auto ok = guest::retake_face_swap(s); ok)
        set_status(app, "Retake the photo with visible faces");
      else
        set_status(app, std::string(ok.error()));
      break;
  }
}

// The processing screen's block of the session's job, with the host's Skip part after it.
std::unique_ptr<ModeProcessingBlock> face_swap_processing_block(App& app, Frame&,
                                                                const std::optional<std::string>& job_id) {
  // The two template arguments pair the drawing function with the handler of its presses. The view
  // is built here, on the call, and a session without a job id gets a default view.
  return make_processing_block<views::processing::draw_face_swap_processing_actions, face_swap_processing_press>(
      job_id ? face_swap_processing_view(app, *job_id) : views::processing::FaceSwapProcessingView{}, true);
}

// Tags the jobs listed below, so that face_swap_processing_card can tell its own selection from
// another kind's.
constexpr views::processing::ProcessingJobKind kFaceSwapJobs = processing_kind_of(guest::BoothMode::FaceSwap);

// Adds this mode's rows to the Processing page. The reload comes first, so that both the notice
// and the rows reflect what was just read. A row carries only whether the job has an error; the
// text itself is shown by the card.
void face_swap_processing_jobs(ModeContextOf<FaceSwapArea> ctx, views::processing::ProcessingPageView& view) {
  reload_face_swap_jobs(ctx);
  const FaceSwapArea& area = ctx.area;
  if (!area.jobs_notice.empty()) view.status_lines.push_back(area.jobs_notice);
  for (const face_swap_job::FaceSwapJob& j : area.jobs)
    view.jobs.push_back({kFaceSwapJobs, j.id, j.event_id, j.status, j.created_at, j.error.has_value()});
}

// "Refresh jobs" reads them again at once.
void face_swap_processing_request(ModeContextOf<FaceSwapArea> ctx,
                                  const views::processing::AiProcessingRequest& request) {
  // Kind 0 is the one request handled here. Clearing jobs_account first makes the reload treat the
  // list as unread.
  if (request.kind != 0) return;
  ctx.area.jobs_account.reset();
  reload_face_swap_jobs(ctx);
}

// The card of the selected Face Swap job, and the step it asked for.
bool face_swap_processing_card(App& app, views::processing::ProcessingJobKind kind, const std::string& selected,
                               std::optional<views::processing::AiProcessingRequest>&) {
  // False means the selected job is of another kind and nothing was drawn.
  if (kind != kFaceSwapJobs) return false;
  draw_face_swap_jobs_card(app, selected);
  return true;
}

}  // namespace

std::shared_ptr<const ModeCaptureWork> face_swap_capture_work(std::optional<face_swap::FaceSwapStyle> style) {
  return std::make_shared<FaceSwapCaptureWork>(std::move(style));
}

// Builds the card's view from the job list in memory, draws it, then carries out the press. A
// selected id that is no longer in the list leaves view.job empty, and the card is still drawn.
void draw_face_swap_jobs_card(App& app, const std::string& selected) {
  FaceSwapArea& area = app.face_swap;
  views::processing::FaceSwapJobCardView view;
  view.selected_id = selected;
  // Run and Upload wait on different slots, so an upload in progress does not disable Run, and a
  // run in progress does not disable Upload.
  view.run_enabled = app.account.backend_online && !area.capture_rx;
  view.upload_enabled = app.account.backend_online && !area.run_rx;
  for (const face_swap_job::FaceSwapJob& j : area.jobs)
    if (j.id == selected) {
      view.job = views::processing::FaceSwapJobCardView::Job{j.style_name, j.style_type, j.status, j.error};
      break;
    }
  // The stored preview holds a job id and perhaps a picture. It is shown only for the job it was
  // made for, so selecting another job does not show the wrong Result. The view borrows a pointer
  // into the area, which must stay unchanged until the card is drawn.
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
    // Stays empty if the result path or its texture cannot be had. The entry is stored all the
    // same and replaces the preview of an earlier job, so a failed load does not leave an old
    // picture behind.
    std::optional<platform::Texture> picture;
    for (const face_swap_job::FaceSwapJob& j : area.jobs)
      if (j.id == selected)
        if (auto path = face_swap_job::face_swap_result_path(j, *root))
          if (auto t = texture_from_preview_cache(ImGui::GetCurrentContext(), *path, "face-swap-saved-result"))
            picture = std::move(*t);
    // Replacing the preview destroys the texture that view.preview may point to, so this has to
    // come after the draw call.
    area.result_preview.emplace(selected, std::move(picture));
  }
  // Asks for another frame, in which the outcome of the press can be seen.
  platform::wake_gui();
}

// Hands a finished Styles message to its apply step, which drops it if the account has changed
// since the job began.
void poll_face_swap_styles_rx(App& app, Frame&) {
  poll_slot(app.face_swap.styles_rx,
            [&](FaceSwapStylesMessage m) { apply_face_swap_styles_message(app, std::move(m)); });
}
void poll_face_swap_settings_rx(App& app, Frame&) {
  poll_slot(app.face_swap.settings_rx,
            [&](AccountResult<face_swap::FaceSwapSettings> m) { apply_face_swap_settings_message(app, std::move(m)); });
}
// The slot names do not match the message names: capture_rx carries the outcome of a job's run,
// while run_rx carries the outcome of its gallery upload.
void poll_face_swap_capture_rx(App& app, Frame&) {
  poll_slot(app.face_swap.capture_rx, [&](FaceSwapRunMessage m) { apply_face_swap_run_message(app, std::move(m)); });
}
void poll_face_swap_run_rx(App& app, Frame&) {
  poll_slot(app.face_swap.run_rx, [&](FaceSwapUploadMessage m) { apply_face_swap_upload_message(app, std::move(m)); });
}
void poll_face_swap_frame_preview_rx(App& app, Frame&) {
  poll_slot(app.face_swap.frame_preview_rx,
            [&](FaceSwapFramePreviewMessage m) { apply_face_swap_frame_preview_message(app, std::move(m)); });
}
void poll_face_swap_frame_rx(App& app, Frame&) {
  poll_slot(app.face_swap.frame_rx,
            [&](FaceSwapFrameChoicesMessage m) { apply_face_swap_frame_choices_message(app, std::move(m)); });
}

// The table through which the app reaches this mode. Handlers wrapped in own_area take a context
// narrowed to FaceSwapArea; the others take the general context or App itself. For a photo,
// may_capture and prepare_capture can refuse, the work then runs, and record_capture and
// after_capture take its outcome. Designated initialisers must keep the order in which ModeHooks
// declares its fields, or the table does not compile.
const ModeHooks kFaceSwapMode{
    .name = "face_swap",
    .mode = BoothMode::FaceSwap,
    .processed = true,
    .construct =
        [](ModeContext ctx) {
          // The stored face guide is read at construction, so capture_view has it before the first
          // picture.
          load_face_guide(ctx);
          install_face_swap_queue_upload();
        },
    .account_changed = own_area<reset_face_swap_state>,  // the previous account's Styles, thumbnails and settings
    .preview_sample = own_area<preview_sample_face_swap>,
    .capture_without_template = true,
    .may_capture = face_swap_may_capture,
    .prepare_capture = face_swap_prepare_capture,
    .record_capture = face_swap_record_capture,
    .after_capture = own_area<face_swap_after_capture>,
    .capture_view = face_swap_capture_view,
    .draw_phase = face_swap_draw_phase,
    .frame_step = face_swap_frame_step,
    .jobs_busy = [](ModeReading ctx) { return !face_swap_jobs_idle(ctx); },
    .resume_waiting_job = own_area<resume_face_swap_job_run>,
    .settings_page = [](App& app, Frame&) { run_face_swap_page(app); },
    // The saved Result's preview image is let go of on leaving the Face Swap page.
    .page_switched = own_area<+[](ModeContextOf<FaceSwapArea> ctx, std::string_view page_id) {
      if (page_id != "faceSwap") ctx.area.result_preview.reset();
    }>,
    .processing_block = face_swap_processing_block,
    .processing_jobs = own_area<face_swap_processing_jobs>,
    .processing_card = face_swap_processing_card,
    .processing_request = own_area<face_swap_processing_request>,
    .result_block = face_swap_result_block,
    .result_ended = face_swap_result_ended,
};

}  // namespace app
