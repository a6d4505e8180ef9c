#include "core/install.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/fsutil.h"
#include "base/textutil.h"
#include "base/timefmt.h"
#include "core/auto_update.h"
#include "core/core.h"
#include "platform/env.h"
#include "platform/instance_lock.h"
#include "platform/process.h"

namespace install {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> in_data_dir(std::string_view name) {
  auto dir = core::app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / name;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> instance_lock_path() {
  if (auto runtime = platform::env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    std::error_code ec;
    if (fs::is_directory(*runtime, ec)) return fs::path(*runtime) / kLockFileName;
  }
  return in_data_dir(kLockFileName);
}

bool acquire_single_instance() {
  auto path = instance_lock_path();
  if (!path) return true;
  return platform::lock_instance(*path) != platform::InstanceLock::Held;
}

std::optional<fs::path> activation_request_path() { return in_data_dir("activation-request"); }

core::Status write_activation_request() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  fs::path path = *dir / "activation-request";
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return core::fail(core::Error::from_error_code(ec));
  auto now = timefmt::now_ms();
  std::string content = now ? std::to_string(*now) : std::string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return core::fail_other("Could not write activation request");
  out << content;
  out.close();
  if (!out) return core::fail_other("Could not write activation request");
  return {};
}

bool consume_activation_request() {
  auto path = activation_request_path();
  if (!path) return false;
  std::error_code ec;
  return fs::remove(*path, ec) && !ec;
}

std::unique_ptr<platform::FileWatch> watch_activation_requests(std::function<void()> on_request) {
  auto dir = core::app_data_dir();
  if (!dir) return nullptr;
  std::error_code ec;
  fs::create_directories(*dir, ec);  // a watch needs the folder; a failure leaves the watch looking by name
  return std::make_unique<platform::FileWatch>(*dir, "activation-request", std::move(on_request));
}

core::Result<InstalledVersionCheck> check_installed_version() {
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  fs::path marker = *dir / "installed-version";
  InstalledVersionCheck check;
  if (auto text = fsutil::read_file(marker, 4096)) {
    std::string_view trimmed = textutil::trim_ascii(*text);
    if (!trimmed.empty() && trimmed.size() <= 32) check.previous_version = std::string(trimmed);
  }
  if (check.previous_version == check.current_version) return check;
  if (auto removed = remove_stale_temp_files(*dir, std::chrono::seconds(86400))) check.stale_files_removed = *removed;
  if (auto written = fsutil::write_file_atomic(marker, kVersion); !written) return core::fail(written.error());
  return check;
}

std::optional<std::string> upgrade_message(const core::Result<InstalledVersionCheck>& check) {
  if (!check) return check.error().text;
  if (check->previous_version == check->current_version) return std::nullopt;
  return check->previous_version.value_or("first run") + " -> " + check->current_version + "; " +
         std::to_string(check->stale_files_removed) + " stale temporary file(s) removed";
}

core::Result<std::size_t> remove_stale_temp_files(const fs::path& root, std::chrono::nanoseconds min_age) {
  constexpr int kMaxDepth = 6;
  constexpr std::size_t kMaxEntries = 20000;
  std::size_t removed = 0, seen = 0;
  std::vector<std::pair<fs::path, int>> stack{{root, 0}};
  const auto now = fs::file_time_type::clock::now();
  while (!stack.empty()) {
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    if (depth > kMaxDepth) continue;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
      if (ec == std::errc::no_such_file_or_directory) continue;
      return core::fail(core::Error::from_error_code(ec));
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (++seen > kMaxEntries) return removed;
      const fs::directory_entry& entry = *it;
      std::error_code sec;
      fs::file_status st = entry.symlink_status(sec);
      if (sec || fs::is_symlink(st)) continue;
      if (fs::is_directory(st)) {
        stack.emplace_back(entry.path(), depth + 1);
        continue;
      }
      std::string ext = entry.path().extension().string();
      if (!iequals_ascii(ext, ".tmp")) continue;
      auto modified = entry.last_write_time(sec);
      if (sec || modified > now) continue;
      if (now - modified < min_age) continue;
      std::error_code rec;
      if (fs::remove(entry.path(), rec) && !rec) ++removed;
    }
    if (ec) return core::fail(core::Error::from_error_code(ec));
  }
  return removed;
}

bool is_product_link(std::string_view text) {
  constexpr std::string_view kScheme = "brivantis://";
  return text.size() >= 12 && iequals_ascii(text.substr(0, kScheme.size()), kScheme);
}

// ---- the link scheme ----

std::optional<fs::path> applications_dir() {
  if (auto data = platform::env("XDG_DATA_HOME"); data && !data->empty() && fs::path(*data).is_absolute())
    return fs::path(*data) / "applications";
  if (auto home = platform::env("HOME"); home && !home->empty()) return fs::path(*home) / ".local/share/applications";
  return std::nullopt;
}

std::string desktop_entry(const fs::path& program) {
  // Inside a quoted Exec argument ", `, $ and \ take a backslash; then the value itself escapes
  // every backslash again, and a literal % is written %%.
  std::string quoted;
  for (char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  std::string exec;
  for (char c : quoted) {
    if (c == '\\')
      exec += "\\\\";
    else if (c == '%')
      exec += "%%";
    else if (c == '\n')
      exec += "\\n";
    else
      exec += c;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=pellandro\n"
         "Exec=\"" +
         exec +
         "\" %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=" +
         std::string(kSchemeMimeType) + ";\n";
}

core::Status register_url_protocol() { return register_url_protocol(platform::executable_path()); }

core::Status register_url_protocol(const fs::path& program) {
  if (program.empty()) return core::fail_other("Could not find the running program");
  auto apps = applications_dir();
  if (!apps) return core::fail_not_found("HOME unavailable");
  fs::path entry = *apps / kDesktopFileName;
  if (auto written = fsutil::write_file_atomic(entry, desktop_entry(program)); !written)
    return core::fail(written.error());

  const std::vector<std::vector<std::string>> commands = {
      {"update-desktop-database", apps->string()},
      {"xdg-mime", "default", std::string(kDesktopFileName), std::string(kSchemeMimeType)},
  };
  std::optional<std::string> first_failure;
  for (const auto& argv : commands) {
    platform::RunOptions options;
    options.timeout = std::chrono::seconds(30);
    auto ran = platform::run_process(argv, options);
    if (!ran) return core::fail(ran.error());
    if (ran->exit_code != 0 && !first_failure) first_failure = argv.front() + " " + argv.back() + " failed";
  }
  if (first_failure) return core::fail_other(*first_failure);
  return {};
}

core::Status register_url_protocol_once() { return register_url_protocol_once(platform::executable_path()); }

core::Status register_url_protocol_once(const fs::path& program) {
  if (auto_update::updates_from_package_manager(program)) {
    // An entry that names this very program, as its earlier versions wrote it, would outlive the
    // package and name a program that is gone.
    if (auto apps = applications_dir()) {
      const fs::path entry = *apps / kDesktopFileName;
      if (auto text = fsutil::read_file(entry, 64 * 1024); text && *text == desktop_entry(program)) {
        std::error_code ec;
        fs::remove(entry, ec);
      }
    }
    return {};
  }
  auto dir = core::app_data_dir();
  if (!dir) return core::fail(dir.error());
  fs::path marker = *dir / "shell-protocol.conf";
  if (auto text = fsutil::read_file(marker, 4096); text && textutil::trim_ascii(*text) == kVersion) return {};
  if (auto done = register_url_protocol(program); !done) return done;
  return fsutil::write_file_atomic(marker, kVersion);
}

}  // namespace install
