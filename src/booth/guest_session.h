#pragma once
// The booth session: the state machine of one guest visit. Each operation checks its preconditions
// and either changes the session or refuses with a fixed sentence, leaving it as it was. Nothing
// here blocks or starts work; the controller applies worker results through these operations.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/frame.h"

namespace guest {

enum class BoothMode : std::uint8_t {
  Photo = 0,
  Ai = 1,
  Animated = 2,
  FaceSwap = 3,
  ReviewAi = 4,
  Horoscope = 5,
  Tethered = 6
};

enum class BoothPhase : std::uint8_t {
  Home = 0,
  AiStyles = 1,
  FaceSwapTypes = 2,
  Horoscope = 3,
  Templates = 4,
  Capture = 5,
  ResultTemplate = 6,
  Processing = 7,
  Queued = 8,
  Result = 9,
};

std::string_view mode_id(BoothMode mode);
std::string_view mode_label(BoothMode mode);
std::optional<BoothMode> mode_from_id(std::string_view id);
// The phase's variant name ("Home", "AiStyles" …), also its display text.
std::string_view phase_name(BoothPhase phase);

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
};

// Success, or the refusal sentence shown in the status line.
using Outcome = std::expected<void, std::string_view>;

Outcome check_phase_transition(BoothPhase from, BoothPhase to);

BoothSession new_booth_session(BoothConfig config);
void reset_booth_session(BoothSession& s);
void restart_booth_session(BoothSession& s);

Outcome select_booth_mode(BoothSession& s, BoothMode mode);
Outcome choose_ai_style(BoothSession& s, std::string_view style_id);
Outcome choose_face_swap_type(BoothSession& s, std::string_view type);
Outcome choose_face_swap_style(BoothSession& s, std::string_view owner, std::string_view style, std::string_view type);
Outcome choose_horoscope_card(BoothSession& s);
Outcome choose_template(BoothSession& s, std::string_view template_id, unsigned shot_count);
Outcome start_deferred_capture(BoothSession& s, std::string_view template_id, unsigned shot_count);
Outcome record_capture(BoothSession& s, std::string photo, std::optional<std::filesystem::path> result,
                       std::vector<RgbaFrame> motion_frames);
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
