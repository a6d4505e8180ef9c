/*
 * Holds two plain records, the saved timing choices and the state of one running countdown, along
 * with the functions that check, convert, load and save the first and create the second. The path
 * is an argument to load and save, and timing_conf_path gives the one in the application's data
 * folder.
 */
#pragma once
// The booth's capture rhythm: the per-machine timing record, its document "timing.conf" (nine
// key=value lines) and the countdown run each countdown starts from.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace settings_ui {

// The defaults satisfy validate_timing_preferences; a changed default must stay within its limits,
// or parsing empty text would fail.
struct TimingPreferences {
  std::uint32_t getReadyDelaySec = 5;
  std::uint32_t countdownTimerSec = 3;
  std::uint32_t betweenPhotosSec = 5;
  std::uint32_t afterLastPhotoSec = 5;
  std::uint32_t videoRecordDurationSec = 5;
  // Must be 24, 30 or 60.
  std::uint32_t videoRecordFps = 60;
  // One of "auto", "next" and "shutter", compared with exact case.
  std::string nextPhotoMode = "auto";
  std::uint32_t retakeDelaySec = 5;
  std::uint32_t resultIdleTimeoutSec = 15;

  bool operator==(const TimingPreferences&) const = default;
};

// The start is a steady_clock time, so setting the system's wall clock does not shift a countdown.
struct CountdownRun {
  std::chrono::steady_clock::time_point start;
  bool voice = true;
  std::uint8_t seconds = 0;  // at most 7
  std::uint8_t progress = 0;
};

TimingPreferences default_timing_preferences();
core::Status validate_timing_preferences(const TimingPreferences& t);
core::Result<std::filesystem::path> timing_conf_path();
core::Result<TimingPreferences> load_timing_preferences(const std::filesystem::path& path);
core::Status save_timing_preferences(const TimingPreferences& t, const std::filesystem::path& path);
std::string format_timing_conf(const TimingPreferences& t);
core::Result<TimingPreferences> parse_timing_conf(std::string_view text);

CountdownRun new_countdown_run(std::uint8_t seconds, const nlohmann::json& event,
                               std::chrono::steady_clock::time_point now);
bool countdown_voice_enabled(const nlohmann::json& event);

}  // namespace settings_ui
