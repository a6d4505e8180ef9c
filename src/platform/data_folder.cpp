#include "platform/data_folder.h"

#include <system_error>

#include "base/fsutil.h"
#include "platform/env.h"

namespace platform {

core::Result<std::filesystem::path> data_folder() {
  // LOCALAPPDATA wins when set (tests and Windows-style set-ups); otherwise the XDG data home.
  if (auto base = env("LOCALAPPDATA")) {
    std::filesystem::path folder = std::filesystem::path(*base) / "Brivantis Rozod Ozozar";
    if (folder.is_absolute()) return folder;
    // A relative value (an empty one included) names a folder below the working folder: resolved
    // here, so that every reader of the data folder gets the same absolute path.
    std::error_code ec;
    auto resolved = std::filesystem::absolute(folder, ec);
    if (ec)
      return core::fail_other("LOCALAPPDATA is a relative path and the working folder is unavailable: " + ec.message());
    return resolved;
  }
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / "Brivantis Rozod Ozozar";
  }
  if (auto home = env("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".local" / "share" / "Brivantis Rozod Ozozar";
  }
  return core::fail_not_found("LOCALAPPDATA unavailable");
}

core::Result<std::filesystem::path> ensure_data_folder() {
  auto dir = data_folder();
  if (!dir) return dir;
  std::error_code ec;
  if (dir->has_parent_path()) std::filesystem::create_directories(dir->parent_path(), ec);
  if (ec) return core::fail(core::Error::from_error_code(ec));
  // A folder that cannot be narrowed (someone else's, behind a link) is still used.
  if (auto made = fsutil::make_private_dir(*dir); !made && !std::filesystem::is_directory(*dir, ec))
    return core::fail(made.error());
  return dir;
}

}  // namespace platform
