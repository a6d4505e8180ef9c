#include "app/video_files.h"

#include <system_error>

#include "clips/animated.h"
#include "core/core.h"

namespace app {

namespace fs = std::filesystem;

std::optional<std::string> save_video_as(const fs::path& video, const std::string& saved_prefix,
                                         const std::string& failed_prefix) {
  std::string ext = video.extension().string();
  if (ext.size() < 2) return std::nullopt;
  auto to = core::save_animated_clip_dialog(ext.substr(1));
  if (!to) return std::nullopt;
  std::error_code ec;
  if (fs::symlink_status(*to, ec).type() != fs::file_type::not_found)
    return std::string("That file already exists. Choose a new filename.");
  if (auto ok = animated::export_recording(video, *to); !ok) return failed_prefix + ok.error().text;
  return saved_prefix + to->string();
}

std::optional<std::string> open_video_path(const fs::path& path, const std::string& failed_prefix) {
  auto ok = core::open_with_shell(path.string());
  if (!ok) return failed_prefix + ok.error().text;
  return std::nullopt;
}

}  // namespace app
