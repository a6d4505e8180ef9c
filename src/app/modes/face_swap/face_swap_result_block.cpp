/*
 * Shows a Face Swap session's job on the result screen and turns the guest's presses into
 * requests. A block is built with a view of the job and of the frame state in FaceSwapArea, drawn,
 * and then asked to apply its press. Applying changes the frame state or notes a job id in
 * FaceSwapResultRequests, whose run step later starts the actual work. The automatic frame preview
 * uses the same requests, timed by frame_changed_at.
 */
#include "app/modes/face_swap/face_swap_result_block.h"

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include "app/modes/face_swap/face_swap_mode.h"
#include "app/modes/face_swap/jobs_face_swap_frames.h"
#include "app/modes/face_swap/jobs_face_swap_run.h"
#include "app/result_screen.h"
#include "app/result_sharing.h"
#include "face_swap/face_swap_job.h"
#include "views/modes/face_swap/face_swap_result.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// The block of the session's job, with its Frames section; the automatic frame preview 350 ms after
// the guest's last change.
guest::FaceSwapResultView face_swap_block_view(App& app, Frame& frame, const guest::ResultSettings& s,
                                               const face_swap_job::FaceSwapJob& job, ResultScreenRequests& out) {
  FaceSwapArea& a = app.face_swap;
  // The choices are asked for only when the job's frame state has just been taken over, not on
  // each frame.
  if (take_frame_state_from_job(app, job))
    start_face_swap_frame_choices(app, job.id, app.booth.session->config.photo_template_ids);
  guest::FaceSwapResultView fs;
  fs.uploaded = job.remote_result_id.has_value();
  if (s.qr) fs.gallery_qr = gallery_qr(app, guest::result_origin(app), job.print_id, job.share_code);
  fs.upload_enabled = app.account.backend_online && face_swap_jobs_idle(app);
  fs.frames = s.frame;
  // Frames can be edited until the Result is uploaded, and not while a run is under way.
  fs.frame_editing = !fs.uploaded && !a.capture_rx;
  fs.chosen_frame = a.frame_template_id;
  fs.frame_position = a.frame_position;
  // The view borrows thumbnail pointers from the area, so it must be drawn before frame_choices
  // changes.
  for (const FaceSwapFrameShown& c : a.frame_choices)
    fs.frame_choices.push_back({c.template_id, c.label, c.thumbnail ? &*c.thumbnail : nullptr});
  fs.frames_loading = a.frame_rx.has_value();
  fs.frames_hidden = a.frame_hidden;
  fs.preview_running = a.frame_preview_rx.has_value();
  if (a.frame_preview) fs.frame_preview = &*a.frame_preview;
  fs.frame_pending = s.frame && face_swap_frame_pending(app, job);
  out.frame_changes_pending = fs.frame_pending;
  // Waits for the guest to pause. After a change at 0 ms, a frame at 200 ms only asks for a
  // repaint 100 ms later; one at 360 ms requests the preview, unless an earlier preview still
  // runs. Clearing the time makes one change give one automatic preview.
  if (fs.frame_editing && a.frame_template_id && a.frame_changed_at) {
    if (frame.now - *a.frame_changed_at < 350ms || a.frame_preview_rx) {
      frame.request_repaint_after(100ms);
    } else {
      mode_result_requests<FaceSwapResultRequests>(out).frame_preview = job.id;
      a.frame_changed_at.reset();
    }
  }
  if (!fs.uploaded) frame.request_repaint_after(1s);  // an upload's or a frame job's outcome shows when it lands
  return fs;
}

// A press of the block carried out.
struct FaceSwapPressApplier {
  App& app;
  Frame& frame;
  ResultScreenRequests& out;

  // A request about the session's job (none without one).
  void request(std::optional<std::string> FaceSwapResultRequests::*kind) {
    // The member pointer selects which request gets the job id, so the presses share one session
    // check.
    if (app.booth.session && app.booth.session->job_id)
      mode_result_requests<FaceSwapResultRequests>(out).*kind = *app.booth.session->job_id;
  }
  void operator()(const guest::UploadFaceSwapResult&) { request(&FaceSwapResultRequests::upload); }
  void operator()(const guest::ChooseFrame& c) {
    FaceSwapArea& a = app.face_swap;
    a.frame_template_id = c.template_id;
    // The old preview shows the previous frame choice, so it goes at once.
    a.frame_preview.reset();
    if (c.template_id)
      a.frame_changed_at = frame.now;
    else
      a.frame_changed_at.reset();  // no automatic preview of "No Frame"
  }
  void operator()(const guest::MoveFramePhoto& m) {
    FaceSwapArea& a = app.face_swap;
    a.frame_position = {m.x, m.y};
    a.frame_preview.reset();
    // The time is set even with no frame chosen; the automatic preview also requires a template
    // id, so it then stays idle.
    a.frame_changed_at = frame.now;
  }
  void operator()(const guest::PreviewFrame&) {
    // A preview asked for by hand cancels the pending automatic one, which would repeat it.
    app.face_swap.frame_changed_at.reset();
    request(&FaceSwapResultRequests::frame_preview);
  }
  void operator()(const guest::ApplyFrame&) { request(&FaceSwapResultRequests::frame_apply); }
};

// Keeps the press from draw until apply, so that the area's state is not altered while the view
// still points into it.
class FaceSwapResultBlock final : public ModeResultBlock {
 public:
  explicit FaceSwapResultBlock(guest::FaceSwapResultView view) : view_(std::move(view)) {
    replaces_upload = true;  // the block shows the job's own QR and upload state
  }
  void draw() override {
    if (auto press = guest::draw_face_swap_result_block(view_)) press_ = std::move(press);
  }
  bool pressed() const override { return press_.has_value(); }
  void apply(App& app, Frame& frame, ResultScreenRequests& out) override {
    if (press_) std::visit(FaceSwapPressApplier{app, frame, out}, *press_);
  }

 private:
  guest::FaceSwapResultView view_;
  std::optional<guest::FaceSwapResultAction> press_;
};

}  // namespace

std::unique_ptr<ModeResultBlock> face_swap_result_block(App& app, Frame& frame, const guest::ResultSettings& s,
                                                        ResultScreenRequests& out) {
  // Without a readable job there is no block.
  auto job = session_face_swap_job(app);
  if (!job) return nullptr;
  return std::make_unique<FaceSwapResultBlock>(face_swap_block_view(app, frame, s, *job, out));
}

void face_swap_result_ended(const guest::BoothSession& s, ResultScreenRequests& out) {
  if (s.job_id) mode_result_requests<FaceSwapResultRequests>(out).session_ended = *s.job_id;
}

// Works from the job ids stored with the requests and does not look at the session, which may have
// ended by now.
void FaceSwapResultRequests::run(App& app, Frame& frame) {
  if (upload) start_face_swap_run(app, *upload);
  if (frame_apply) apply_face_swap_frame(app, frame, *frame_apply);
  if (frame_preview) start_face_swap_frame_preview(app, *frame_preview);
  if (session_ended) queue_face_swap_upload(app, *session_ended);
}

}  // namespace app
