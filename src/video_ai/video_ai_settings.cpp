/*
 * Keeps the Video AI settings and source video of an Event in a folder named by account and Event.
 * The settings are a four-key JSON document that passes the same validation on save and on load,
 * and its source path must be empty or exactly the folder's own source file. Importing a video
 * checks and copies it without touching the settings, so recording the returned path takes a
 * separate save. Clearing saves the settings without the path first and then removes the file. The
 * MP4 check reads box headers straight from the bytes.
 */
#include "video_ai/video_ai_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/textutil.h"
#include "core/core.h"
#include "results/result_identity.h"
#include "store/store.h"

namespace video_ai {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxSettingsIdBytes = 128;
constexpr std::array<std::string_view, 4> kVoices = {"thai-male", "thai-female", "english-male", "english-female"};

// One code point decoded from valid UTF-8 at `i` (advancing `i`); the replacement character for a
// broken sequence, one byte at a time.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // Also catches a sequence cut off by the end of the text. Advancing one byte keeps the caller's
  // loop moving, and since the replacement character is not white space, broken text counts as not
  // blank.
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits. For C2 A0, n is 2 and the mask 0x1F, which leaves
  // 0x02; the next byte adds 0x20, so the result is 0xA0, the no-break space.
  char32_t cp = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Empty text is blank; otherwise the first character that is not white space settles the answer.
bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (!is_white_space(next_code_point(text, i))) return false;
  return true;
}

fs::path source_path_in(const fs::path& folder) { return folder / kSourceFile; }

// Reads a big-endian number. The caller must have checked that `at + width` lies within `d`, and
// `width` may be at most 8.
std::uint64_t be(std::string_view d, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < width; ++k) v = (v << 8) | static_cast<unsigned char>(d[at + k]);
  return v;
}

// One box of a walk: its type, payload start and end. Nothing when the walk stops here.
struct Box {
  // A view into the walked bytes, valid only as long as they are.
  std::string_view type;
  std::size_t payload = 0;
  std::size_t end = 0;
};
// Needs `p <= limit`, because the unsigned subtraction would wrap otherwise. A 32-bit size of 1
// means that a 64-bit size follows the type, and 0 means that the box runs to the limit.
std::optional<Box> box_at(std::string_view d, std::size_t p, std::size_t limit) {
  if (limit - p < 8) return std::nullopt;
  std::uint64_t size = be(d, p, 4);
  std::size_t header = 8;
  if (size == 1) {
    if (limit - p < 16) return std::nullopt;
    size = be(d, p + 8, 8);
    header = 16;
  } else if (size == 0) {
    size = limit - p;
  }
  // A size of at least the header makes each step move forward, so the walk ends. Comparing with
  // `limit - p` instead of adding to `p` avoids overflow for a huge 64-bit size.
  if (size < header || size > limit - p) return std::nullopt;
  return Box{d.substr(p + 4, 4), p + header, p + static_cast<std::size_t>(size)};
}

// The first box of `type` among the boxes of d[from, limit).
std::optional<Box> find_box(std::string_view d, std::size_t from, std::size_t limit, std::string_view type) {
  // Visits sibling boxes only and does not descend. It ends without a match at the limit or at the
  // first malformed box, where fewer than 8 bytes remain or the size does not fit.
  for (std::size_t p = from;;) {
    auto box = box_at(d, p, limit);
    if (!box) return std::nullopt;
    if (box->type == type) return box;
    p = box->end;
  }
}

// The movie header's duration in seconds, when the file says it.
std::optional<double> movie_seconds(std::string_view d) {
  auto moov = find_box(d, 0, d.size(), "moov");
  if (!moov) return std::nullopt;
  auto mvhd = find_box(d, moov->payload, moov->end, "mvhd");
  if (!mvhd) return std::nullopt;
  const std::string_view payload = d.substr(mvhd->payload, mvhd->end - mvhd->payload);
  if (payload.empty()) return std::nullopt;
  // The first payload byte is the version, which sets the field widths. Version 0 has 4 bytes of
  // version and flags and two 4-byte times, so the timescale is at 12 and the duration at 16;
  // version 1 has 8-byte times, giving 4 + 8 + 8 = 20 and 24.
  const bool v1 = payload[0] == 1;
  const std::size_t scale_at = v1 ? 20 : 12;
  const std::size_t duration_at = v1 ? 24 : 16;
  const std::size_t duration_width = v1 ? 8 : 4;
  if (payload.size() < scale_at + 4) return std::nullopt;
  const std::uint64_t timescale = be(payload, scale_at, 4);
  if (timescale == 0) return std::nullopt;
  if (payload.size() < duration_at + duration_width) return std::nullopt;
  // Duration is counted in timescale units: 5,000 at a timescale of 1,000 is 5.0 seconds.
  return static_cast<double>(be(payload, duration_at, duration_width)) / static_cast<double>(timescale);
}

// The chosen file's own entry (a link is not followed): a regular file or directory and its size.
struct Entry {
  bool link = false;
  bool directory = false;
  std::uint64_t size = 0;
};
core::Result<Entry> entry_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(core::Error::from_errno(errno, path.string()));
  return Entry{S_ISLNK(st.st_mode), S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

// Ignores ASCII case, so "clip.MP4" passes. A file named just ".mp4" has no extension for
// std::filesystem and is refused.
bool has_mp4_extension(const fs::path& path) {
  const std::string ext = path.extension().string();  // ".mp4"
  if (ext.size() != 4 || ext[0] != '.') return false;
  for (std::size_t i = 1; i < 4; ++i)
    if ((ext[i] >= 'A' && ext[i] <= 'Z' ? ext[i] + ('a' - 'A') : ext[i]) != ".mp4"[i]) return false;
  return true;
}

}  // namespace

core::Result<fs::path> video_ai_settings_root() {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "video-ai";
}

core::Result<fs::path> video_ai_event_folder(const fs::path& root, std::string_view account_id,
                                             std::string_view event_id) {
  // Both ids become folder names, so they are checked before they are joined to the root.
  if (!ids::is_safe_id(account_id, kMaxSettingsIdBytes) || !ids::is_safe_id(event_id, kMaxSettingsIdBytes))
    return core::fail_other("Invalid Video AI account or Event");
  return root / fs::path(std::string(account_id)) / fs::path(std::string(event_id));
}

VideoAiSettings default_video_ai_settings() { return VideoAiSettings{}; }

VideoAiSettings clone_video_ai_settings(const VideoAiSettings& settings) { return settings; }

// Gives the text of the first broken rule, or nothing when the settings are valid. Blank speech is
// an error only in "speech" mode; in "original" mode it may stay empty.
std::optional<std::string> validate_video_ai_settings(const VideoAiSettings& s) {
  if (s.video_ai_audio_mode != "original" && s.video_ai_audio_mode != "speech") return "Invalid Video AI audio mode";
  if (std::find(kVoices.begin(), kVoices.end(), s.video_ai_voice) == kVoices.end()) return "Invalid Video AI voice";
  if (textutil::utf8_length(s.video_ai_speech) > kMaxSpeechCharacters) return "Video AI speech is too long";
  if (s.video_ai_audio_mode == "speech" && is_blank(s.video_ai_speech)) return "Add Video AI speech before starting";
  return std::nullopt;
}

// The ordered JSON type keeps insertion order, so the keys are written in this sequence.
Json settings_object(const VideoAiSettings& s) {
  Json doc = Json::object();
  doc["videoAiSource"] = s.video_ai_source;
  doc["videoAiAudioMode"] = s.video_ai_audio_mode;
  doc["videoAiSpeech"] = s.video_ai_speech;
  doc["videoAiVoice"] = s.video_ai_voice;
  return doc;
}

core::Result<VideoAiSettings> read_settings_object(const nlohmann::json& doc) {
  if (!doc.is_object()) return core::fail_other("invalid type: Video AI settings");
  VideoAiSettings s;
  // Each pair points at a field of the local `s`, so the loop fills the struct in place. The first
  // field that cannot be read ends it, and no partly filled settings are returned.
  for (auto [key, out] :
       {std::pair{"videoAiSource", &s.video_ai_source}, std::pair{"videoAiAudioMode", &s.video_ai_audio_mode},
        std::pair{"videoAiSpeech", &s.video_ai_speech}, std::pair{"videoAiVoice", &s.video_ai_voice}}) {
    auto value = jsonutil::get_string(doc, key, *out);
    if (!value) return std::unexpected(value.error());
    *out = std::move(*value);
  }
  return s;
}

std::string settings_document_text(const VideoAiSettings& s) {
  // Invalid UTF-8 is written as the replacement character; the default error handler would throw
  // instead.
  return settings_object(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

core::Result<VideoAiSettings> parse_settings_document(std::string_view text) {
  auto doc = jsonutil::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  return read_settings_object(*doc);
}

core::Result<VideoAiSettings> load_video_ai_settings(const fs::path& root, std::string_view account_id,
                                                     std::string_view event_id) {
  auto folder = video_ai_event_folder(root, account_id, event_id);
  if (!folder) return std::unexpected(folder.error());
  auto text = store::get_setting_opt(*folder / "settings.json");
  if (!text) {
    // An Event with no document yet gets the defaults; any other store error is passed on, so
    // unreadable settings do not look like fresh ones.
    if (text.error().is_not_found()) return default_video_ai_settings();
    return std::unexpected(text.error());
  }
  if (text->size() > kMaxSettingsBytes) return core::fail_other("Video AI settings too large");
  auto settings = parse_settings_document(*text);
  if (!settings) return std::unexpected(settings.error());
  if (auto broken = validate_video_ai_settings(*settings)) return core::fail_other(*broken);
  // The comparison is on the exact text, so a path saved under one root is refused when the
  // settings are loaded under another.
  if (!settings->video_ai_source.empty() && settings->video_ai_source != source_path_in(*folder).string())
    return core::fail_other("Video AI source path is invalid");
  return settings;
}

core::Status save_video_ai_settings(const VideoAiSettings& settings, const fs::path& root, std::string_view account_id,
                                    std::string_view event_id) {
  if (auto broken = validate_video_ai_settings(settings)) return core::fail_other(*broken);
  auto folder = video_ai_event_folder(root, account_id, event_id);
  if (!folder) return std::unexpected(folder.error());
  if (!settings.video_ai_source.empty() && settings.video_ai_source != source_path_in(*folder).string())
    return core::fail_other("Invalid Video AI source");
  return store::put_setting(*folder / "settings.json", settings_document_text(settings));
}

core::Status clear_video_ai_source(VideoAiSettings& settings, const fs::path& root, std::string_view account_id,
                                   std::string_view event_id) {
  auto folder = video_ai_event_folder(root, account_id, event_id);
  if (!folder) return std::unexpected(folder.error());
  std::string old = std::exchange(settings.video_ai_source, std::string());
  // The caller's settings get their path back when the save fails, which includes failing
  // validation for another reason such as blank speech. Saving before the removal means the stored
  // settings do not name a file that is already gone.
  if (auto saved = save_video_ai_settings(settings, root, account_id, event_id); !saved) {
    settings.video_ai_source = std::move(old);
    return saved;
  }
  std::error_code ec;
  // A failed removal is reported, but by then the path is already cleared in memory and in the
  // store.
  fs::remove(source_path_in(*folder), ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return std::unexpected(core::Error::from_error_code(ec, source_path_in(*folder).string()));
  return {};
}

core::Result<fs::path> import_video_ai_source(const fs::path& root, std::string_view account_id,
                                              std::string_view event_id, const fs::path& chosen) {
  auto folder = video_ai_event_folder(root, account_id, event_id);
  if (!folder) return std::unexpected(folder.error());
  // The entry's type, size and extension are tested before up to the whole allowed size is read
  // into memory.
  auto entry = entry_of(chosen);
  if (!entry) return std::unexpected(entry.error());
  if (entry->link || entry->directory || entry->size < kMinMp4Bytes || entry->size > kMaxMp4Bytes ||
      !has_mp4_extension(chosen))
    return core::fail_other(kChooseMp4);
  auto bytes = fsutil::read_file(chosen, kMaxMp4Bytes, kChooseMp4);
  if (!bytes) return std::unexpected(bytes.error());
  // All checks on the video come before the folder is touched, so a refused file leaves an earlier
  // source as it was.
  if (auto refused = check_video_ai_mp4(*bytes)) return core::fail_other(*refused);
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, folder->string()));
  const fs::path temp = *folder / ("source-" + result_identity::Uuid::new_v4().hyphenated() + ".tmp");
  fs::path target = source_path_in(*folder);
  // The temporary name is new, so the atomic writer's own rename only puts it in place.
  if (auto written = fsutil::write_file_atomic(temp, *bytes); !written) return std::unexpected(written.error());
  // The temporary file is in the target's own folder, so the rename replaces an earlier source in
  // one step and readers do not see a half-written video.
  fs::rename(temp, target, ec);
  if (ec) {
    // A separate error code keeps the rename's own failure in `ec` for the message below.
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(core::Error::from_error_code(ec, target.string()));
  }
  return target;
}

std::optional<std::string> check_video_ai_mp4(std::string_view bytes) {
  if (bytes.size() < kMinMp4Bytes || bytes.size() > kMaxMp4Bytes || bytes.substr(4, 4) != "ftyp") return kChooseMp4;
  // A file whose duration cannot be read is accepted; the limits apply only to a known one. At a
  // timescale of 1,000, a duration of 999 is refused, 1,000 and 10,100 pass, and 10,200 is
  // refused.
  auto seconds = movie_seconds(bytes);
  if (seconds && (!(*seconds >= 1.0) || *seconds > 10.1)) return kSourceDuration;
  return std::nullopt;
}

}  // namespace video_ai
