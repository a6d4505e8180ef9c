/*
 * Checks, reads and writes the booth's timing record and prepares the state for a countdown. The
 * file form is one key=value pair per line: format_timing_conf writes it, and parse_timing_conf
 * reads it back over a record of defaults. Loading and saving both pass through
 * validate_timing_preferences, so a record outside the limits is neither returned from a file nor
 * stored. new_countdown_run takes its voice flag from an event document.
 */
#include "booth/timing.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/core.h"
#include "store/store.h"

namespace settings_ui {
namespace {

// Takes decimal digits with an optional leading "+". Empty text, a lone "+", a minus sign and
// blanks all give no value.
std::optional<std::uint32_t> parse_u32(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit: n is at most 4294967295 before the next step, so n * 10 + 9 cannot
    // overflow 64 bits. "4294967296" gives no value.
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace

TimingPreferences default_timing_preferences() { return {}; }

// The fields are unsigned, so a lower bound appears only where zero is refused, which is the video
// duration. A single failing field rejects the whole record with one common message.
core::Status validate_timing_preferences(const TimingPreferences& t) {
  bool ok = t.getReadyDelaySec <= 10 && t.countdownTimerSec <= 7 && t.betweenPhotosSec <= 10 &&
            t.afterLastPhotoSec <= 10 && t.videoRecordDurationSec >= 1 && t.videoRecordDurationSec <= 10 &&
            (t.videoRecordFps == 24 || t.videoRecordFps == 30 || t.videoRecordFps == 60) &&
            (t.nextPhotoMode == "auto" || t.nextPhotoMode == "next" || t.nextPhotoMode == "shutter") &&
            t.retakeDelaySec <= 5 && t.resultIdleTimeoutSec <= 30;
  if (!ok) return core::fail_other("invalid timing setting");
  return {};
}

core::Result<std::filesystem::path> timing_conf_path() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  return *dir / "timing.conf";
}

// The key names must match those in parse_timing_conf, which refuses names it does not know.
std::string format_timing_conf(const TimingPreferences& t) {
  return fmt::format(
      "getReadyDelaySec={}\ncountdownTimerSec={}\nbetweenPhotosSec={}\nafterLastPhotoSec={}\n"
      "videoRecordDurationSec={}\nvideoRecordFps={}\nnextPhotoMode={}\nretakeDelaySec={}\nresultIdleTimeoutSec={}\n",
      t.getReadyDelaySec, t.countdownTimerSec, t.betweenPhotosSec, t.afterLastPhotoSec, t.videoRecordDurationSec,
      t.videoRecordFps, t.nextPhotoMode, t.retakeDelaySec, t.resultIdleTimeoutSec);
}

// A key that is absent keeps its default, so empty text yields the default record. When a key is
// repeated, the last line wins.
core::Result<TimingPreferences> parse_timing_conf(std::string_view text) {
  TimingPreferences t;
  std::uint32_t* numbers[] = {&t.getReadyDelaySec,  &t.countdownTimerSec,      &t.betweenPhotosSec,
                              &t.afterLastPhotoSec, &t.videoRecordDurationSec, &t.videoRecordFps,
                              &t.retakeDelaySec,    &t.resultIdleTimeoutSec};
  // Entry i here names the field that numbers[i] points to; insert, remove or reorder in both
  // arrays together. nextPhotoMode is text and is handled apart from them.
  const char* keys[] = {"getReadyDelaySec",       "countdownTimerSec", "betweenPhotosSec", "afterLastPhotoSec",
                        "videoRecordDurationSec", "videoRecordFps",    "retakeDelaySec",   "resultIdleTimeoutSec"};
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // A carriage return is dropped only from a line that ended in a newline. On an unterminated
    // last line it stays part of the value, and a number there is then refused.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    std::size_t eq = line.find('=');
    // A blank line has no "=" and fails too. The newline after the last setting is harmless,
    // because pos then equals the text size and the loop ends.
    if (eq == std::string_view::npos) return core::fail_other("malformed setting");
    // Splits at the first "=" and trims nothing, so "videoRecordFps = 30" yields a key with a
    // trailing blank, which is unknown.
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "nextPhotoMode") {
      t.nextPhotoMode = std::string(value);
      continue;
    }
    bool known = false;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
      if (key != keys[i]) continue;
      known = true;
      auto n = parse_u32(value);
      if (!n) return core::fail_other("invalid setting number");
      *numbers[i] = *n;
    }
    if (!known) return core::fail_other("unknown setting");
  }
  // Runs once after the last line, so the order of lines does not matter; this is also where the
  // text of nextPhotoMode is checked.
  if (auto v = validate_timing_preferences(t); !v) return core::fail(v.error());
  return t;
}

core::Result<TimingPreferences> load_timing_preferences(const std::filesystem::path& path) {
  auto text = store::get_setting(path);
  if (!text) {
    // Only a missing file stands for defaults; other read errors go to the caller.
    if (text.error().is_not_found()) return default_timing_preferences();
    return core::fail(text.error());
  }
  return parse_timing_conf(*text);
}

core::Status save_timing_preferences(const TimingPreferences& t, const std::filesystem::path& path) {
  if (auto v = validate_timing_preferences(t); !v) return v;
  return store::put_setting(path, format_timing_conf(t));
}

// Gives true unless a boolean false is found. When boothSettings is present it replaces the event
// as the place to look: {"countdownVoiceEnabled":false,"boothSettings":{}} gives true, since the
// outer value is no longer consulted.
bool countdown_voice_enabled(const nlohmann::json& event) {
  if (!event.is_object()) return true;
  const nlohmann::json* source = &event;
  if (auto bs = event.find("boothSettings"); bs != event.end()) source = &*bs;
  if (!source->is_object()) return true;
  auto v = source->find("countdownVoiceEnabled");
  if (v == source->end() || !v->is_boolean()) return true;
  return v->get<bool>();
}

CountdownRun new_countdown_run(std::uint8_t seconds, const nlohmann::json& event,
                               std::chrono::steady_clock::time_point now) {
  CountdownRun r;
  r.start = now;
  // A request for 10 seconds becomes 7, the highest number for which the sound code accepts a
  // clip.
  r.seconds = std::min<std::uint8_t>(seconds, 7);
  r.progress = 0;
  r.voice = countdown_voice_enabled(event);
  return r;
}

}  // namespace settings_ui
