// The photo mode's hooks: the Result composed with the last photo (unless the Template is chosen
// after the photos), the Template prompt after the mode was chosen, the Template choice after the
// photos, and BACK on the capture screen of an Event whose Template is chosen at the end or at
// random.
#include "app/modes/photo/photo_mode.h"

#include <nlohmann/json.hpp>
#include <random>
#include <utility>
#include <vector>

#include "app/guest_choice.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/jobs_compose.h"

namespace app {

namespace {

using guest::BoothMode;
using guest::BoothPhase;

// The last photo of a session whose Template was chosen first composes and saves the Result.
class PhotoCaptureWork final : public ModeCaptureWork {
 public:
  std::expected<void, std::string> run(const CaptureRequest& req, CaptureOutcome& out) const override {
    if (!req.final_shot || req.deferred) return {};
    std::vector<results::Photo> photos = req.captures;
    photos.push_back(out.photo);
    auto saved =
        save_session_result(req.load_template, req.template_id, req.account_id, req.event_id, photos, req.share_origin);
    if (!saved) {
      // The photo was taken: what failed is its Result's save.
      out.save_failure = "Could not save Result: " + saved.error();
      return {};
    }
    out.result_preview = result_preview_picture(saved->resultPath);
    out.saved_result = std::move(*saved);
    return {};
  }
};

bool photo_prepare_capture(ModeContext, const guest::BoothSession&, CaptureRequest& req) {
  req.mode_work = photo_capture_work();
  return true;
}

bool photo_draw_phase(App& app, Frame&, BoothPhase phase, BoothRequests& requests) {
  if (phase != BoothPhase::ResultTemplate) return false;
  draw_deferred_template_choice(app, requests);
  return true;
}

bool photo_run_requests(App& app, const BoothRequests& out) {
  if (out.mode_chosen) {
    static std::mt19937_64 rng{std::random_device{}()};
    apply_photo_template_prompt(app, [] { return rng(); });
  }
  if (out.deferred_template_chosen) start_compose_result(app);
  return out.mode_chosen || out.deferred_template_chosen;
}

// BACK on the capture screen starts over when the Event chooses the Template at the end or at random.
bool photo_back_restarts(ModeReading ctx, const guest::BoothSession& s) {
  const nlohmann::json* event = booth_active_event(ctx.account);
  return s.phase == BoothPhase::Capture && event && prompt_is_end_or_random(event_photo_template_prompt(*event));
}

}  // namespace

std::shared_ptr<const ModeCaptureWork> photo_capture_work() { return std::make_shared<PhotoCaptureWork>(); }

const ModeHooks kPhotoMode{
    .name = "photo",
    .mode = BoothMode::Photo,
    .prepare_capture = photo_prepare_capture,
    .back_restarts = photo_back_restarts,
    .draw_phase = photo_draw_phase,
    .run_requests = photo_run_requests,
};

}  // namespace app
