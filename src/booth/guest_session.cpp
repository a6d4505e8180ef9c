/*
 * Carries one guest visit from the mode choice through the camera to a finished result by checking
 * and editing a BoothSession. The phase is never assigned here: new_booth_session calls
 * enter_first_phase, and later moves hand an event to fire after the session fields are filled in.
 * Photos take one of three routes: composed with the last shot, shot first and matched to a
 * Template afterwards, or sent to a job whose id comes with the last photo. Animated mode instead
 * waits for a recording. The phase, the shot count and the number of captures together decide
 * which call is accepted next.
 */
#include "booth/guest_session.h"

#include <algorithm>

#include "base/uuid.h"

namespace guest {
namespace {

// The error holds a view, not a copy, so the text must outlive the Outcome. The sentences written
// in this file are string literals, which live as long as the program.
std::unexpected<std::string_view> refuse(std::string_view text) { return std::unexpected(text); }

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The error_code overload turns a missing or unreadable path into false instead of an exception,
// so callers can treat it as not ready.
bool regular_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Checks nothing itself: the callers validate the Template id and the count first, because both
// are written before the event is fired.
Outcome start_capture_with(BoothSession& s, GuestEvent event, std::string_view template_id, unsigned shot_count) {
  s.template_id = std::string(template_id);
  s.shot_count = shot_count;
  return fire(s, event);  // the photos, result and job of an earlier try go
}

// Shared gate for the recording operations. With shot_count 3 it accepts a photo while 0, 1 or 2
// are stored and refuses a fourth; a count of 0 accepts none.
bool capture_expected(const BoothSession& s, const std::string& photo) {
  return s.phase == BoothPhase::Capture && s.captures.size() < s.shot_count && !photo.empty();
}

}  // namespace

Outcome set_job_result(BoothSession& s, BoothMode mode, std::filesystem::path path, std::string_view not_ready) {
  // The file test comes last, so the disk is touched only once the session is known to wait for
  // this mode's job. The path is not compared with job_id; the caller must pass the result of the
  // session's own job.
  if (s.mode != mode || s.phase != BoothPhase::Processing || !s.job_id || !regular_file(path)) return refuse(not_ready);
  s.result_path = std::move(path);
  return fire(s, GuestEvent::ResultReady);
}

std::optional<std::string> initial_ai_style(const BoothConfig& c) {
  // With two or more styles the guest has to pick, and with none there is nothing to preset, so
  // both cases give nullopt.
  if (c.first_mode == BoothMode::Ai && c.ai_styles.size() == 1) return c.ai_styles.front();
  return std::nullopt;
}

BoothSession new_booth_session(BoothConfig config) {
  BoothSession s;
  s.config = std::move(config);
  // Read from s.config, because the parameter was moved from on the line before. The mode is set
  // before enter_first_phase is given the session.
  s.mode = s.config.first_mode;
  enter_first_phase(s);
  // Set after enter_first_phase, so nothing that call does to the session can undo the preset
  // style.
  s.ai_style = initial_ai_style(s.config);
  return s;
}

// The Outcome is dropped on purpose in these void wrappers: a caller that needs to know whether
// the step changed has to look at the session.
void reset_booth_session(BoothSession& s) { (void)fire(s, GuestEvent::Reset); }

void restart_booth_session(BoothSession& s) { (void)fire(s, GuestEvent::Restart); }

void press_start(BoothSession& s) { (void)fire(s, GuestEvent::Start); }

void leave_mode_cards(BoothSession& s) { (void)fire(s, GuestEvent::LeaveModeCards); }

bool mode_cards_shown(const BoothSession& s) { return current_step(s) == GuestStep::ModeCards; }

Outcome select_booth_mode(BoothSession& s, BoothMode m) {
  const auto& modes = s.config.enabled_modes;
  if (std::find(modes.begin(), modes.end(), m) == modes.end()) return refuse("mode is not enabled for this Event");
  if (s.phase != BoothPhase::Home) return refuse("mode can only be changed at the start");
  if (m == BoothMode::Ai && s.config.ai_styles.empty()) return refuse("No AI styles are enabled");
  s.mode = m;
  // Style choices belong to the mode they were made in, so choosing a mode, even the same one
  // again, drops them.
  s.ai_style.reset();
  s.face_swap_type.reset();
  s.face_swap_style.reset();
  // A single usable style is chosen at once: the flow goes on to the Templates.
  if (m == BoothMode::Ai && s.config.ai_styles.size() < 2) s.ai_style = s.config.ai_styles.front();
  return fire(s, GuestEvent::ChooseMode);
}

Outcome choose_ai_style(BoothSession& s, std::string_view id) {
  if (s.mode != BoothMode::Ai || s.phase != BoothPhase::AiStyles || !contains(s.config.ai_styles, id))
    return refuse("AI style is not available");
  // The style is stored before make_mode_choice, which checks only the step and knows nothing of
  // what was chosen.
  s.ai_style = std::string(id);
  return make_mode_choice(s);
}

Outcome choose_face_swap_type(BoothSession& s, std::string_view t) {
  if (s.mode != BoothMode::FaceSwap || s.phase != BoothPhase::FaceSwapTypes ||
      (t != "male" && t != "female" && t != "couple"))
    return refuse("Face Swap type is not available");
  s.face_swap_type = std::string(t);
  // A style is accepted only together with the current type, so a new type makes the old style
  // meaningless. Without this, record_face_swap_capture would still find a style set.
  s.face_swap_style.reset();
  return make_mode_choice(s);
}

// The caller passes the type its style was offered under. If it differs from the stored one, say
// "male" against "couple", the choice is refused rather than mixing the two.
Outcome choose_face_swap_style(BoothSession& s, std::string_view owner, std::string_view style, std::string_view type) {
  if (s.mode != BoothMode::FaceSwap || s.phase != BoothPhase::Templates || !s.face_swap_type ||
      *s.face_swap_type != type || owner.empty() || style.empty())
    return refuse("Face Swap Style is not available");
  s.face_swap_style = std::pair<std::string, std::string>(owner, style);
  // No Template gives a count here, and the Face Swap rule is single_shot, so record_job_capture
  // refuses any count other than 1.
  s.shot_count = 1;
  return fire(s, GuestEvent::ChooseFaceSwapStyle);
}

Outcome choose_horoscope_card(BoothSession& s) {
  if (s.mode != BoothMode::Horoscope || s.phase != BoothPhase::Horoscope)
    return refuse("Horoscope card choice is not active");
  return make_mode_choice(s);
}

Outcome make_mode_choice(BoothSession& s) {
  // Both tests are needed: the first ties the step to the session's mode, the second refuses a
  // mode whose first step is not a choice.
  if (s.phase != mode_identity::identity(s.mode).first_step || !mode_identity::is_choice_step(s.phase))
    return refuse("mode choice is not active");
  // When the camera comes next no Template call will set the count, so a number left from earlier
  // would decide how many photos are taken.
  if (mode_identity::step_after_choice(s.phase) == BoothPhase::Capture) s.shot_count = 1;
  return fire(s, choice_made(s.phase));
}

Outcome choose_template(BoothSession& s, std::string_view id, unsigned n) {
  if (s.mode == BoothMode::FaceSwap) return refuse("Choose a Face Swap Style instead");
  if (s.phase != BoothPhase::Templates) return refuse("Template selection is not active");
  if (!contains(s.config.photo_template_ids, id)) return refuse("Template is not prepared for this Event");
  if (n < 1 || n > 32) return refuse("Template shot count is invalid");
  // The "realistic" style needs a reference for each shot of the Template, not for each one
  // configured. With ready flags true, true, false a Template of 2 shots passes and one of 3 is
  // refused.
  if (s.mode == BoothMode::Ai && s.ai_style && *s.ai_style == "realistic") {
    const auto& ready = s.config.reference_ready;
    // The size test must stay first: begin() + n would run past the end if fewer than n flags
    // exist.
    if (ready.size() < n || !std::all_of(ready.begin(), ready.begin() + n, [](bool b) { return b; }))
      return refuse("Reference Photo and People count required for every Action");
  }
  return start_capture_with(s, GuestEvent::ChooseTemplate, id, n);
}

// Here n is the number of photos to shoot; choose_deferred_template may later settle on a Template
// that uses fewer.
Outcome start_deferred_capture(BoothSession& s, std::string_view id, unsigned n) {
  if (s.mode != BoothMode::Photo || s.phase != BoothPhase::Templates)
    return refuse("Deferred Template capture is not available");
  if (!contains(s.config.photo_template_ids, id)) return refuse("Template is not prepared for this Event");
  if (n < 1 || n > 32) return refuse("Template shot count is invalid");
  if (auto started = start_capture_with(s, GuestEvent::StartDeferredCapture, id, n); !started) return started;
  // Raised only after the start succeeded, so a refused start does not mark the session as
  // deferred.
  s.deferred_template = true;
  return {};
}

Outcome record_capture(BoothSession& s, std::string photo, std::optional<std::filesystem::path> result,
                       std::vector<RgbaFrame> frames) {
  if (!capture_expected(s, photo)) return refuse("capture is not expected now");
  // The photo is not stored yet, hence the + 1: with shot_count 4 and 3 captures this is the last
  // one.
  bool last = s.captures.size() + 1 == s.shot_count;
  if (last && !result && !s.deferred_template) return refuse("final capture must be saved first");
  if (result && s.deferred_template) return refuse("deferred Template capture must not compose yet");
  // From here on nothing is refused by this function's own checks. Photo and motion frames are
  // added as a pair, so the same index in both lists means the same shot.
  s.captures.push_back(std::move(photo));
  s.capture_motion_frames.push_back(std::move(frames));
  if (s.deferred_template && s.captures.size() == s.shot_count) return fire(s, GuestEvent::LastDeferredPhoto);
  if (result) {
    s.result_path = std::move(*result);
    // A refusal of the first event is returned at once and ResultReady is not fired.
    if (auto ok = fire(s, GuestEvent::PhotoComposed); !ok) return ok;
    return fire(s, GuestEvent::ResultReady);  // composed already: through Processing straight to Result
  }
  return {};
}

Outcome record_job_capture(BoothSession& s, const JobCaptureRule& rule, std::string photo,
                           std::optional<std::string> job) {
  // For a single_shot rule the count must be exactly 1, which makes the one photo the last and so
  // requires a job id below.
  if (s.mode != rule.mode || !capture_expected(s, photo) || (rule.single_shot && s.shot_count != 1))
    return refuse(rule.not_expected);
  bool last = s.captures.size() + 1 == s.shot_count;
  // One comparison covers both errors. With shot_count 3, photos 1 and 2 must come without a job
  // and photo 3 with one.
  if (last != job.has_value()) return refuse(rule.final_needed);
  if (job && !uuid::looks_like_uuid(*job)) return refuse(rule.invalid_job);
  // Added only after the job id is checked, so a refused id does not use up a shot. No motion
  // frames are stored on this route.
  s.captures.push_back(std::move(photo));
  if (job) {
    s.job_id = std::move(*job);
    return fire(s, GuestEvent::FinalJobCapture);
  }
  return {};
}

Outcome record_ai_capture(BoothSession& s, std::string photo, std::optional<std::string> job) {
  static constexpr JobCaptureRule kAi{BoothMode::Ai, false, "AI capture is not expected now",
                                      "Final AI capture must be stored before continuing", "Invalid AI Processing job"};
  return record_job_capture(s, kAi, std::move(photo), std::move(job));
}

Outcome record_video_ai_capture(BoothSession& s, std::string photo, std::optional<std::string> job) {
  // A missing job and a malformed job id give the guest the same sentence here, unlike in the AI
  // rule.
  static constexpr JobCaptureRule kVideoAi{BoothMode::ReviewAi, false, "Video AI capture is not expected now",
                                           "Final Video AI capture must be stored before continuing",
                                           "Final Video AI capture must be stored before continuing"};
  return record_job_capture(s, kVideoAi, std::move(photo), std::move(job));
}

Outcome record_face_swap_capture(BoothSession& s, std::string photo, std::string job) {
  static constexpr std::string_view kRefused = "Face Swap capture is not expected now";
  static constexpr JobCaptureRule kFaceSwap{BoothMode::FaceSwap, true, kRefused, kRefused, kRefused};
  if (!s.face_swap_style) return refuse(kRefused);  // the guest chose a Style before the camera
  return record_job_capture(s, kFaceSwap, std::move(photo), std::move(job));
}

Outcome record_horoscope_capture(BoothSession& s, std::string photo, std::string job) {
  static constexpr std::string_view kRefused = "Horoscope capture is not expected now";
  static constexpr JobCaptureRule kHoroscope{BoothMode::Horoscope, true, kRefused, kRefused, kRefused};
  return record_job_capture(s, kHoroscope, std::move(photo), std::move(job));
}

// Frees the last slot without firing an event: with 2 of 4 photos stored, 1 remains and the next
// photo becomes the second again.
Outcome retake_last_capture(BoothSession& s) {
  if (s.phase != BoothPhase::Capture || s.captures.empty()) return refuse("no captured photo to retake");
  s.captures.pop_back();
  // Job captures add no motion frames, so that list can be shorter than the photos; the test keeps
  // resize from growing it with empty entries.
  if (s.capture_motion_frames.size() > s.captures.size()) s.capture_motion_frames.resize(s.captures.size());
  return {};
}

Outcome finish_animated_capture(BoothSession& s) {
  if (s.mode != BoothMode::Animated || s.phase != BoothPhase::Capture) return refuse("Animated recording is not ready");
  return fire(s, GuestEvent::StartRecording);
}

Outcome choose_deferred_template(BoothSession& s, std::string_view id, unsigned n) {
  if (s.mode != BoothMode::Photo || s.phase != BoothPhase::ResultTemplate)
    return refuse("Template selection is not active");
  if (!contains(s.config.photo_template_ids, id)) return refuse("Template is not prepared for this Event");
  // The count may not exceed the photos taken. After 6 shots a Template for 4 keeps the first four
  // and drops the other two, while one for 7 is refused.
  if (n < 1 || n > 32 || n > s.captures.size()) return refuse("Not enough captured photos for this Template");
  s.template_id = std::string(id);
  s.shot_count = n;
  s.captures.resize(n);
  if (s.capture_motion_frames.size() > n) s.capture_motion_frames.resize(n);
  s.deferred_template = false;
  return fire(s, GuestEvent::DeferredTemplateChosen);
}

Outcome set_template_result(BoothSession& s, std::filesystem::path path) {
  if (s.phase != BoothPhase::Processing || s.mode != BoothMode::Photo) return refuse("Result is not expected now");
  s.deferred_template = false;
  s.result_path = std::move(path);
  return fire(s, GuestEvent::ResultReady);
}

Outcome set_ai_result(BoothSession& s, std::filesystem::path p) {
  return set_job_result(s, BoothMode::Ai, std::move(p), "AI Result is not ready");
}
Outcome set_face_swap_result(BoothSession& s, std::filesystem::path p) {
  return set_job_result(s, BoothMode::FaceSwap, std::move(p), "Face Swap Result is not ready");
}
Outcome set_video_ai_result(BoothSession& s, std::filesystem::path p) {
  return set_job_result(s, BoothMode::ReviewAi, std::move(p), "Video AI Result is not ready");
}
Outcome set_horoscope_result(BoothSession& s, std::filesystem::path p) {
  return set_job_result(s, BoothMode::Horoscope, std::move(p), "Horoscope card is not ready");
}

// A recording that ends after the session has left Processing, or changed mode, is ignored
// silently.
void finish_animated_recording(BoothSession& s, std::optional<std::filesystem::path> path) {
  if (s.mode != BoothMode::Animated || s.phase != BoothPhase::Processing) return;
  // An empty path also clears an older result. The event below is chosen from s.result_path, since
  // the parameter has been moved from.
  s.result_path = std::move(path);
  (void)fire(s, s.result_path ? GuestEvent::ResultReady : GuestEvent::RecordingEmpty);
}

// Needs a running job to give up. Once its id is gone, set_job_result refuses a late result until
// a new job is recorded.
Outcome retake_face_swap(BoothSession& s) {
  if (s.mode != BoothMode::FaceSwap || s.phase != BoothPhase::Processing || !s.job_id)
    return refuse("Face Swap retake is not available");
  return fire(s, GuestEvent::RetakeFaceSwap);  // the photo, job and result go; style and shot count stay
}

void step_back(BoothSession& s) { (void)fire(s, GuestEvent::StepBack); }

}  // namespace guest
