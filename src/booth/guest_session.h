#pragma once
// The booth session: the data of one guest visit and its operations. Each operation checks its
// preconditions and either changes the session or refuses with a fixed sentence, leaving it as it
// was; the step it moves to is taken from the guest flow's table (booth/guest_flow.h). Nothing here
// blocks or starts work; the controller applies worker results through these operations.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/frame.h"
#include "booth/guest_flow.h"

namespace guest {

using BoothMode = mode_identity::Mode;
using mode_identity::mode_from_id;
using mode_identity::mode_id;
using mode_identity::mode_label;

struct BoothConfig {
  std::string event_id;
  std::vector<BoothMode> enabled_modes;  // in mode value order
  bool show_mode_chooser = false;
  BoothMode first_mode = BoothMode::Photo;
  BoothPhase first_phase = BoothPhase::Templates;
  std::vector<std::string> referenced_template_ids;
  std::vector<std::string> photo_template_ids;
  std::vector<std::string> ai_styles;
  std::vector<bool> reference_ready;  // per Action, from Action 1
};

struct BoothSession {
  BoothConfig config;
  std::vector<std::string> captures;  // encoded photos in shot order, never empty buffers
  std::vector<std::vector<RgbaFrame>> capture_motion_frames;
  std::optional<std::string> template_id;
  std::optional<std::string> ai_style;
  std::optional<std::string> face_swap_type;
  std::optional<std::pair<std::string, std::string>> face_swap_style;  // (owner user id, style id)
  std::optional<std::filesystem::path> result_path;
  std::optional<std::string> job_id;
  unsigned shot_count = 0;
  bool deferred_template = false;
  BoothMode mode = BoothMode::Photo;
  BoothPhase phase = BoothPhase::Home;
  HomeScreen home_screen = HomeScreen::Welcome;  // in phase Home: which of its two screens shows
};

// The AI style a session starts with: the single usable one in an AI-first session.
std::optional<std::string> initial_ai_style(const BoothConfig& c);

BoothSession new_booth_session(BoothConfig config);
void reset_booth_session(BoothSession& s);
void restart_booth_session(BoothSession& s);

// The welcome screen's START shows the mode cards; "← BACK" on them shows the welcome screen again.
// Elsewhere both do nothing.
void press_start(BoothSession& s);
void leave_mode_cards(BoothSession& s);
bool mode_cards_shown(const BoothSession& s);

Outcome select_booth_mode(BoothSession& s, BoothMode mode);
Outcome choose_ai_style(BoothSession& s, std::string_view style_id);
Outcome choose_face_swap_type(BoothSession& s, std::string_view type);
Outcome choose_face_swap_style(BoothSession& s, std::string_view owner, std::string_view style, std::string_view type);
Outcome choose_horoscope_card(BoothSession& s);
// The guest's choice on the session mode's own step before the camera is made (what was chosen is
// the mode's to keep): on to the step after it, the Templates or the camera (one photo, as there
// is no Template to give a count). Refused on any other step.
Outcome make_mode_choice(BoothSession& s);
Outcome choose_template(BoothSession& s, std::string_view template_id, unsigned shot_count);
Outcome start_deferred_capture(BoothSession& s, std::string_view template_id, unsigned shot_count);
Outcome record_capture(BoothSession& s, std::string photo, std::optional<std::filesystem::path> result,
                       std::vector<RgbaFrame> motion_frames);

// A mode whose photos go to a job (AI, Video AI, Face Swap, Horoscope): its photos are stored one by
// one during the camera step, the last one with the id of the job it started, which takes the
// session to Processing; the job's Result then takes it on to the Result. Every job mode records
// through these two with its own rule; the modes' named operations below are such rules.
struct JobCaptureRule {
  BoothMode mode{};
  // One photo, which always comes with its job (the Template's count is not asked).
  bool single_shot = false;
  std::string_view not_expected;  // refused: another mode, another step, an empty photo, one too many
  std::string_view final_needed;  // refused: the last photo without a job, or an earlier one with one
  std::string_view invalid_job;   // refused: a job id that is not a UUID
};
Outcome record_job_capture(BoothSession& s, const JobCaptureRule& rule, std::string photo,
                           std::optional<std::string> job_id);
// The job's Result file for the session's job: taken in Processing only, with a job and the file there.
Outcome set_job_result(BoothSession& s, BoothMode mode, std::filesystem::path path, std::string_view not_ready);

Outcome record_ai_capture(BoothSession& s, std::string photo, std::optional<std::string> job_id);
Outcome record_face_swap_capture(BoothSession& s, std::string photo, std::string job_id);
Outcome record_video_ai_capture(BoothSession& s, std::string photo, std::optional<std::string> job_id);
Outcome record_horoscope_capture(BoothSession& s, std::string photo, std::string job_id);
Outcome retake_last_capture(BoothSession& s);
Outcome finish_animated_capture(BoothSession& s);
Outcome choose_deferred_template(BoothSession& s, std::string_view template_id, unsigned shot_count);
Outcome set_template_result(BoothSession& s, std::filesystem::path path);
Outcome set_ai_result(BoothSession& s, std::filesystem::path path);
Outcome set_face_swap_result(BoothSession& s, std::filesystem::path path);
Outcome set_video_ai_result(BoothSession& s, std::filesystem::path path);
Outcome set_horoscope_result(BoothSession& s, std::filesystem::path path);
void finish_animated_recording(BoothSession& s, std::optional<std::filesystem::path> path);
Outcome retake_face_swap(BoothSession& s);
void step_back(BoothSession& s);

}  // namespace guest
