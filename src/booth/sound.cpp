/*
 * Keeps the choice of countdown voice and turns a countdown number into an MP3 file that can be
 * played. Settings travel as text through encode and decode, and an id counts as valid when
 * presets() lists it. Playing goes from the voice switches to resolve_countdown_clip, which picks
 * an operator's clip or unpacks a built-in one below the data folder, and then to the platform
 * player. Imported clips are written to the same numbered paths that the custom preset reads.
 */
#include "booth/sound.h"

#include <nlohmann/json.hpp>

#include "base/assets.h"
#include "base/fsutil.h"
#include "base/jsonutil.h"
#include "base/textutil.h"
#include "booth/timing.h"
#include "platform/audio.h"
#include "platform/desktop.h"
#include "store/store.h"

namespace sound {
namespace {

namespace fs = std::filesystem;

// The error_code overload reports a missing or unreadable path as false instead of throwing.
bool is_regular_sound_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

// Built once, on the first call. is_preset accepts exactly these ids, so a new entry also widens
// what decode and save_sound_settings accept. "custom" counts as a valid id although its clips
// live in a different folder from the others.
const std::vector<PresetInfo>& presets() {
  static const std::vector<PresetInfo> v = {{"female-thai", "Female · Thai"},
                                            {"female-eng", "Female · English"},
                                            {"male-thai", "Male · Thai"},
                                            {"male-eng", "Male · English"},
                                            {"custom", "Custom MP3"}};
  return v;
}

bool is_preset(std::string_view id) {
  for (const auto& p : presets())
    if (p.id == id) return true;
  return false;
}

SoundSettings default_sound_settings() { return {}; }

// ordered_json keeps the order of insertion, so the defaults give
// {"preset":"female-thai","enabled":true}.
std::string encode(const SoundSettings& s) {
  nlohmann::ordered_json j;
  j["preset"] = s.preset;
  j["enabled"] = s.enabled;
  return j.dump();
}

// Reads three forms: an object, a two-element array such as ["male-eng", false], and a bare preset
// word. The bare word leaves enabled at its default of true.
core::Result<SoundSettings> decode(std::string_view text) {
  if (!textutil::valid_utf8(text)) return core::fail_other("stream did not contain valid UTF-8");
  SoundSettings s;
  // The first character that is not white space picks the form. Empty or blank text counts as a
  // bare word, becomes an empty preset and is refused by the check at the end.
  std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
  bool structured = first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
  if (structured) {
    auto doc = jsonutil::parse_strict(text);
    if (!doc) return core::fail(doc.error());
    if (doc->is_array()) {
      if (doc->size() != 2 || !(*doc)[0].is_string() || !(*doc)[1].is_boolean())
        return core::fail_other("invalid type: expected a preset and a switch");
      s.preset = (*doc)[0].get<std::string>();
      s.enabled = (*doc)[1].get<bool>();
    } else {
      auto preset = jsonutil::get_string(*doc, "preset", s.preset);
      if (!preset) return core::fail(preset.error());
      auto enabled = jsonutil::get_bool(*doc, "enabled", s.enabled);
      if (!enabled) return core::fail(enabled.error());
      // Both fields are stored only after both reads have succeeded.
      s.preset = *preset;
      s.enabled = *enabled;
    }
  } else {
    s.preset = std::string(textutil::trim_ascii(text));  // the older one-word form
  }
  // One check serves all three forms, so no caller receives an unknown id from here.
  if (!is_preset(s.preset)) return core::fail_other("invalid sound preset");
  return s;
}

core::Result<SoundSettings> load_sound_settings(const fs::path& data_dir) {
  auto text = store::get_setting_opt(data_dir / "sound.conf");
  if (!text) {
    // Only a missing file means defaults. Another read error, or text that decode refuses, reaches
    // the caller instead of passing for a fresh machine.
    if (text.error().is_not_found()) return default_sound_settings();
    return core::fail(text.error());
  }
  return decode(*text);
}

core::Status save_sound_settings(const SoundSettings& s, const fs::path& data_dir) {
  // Refused before writing, because decode would reject the same id on the next load.
  if (!is_preset(s.preset)) return core::fail_other("invalid sound preset");
  return store::put_setting(data_dir / "sound.conf", encode(s));
}

// Builds the path without looking at the disk: 3 gives "Custom Sounds/3.mp3". The range 1 to 7
// matches the longest countdown that new_countdown_run allows.
core::Result<fs::path> custom_clip_path(const fs::path& data_dir, int n) {
  if (n < 1 || n > 7) return core::fail_other("invalid countdown number");
  return data_dir / "Custom Sounds" / (std::to_string(n) + ".mp3");
}

bool custom_clip_exists(const fs::path& data_dir, int n) {
  auto p = custom_clip_path(data_dir, n);
  return p && is_regular_sound_file(*p);
}

// Has three outcomes: a path, an empty optional when a custom clip is absent, or an error. The
// custom path is built first for built-in presets too, since that call is what checks the range of
// n.
core::Result<std::optional<fs::path>> resolve_countdown_clip(const fs::path& data_dir, const SoundSettings& s, int n) {
  auto custom = custom_clip_path(data_dir, n);
  if (!custom) return core::fail(custom.error());
  if (s.preset == "custom") {
    if (is_regular_sound_file(*custom)) return std::optional<fs::path>(*custom);
    return std::optional<fs::path>();
  }
  // The id becomes a folder name below, so it has to be a listed one before any path is built from
  // it.
  if (!is_preset(s.preset)) return core::fail_other("invalid sound preset");
  fs::path clip = data_dir / "Preset Sounds" / s.preset / (std::to_string(n) + ".mp3");
  // A clip already on disk wins over the built-in copy. The asset is written out only when the
  // file is missing, so later calls for that number stop here.
  if (is_regular_sound_file(clip)) return std::optional<fs::path>(clip);
  auto bytes = assets::find("sounds/" + s.preset + "/" + std::to_string(n) + ".mp3");
  if (!bytes) return core::fail_not_found("preset MP3 unavailable");
  auto w =
      fsutil::write_file_atomic(clip, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!w) return core::fail(w.error());
  return std::optional<fs::path>(clip);
}

core::Status play_countdown_clip(const fs::path& data_dir, const SoundSettings& s, int n) {
  auto clip = resolve_countdown_clip(data_dir, s, n);
  if (!clip) return core::fail(clip.error());
  // An empty optional is no error to resolve_countdown_clip, but it is one here, where a clip was
  // asked for.
  if (!*clip) return core::fail_not_found("countdown MP3 unavailable");
  return platform::play_sound_file(**clip);
}

core::Status play_countdown_voice(const settings_ui::CountdownRun& run, const fs::path& data_dir,
                                  const SoundSettings& s, int n) {
  // Both the run's voice flag and the saved switch must be on. Silence counts as success, and n is
  // not checked in that case.
  if (!run.voice || !s.enabled) return {};
  return play_countdown_clip(data_dir, s, n);
}

core::Result<std::optional<fs::path>> choose_mp3_file() {
  platform::DialogRequest r{platform::DialogKind::OpenFile, platform::FileFilter{"MP3 audio", {"mp3"}}, {}};
  auto chosen = platform::desktop().choose(r);
  if (!chosen) return core::fail(chosen.error());
  // A missing selection and an empty list both mean that nothing was chosen; with several files,
  // the first is taken.
  if (!*chosen || (*chosen)->empty()) return std::optional<fs::path>();
  return std::optional<fs::path>((*chosen)->front());
}

core::Status import_custom_clip(const fs::path& data_dir, int n, const fs::path& source) {
  auto target = custom_clip_path(data_dir, n);
  if (!target) return core::fail(target.error());
  std::string ext = source.extension().string();
  // extension() includes the dot, hence the length of 4. Letter case is ignored, so ".Mp3" passes.
  bool mp3 = ext.size() == 4 && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 'p' || ext[2] == 'P') && ext[3] == '3';
  if (!mp3) return core::fail_other("choose an MP3 file");
  std::error_code ec;
  auto st = fs::status(source, ec);
  if (ec) return core::fail(core::Error::from_error_code(ec));
  // status above follows links and describes the target. symlink_status looks at the path itself,
  // and it is this result that lets a link be refused even when it leads to a regular file.
  auto lst = fs::symlink_status(source, ec);
  // If file_size fails it returns the largest uintmax_t value, which the upper limit below then
  // refuses.
  std::uintmax_t size = st.type() == fs::file_type::regular ? fs::file_size(source, ec) : 0;
  if (st.type() != fs::file_type::regular || fs::is_symlink(lst) || size < 1 || size > 20971520)
    return core::fail_other("MP3 must be 1 byte to 20 MB");
  auto bytes = fsutil::read_file(source, 20971520, "MP3 must be 1 byte to 20 MB");
  if (!bytes) return core::fail(bytes.error());
  // The signature test reads three bytes, so a file of 1 or 2 bytes passes the size check but
  // stops here.
  if (bytes->size() < 3) return core::fail_other("failed to fill whole buffer");
  const auto* head = reinterpret_cast<const unsigned char*>(bytes->data());
  bool id3 = head[0] == 'I' && head[1] == 'D' && head[2] == '3';
  // Eleven set bits mark an MPEG audio frame: FF FB passes because FB & E0 is E0, while FF D8
  // fails because D8 & E0 is C0.
  bool sync = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
  if (!id3 && !sync) return core::fail_other("file is not MP3 audio");
  return fsutil::write_file_atomic(*target, *bytes);
}

}  // namespace sound
