#pragma once
// The countdown voice: the per-machine sound choice ("sound.conf"), the built-in and custom clips
// below the data folder, importing an operator's MP3 and playing one clip.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace settings_ui {
struct CountdownRun;
}

namespace sound {

struct SoundSettings {
  std::string preset = "female-thai";
  bool enabled = true;
  bool operator==(const SoundSettings&) const = default;
};

struct PresetInfo {
  std::string_view id;
  std::string_view label;
};
// The five presets in the order the Sound page lists them.
const std::vector<PresetInfo>& presets();
bool is_preset(std::string_view id);

SoundSettings default_sound_settings();
core::Result<SoundSettings> load_sound_settings(const std::filesystem::path& data_dir);
core::Status save_sound_settings(const SoundSettings& settings, const std::filesystem::path& data_dir);
std::string encode(const SoundSettings& settings);
core::Result<SoundSettings> decode(std::string_view text);

core::Result<std::filesystem::path> custom_clip_path(const std::filesystem::path& data_dir, int n);
bool custom_clip_exists(const std::filesystem::path& data_dir, int n);
// The file to play for countdown number n: none when the custom clip is missing.
core::Result<std::optional<std::filesystem::path>> resolve_countdown_clip(const std::filesystem::path& data_dir,
                                                                          const SoundSettings& settings, int n);
core::Status play_countdown_clip(const std::filesystem::path& data_dir, const SoundSettings& settings, int n);
core::Status play_countdown_voice(const settings_ui::CountdownRun& run, const std::filesystem::path& data_dir,
                                  const SoundSettings& settings, int n);
// The operator's MP3: none when the dialog is cancelled.
core::Result<std::optional<std::filesystem::path>> choose_mp3_file();
core::Status import_custom_clip(const std::filesystem::path& data_dir, int n, const std::filesystem::path& source);

}  // namespace sound
