/*
 * Converts the studio settings to JSON text and back and keeps them as one document in the store.
 * Loading reads the text under a size limit, parses it, then checks the export folder against the
 * disk; saving runs the same folder check before it writes. Parsing by itself never touches the
 * disk, so a caller of the parser alone gets a folder that is still unchecked.
 */
#include "studio/studio_settings.h"

#include <system_error>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/jsonutil.h"
#include "core/core.h"
#include "store/store.h"
#include "studio/originals.h"

namespace studio_store {
namespace {

constexpr const char* kBadFolder = "Studio export folder must be an existing absolute directory";

std::filesystem::path settings_key(const std::filesystem::path& folder) { return folder / "settings.json"; }

}  // namespace

// These words must match the ones `studio_settings_from_json` compares with, or saved settings
// would not load again.
std::string_view capture_format_text(CaptureFormat f) {
  switch (f) {
    case CaptureFormat::Jpeg:
      return "jpeg";
    case CaptureFormat::Raw:
      return "raw";
    // Shares the return after the switch, so that a value outside the enumerators also gets a
    // text.
    case CaptureFormat::JpegRaw:
      break;
  }
  return "jpeg-raw";
}

std::string_view capture_format_label(CaptureFormat f) {
  switch (f) {
    case CaptureFormat::Jpeg:
      return "JPEG";
    case CaptureFormat::Raw:
      return "RAW";
    case CaptureFormat::JpegRaw:
      break;
  }
  return "JPEG + RAW";
}

core::Result<std::filesystem::path> studio_dir() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  return *dir / "studio";
}

core::Status check_export_folder(std::string_view folder) {
  if (folder.empty()) return {};
  // The system takes paths as C strings: with a NUL inside, `/a\0b` would be tested as `/a`.
  if (folder.size() > 2048 || folder.find('\0') != std::string_view::npos) return core::fail_other(kBadFolder);
  const std::filesystem::path p(folder);
  if (!p.is_absolute()) return core::fail_other(kBadFolder);
  std::error_code ec;
  // The `error_code` form does not throw; a lookup that fails is refused like a path that is not a
  // directory.
  if (!std::filesystem::is_directory(p, ec) || ec) return core::fail_other(kBadFolder);
  return {};
}

std::string studio_settings_to_json(const StudioSettings& s) {
  nlohmann::ordered_json j;
  j["captureFormat"] = std::string(capture_format_text(s.capture_format));
  j["followLatest"] = s.follow_latest;
  j["exportFolder"] = s.export_folder;
  // Compact, on one line; bytes that are not valid UTF-8 are written as U+FFFD, where the default
  // handler would throw.
  return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

core::Result<StudioSettings> studio_settings_from_json(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);
  if (!parsed) return core::fail(parsed.error());
  const auto& o = *parsed;
  if (!o.is_object()) return core::fail_other("invalid type: expected struct StudioSettings");
  for (const auto& [k, v] : o.items()) {
    (void)v;
    if (k != "captureFormat" && k != "followLatest" && k != "exportFolder")
      return core::fail_other(
          fmt::format("unknown field `{}`, expected one of `captureFormat`, `followLatest`, "
                      "`exportFolder`",
                      k));
  }
  // From here on all three keys exist, so the fallbacks given to the getters below never stand in
  // for an absent key.
  for (const char* k : {"captureFormat", "followLatest", "exportFolder"})
    if (!o.contains(k)) return core::fail_other(fmt::format("missing field `{}`", k));
  StudioSettings s;
  auto format = jsonutil::get_string(o, "captureFormat", "");
  if (!format) return core::fail(format.error());
  if (*format == "jpeg")
    s.capture_format = CaptureFormat::Jpeg;
  else if (*format == "raw")
    s.capture_format = CaptureFormat::Raw;
  else if (*format == "jpeg-raw")
    s.capture_format = CaptureFormat::JpegRaw;
  else
    return core::fail_other(fmt::format("unknown variant `{}`, expected one of `jpeg`, `raw`, `jpeg-raw`", *format));
  auto follow = jsonutil::get_bool(o, "followLatest", true);
  if (!follow) return core::fail(follow.error());
  s.follow_latest = *follow;
  auto folder = jsonutil::get_string(o, "exportFolder", "");
  if (!folder) return core::fail(folder.error());
  s.export_folder = std::move(*folder);
  return s;
}

core::Result<StudioSettings> load_studio_settings(const std::filesystem::path& studio_folder) {
  // The last argument limits the lookup to the store: a plain file at this path is not read.
  auto text =
      read_document_limited(settings_key(studio_folder), kMaxStudioSettingsBytes, "Studio settings too large", false);
  if (!text) {
    // Nothing saved yet gives the defaults; other errors are passed on, so that an unreadable
    // document is not taken for a first run.
    if (text.error().is_not_found()) return StudioSettings{};
    return core::fail(text.error());
  }
  auto s = studio_settings_from_json(*text);
  if (!s) return s;
  // The folder may have gone since it was saved; the load then fails as a whole instead of
  // dropping the folder.
  if (auto f = check_export_folder(s->export_folder); !f) return core::fail(f.error());
  return s;
}

core::Status save_studio_settings(const StudioSettings& settings, const std::filesystem::path& studio_folder) {
  if (auto f = check_export_folder(settings.export_folder); !f) return f;
  return store::put_setting(settings_key(studio_folder), studio_settings_to_json(settings));
}

}  // namespace studio_store
