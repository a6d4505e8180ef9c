#pragma once
// Installation-level chores of start-up: the single-instance guard and its activation request, the
// installed-version marker with the clean-up of stale temporary files, and the registration of the
// `pellandro` link scheme with the desktop.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/file_watch.h"

namespace install {

// The program's version, the one text of it everywhere (src/core/version.cpp: one object the link can
// replace).
extern const std::string_view kVersion;
inline constexpr std::string_view kMutexName = "Local\\BrivantisBoothNative";
// The lock file standing for the mutex ("\" is not a good file-name character).
inline constexpr std::string_view kLockFileName = "Local-BrivantisBoothNative.lock";

// True when this process is the first instance: it takes an exclusive lock on the lock file in
// $XDG_RUNTIME_DIR (else the data folder) and holds it until it ends. A lock file that cannot be
// opened at all lets the process run as the first instance.
bool acquire_single_instance();
std::optional<std::filesystem::path> instance_lock_path();

std::optional<std::filesystem::path> activation_request_path();

// Writes `activation-request` (milliseconds since 1970 as decimal digits) into the data folder.
core::Status write_activation_request();
// Deletes `activation-request`; true when it was there and is gone now.
bool consume_activation_request();
// Watches the data folder for `activation-request` so that the running instance needs no timer to
// notice a second start: `on_request` runs on the watch's thread whenever the file arrives (waking
// the window is the intended use). Nothing when there is no data folder to watch.
std::unique_ptr<platform::FileWatch> watch_activation_requests(std::function<void()> on_request);

struct InstalledVersionCheck {
  std::optional<std::string> previous_version;
  std::string current_version{kVersion};
  std::size_t stale_files_removed = 0;
};

// Reads `installed-version`; when it differs from the running version, removes stale temporary files
// below the data folder (older than a day) and rewrites the marker.
core::Result<InstalledVersionCheck> check_installed_version();
// The "upgrade" log message of a check, or nothing when the version did not change.
std::optional<std::string> upgrade_message(const core::Result<InstalledVersionCheck>& check);

// Removes "*.tmp" files (any case) at least `min_age` old below `root`, at most 6 folders deep and
// looking at no more than 20000 entries; links are neither followed nor removed.
core::Result<std::size_t> remove_stale_temp_files(const std::filesystem::path& root, std::chrono::nanoseconds min_age);

// True for "brivantis://…" links (at least 12 bytes, scheme compared case-insensitively).
bool is_product_link(std::string_view text);

// ---- the link scheme ----
inline constexpr std::string_view kDesktopFileName = "pellandro.desktop";
inline constexpr std::string_view kSchemeMimeType = "x-scheme-handler/pellandro";

// Registers the running program unless `shell-protocol.conf` in the data folder says it was done
// for this version, then writes the marker.
core::Status register_url_protocol_once();
// The same for the program at `program`. A booth whose files are the package manager's
// (auto_update::updates_from_package_manager) registers nothing in the user's home: the package's
// own desktop entry names the scheme, and goes with the package. The entry in the user's home that
// an earlier run of that same program wrote is removed.
core::Status register_url_protocol_once(const std::filesystem::path& program);
// Writes pellandro.desktop (MimeType=x-scheme-handler/pellandro) for the running program (or
// `program`) into the user's applications folder, refreshes the desktop database and makes it the
// scheme's default handler with xdg-mime.
core::Status register_url_protocol();
core::Status register_url_protocol(const std::filesystem::path& program);
// The desktop entry for a program path: Exec="<path>" %u, escaped as desktop entries require.
std::string desktop_entry(const std::filesystem::path& program);
// $XDG_DATA_HOME/applications, else ~/.local/share/applications.
std::optional<std::filesystem::path> applications_dir();

}  // namespace install
