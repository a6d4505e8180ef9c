#pragma once
// The Video AI settings of one Event: the source video the guest is animated into, whether it keeps
// its own audio or speaks a text, the text and the voice. The record is a store document under the
// Event's folder; the source video is the file source.mp4 in that same folder on disk, replaced only
// by a rename so a reader sees the old or the new file, never a partial one.
//
// Places: <data folder>/video-ai/<account>/<Event>/settings.json (store document, not a file) and
// <data folder>/video-ai/<account>/<Event>/source.mp4 (disk file).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"

namespace video_ai {

inline constexpr std::size_t kMaxSpeechCharacters = 160;
inline constexpr std::size_t kMaxSettingsBytes = 4'096;
inline constexpr std::size_t kMinMp4Bytes = 12;
inline constexpr std::size_t kMaxMp4Bytes = 52'428'800;
inline constexpr const char* kSourceFile = "source.mp4";

inline constexpr const char* kChooseMp4 = "Choose an MP4 video up to 50 MB";
inline constexpr const char* kSourceDuration = "Video AI source must be 1\u201310 seconds";

struct VideoAiSettings {
  std::string video_ai_source;                   // `videoAiSource`: this Event's source.mp4, or empty
  std::string video_ai_audio_mode = "original";  // `videoAiAudioMode`: "original" or "speech"
  std::string video_ai_speech;                   // `videoAiSpeech`
  std::string video_ai_voice = "thai-male";      // `videoAiVoice`
  bool operator==(const VideoAiSettings&) const = default;
};

// The data folder joined with `video-ai`; nothing is created.
core::Result<std::filesystem::path> video_ai_settings_root();
// <root>/<account>/<Event>; "Invalid Video AI account or Event" unless both are 1..128 bytes of
// A-Z a-z 0-9 - _.
core::Result<std::filesystem::path> video_ai_event_folder(const std::filesystem::path& root,
                                                          std::string_view account_id, std::string_view event_id);

VideoAiSettings default_video_ai_settings();
VideoAiSettings clone_video_ai_settings(const VideoAiSettings& settings);
// The first broken rule's message: audio mode, voice, speech length (160 characters in every mode),
// blank speech in speech mode. Values are compared byte for byte.
std::optional<std::string> validate_video_ai_settings(const VideoAiSettings& settings);

// The stored form: compact JSON, the four keys in order.
std::string settings_document_text(const VideoAiSettings& settings);
// The stored form read back: missing keys take their default, other keys are ignored, a repeated
// key fails. No rule is applied.
core::Result<VideoAiSettings> parse_settings_document(std::string_view text);
// The same object within a larger document (a job's `settings`).
nlohmann::ordered_json settings_object(const VideoAiSettings& settings);
core::Result<VideoAiSettings> read_settings_object(const nlohmann::json& object);

// The Event's settings: the defaults until the first save.
core::Result<VideoAiSettings> load_video_ai_settings(const std::filesystem::path& root, std::string_view account_id,
                                                     std::string_view event_id);
core::Status save_video_ai_settings(const VideoAiSettings& settings, const std::filesystem::path& root,
                                    std::string_view account_id, std::string_view event_id);
// Saves the settings without a source, then deletes source.mp4 (a missing file is success). When
// the save fails the record keeps its source.
core::Status clear_video_ai_source(VideoAiSettings& settings, const std::filesystem::path& root,
                                   std::string_view account_id, std::string_view event_id);
// Checks the chosen file and copies it to the Event's source.mp4; the path of that file. The
// settings document is not changed (the caller names the file in it and saves).
core::Result<std::filesystem::path> import_video_ai_source(const std::filesystem::path& root,
                                                           std::string_view account_id, std::string_view event_id,
                                                           const std::filesystem::path& chosen);

// The MP4 check every source video passes: "ftyp" at offset 4 and 12..52,428,800 bytes, and when
// the movie header's duration can be read, 1.0..10.1 seconds. A damaged box structure stops the
// walk and is accepted.
std::optional<std::string> check_video_ai_mp4(std::string_view bytes);

}  // namespace video_ai
