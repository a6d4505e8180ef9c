#include "core/core.h"

#include "platform/data_folder.h"
#include "platform/desktop.h"
#include "platform/env.h"
#include "platform/process.h"

namespace core {
namespace {

using platform::DialogKind;
using platform::DialogRequest;
using platform::FileFilter;

std::optional<std::filesystem::path> one(DialogKind kind, FileFilter filter, std::string suggested = {}) {
  DialogRequest r{kind, std::move(filter), std::move(suggested)};
  auto chosen = platform::desktop().show_dialog(r);
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen->front();
}

std::optional<std::filesystem::path> open_one(std::string name, std::vector<std::string> exts) {
  return one(DialogKind::OpenFile, FileFilter{std::move(name), std::move(exts)});
}

std::optional<std::filesystem::path> save_one(std::string name, std::vector<std::string> exts, std::string suggested) {
  return one(DialogKind::SaveFile, FileFilter{std::move(name), std::move(exts)}, std::move(suggested));
}

}  // namespace

Result<std::filesystem::path> app_data_dir() { return platform::data_folder(); }

Result<std::filesystem::path> user_profile_dir() {
  if (auto base = platform::env("USERPROFILE")) return std::filesystem::path(*base);
  if (auto home = platform::env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  return fail_not_found("USERPROFILE unavailable");
}

Result<std::filesystem::path> documents_dir() {
  if (auto base = platform::env("USERPROFILE")) return std::filesystem::path(*base) / "Documents";
  auto home = user_profile_dir();
  if (!home) return fail(home.error());
  // The desktop's own Documents folder, when it names one.
  if (platform::program_available("xdg-user-dir")) {
    auto out = platform::run_process({"xdg-user-dir", "DOCUMENTS"}, {.timeout = std::chrono::seconds(2)});
    if (out && out->exit_code == 0) {
      std::string dir = out->stdout_data;
      while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
      if (!dir.empty() && dir.front() == '/' && std::filesystem::path(dir) != *home) return std::filesystem::path(dir);
    }
  }
  return *home / "Documents";
}

Result<std::filesystem::path> results_dir() {
  auto base = documents_dir();
  if (!base) return fail(base.error());
  return *base / "Brivantis Rozod Ozozar" / "Results";
}

std::optional<std::string> computer_name() {
  if (auto name = platform::env("COMPUTERNAME"); name && !name->empty()) return name;
  return platform::host_name();
}

std::optional<std::filesystem::path> pick_image_file() { return open_one("Images", {"png", "jpg", "jpeg", "webp"}); }
std::optional<std::filesystem::path> save_result_png_dialog() {
  return save_one("PNG image", {"png"}, "pellandro Result.png");
}
std::optional<std::filesystem::path> pick_icc_profile_file() { return open_one("ICC profile", {"icc", "icm"}); }
std::optional<std::filesystem::path> save_studio_jpeg_dialog() {
  return save_one("JPEG image", {"jpg", "jpeg"}, "pellandro Studio.jpg");
}
std::optional<std::filesystem::path> pick_sticker_image_file() {
  return open_one("Sticker image", {"png", "jpg", "jpeg"});
}
std::optional<std::filesystem::path> pick_studio_original_file() {
  return open_one("Studio originals", {"cr2", "cr3", "nef", "dng", "jpg", "jpeg"});
}
std::optional<std::filesystem::path> pick_video_ai_source_file() { return open_one("Video AI source", {"mp4"}); }
std::optional<std::filesystem::path> save_animated_clip_dialog(std::string_view extension) {
  if (extension == "mp4") return save_one("MP4 video", {"mp4"}, "pellandro Animated.mp4");
  if (extension == "gif") return save_one("GIF animation", {"gif"}, "pellandro Animated.gif");
  return std::nullopt;
}
std::optional<std::filesystem::path> save_template_sample_dialog() {
  return save_one("PNG image", {"png"}, "Template sample.png");
}
std::optional<std::vector<std::filesystem::path>> pick_face_swap_image_files() {
  DialogRequest r{DialogKind::OpenFiles, FileFilter{"Face Swap images", {"png", "jpg", "jpeg"}}, {}};
  auto chosen = platform::desktop().show_dialog(r);
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen;
}
std::optional<std::filesystem::path> pick_studio_jpeg_companion_file() {
  return open_one("Studio JPEG companion", {"jpg", "jpeg"});
}
std::optional<std::filesystem::path> pick_template_package_file() {
  return open_one("pellandro Template", {"divuvaruve-template"});
}
std::optional<std::filesystem::path> save_template_package_dialog() {
  return save_one("pellandro Template", {"divuvaruve-template"}, "Template.divuvaruve-template");
}

std::optional<std::filesystem::path> pick_folder() {
  DialogRequest r{DialogKind::PickFolder, std::nullopt, {}};
  auto chosen = platform::desktop().show_dialog(r);
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen->front();
}

Status open_with_shell(const std::string& target) { return platform::desktop().open(target); }

}  // namespace core
