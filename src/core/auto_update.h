#pragma once
// Automatic update: the feed's latest.yml, the verified download of the installer it names, and the
// start of that installer when the booth closes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace auto_update {

// The same text as install::kVersion (src/core/version.cpp).
extern const std::string_view kCurrentVersion;
inline constexpr std::size_t kMaxManifestBytes = 65536;
inline constexpr std::uint64_t kMaxInstallerBytes = 536870912;  // 512 MiB
inline constexpr std::uint64_t kMinInstallerBytes = 1024;

// The feed used when DIVUVARUVE_UPDATE_URL is not set.
inline constexpr std::string_view kDefaultFeedUrl = "https://brivantis.app/release";

struct UpdateManifest {
  std::string version;
  std::string file_name;  // the installer, relative to the feed
  std::string sha512;     // standard Base64 with padding
  std::optional<std::uint64_t> size;
  bool operator==(const UpdateManifest&) const = default;
};

// One message of the update check.
struct UpToDate {};
struct Failed {
  std::string message;
};
struct Downloaded {
  std::string version;
  std::filesystem::path installer_path;
};
// A newer version exists, for a booth that the system's package manager updates.
struct Available {
  std::string version;
};
using UpdateCheckOutcome = std::variant<UpToDate, Failed, Downloaded, Available>;

// A file of this name beside the program says that its files belong to the system's package
// manager (the Debian package ships it): such a booth never installs an update itself.
inline constexpr std::string_view kPackageManagerMarker = "PACKAGE-MANAGER";
bool updates_from_package_manager(const std::filesystem::path& program);

// The folder that latest.yml and the installer are resolved against (ends in "/").
std::expected<std::string, std::string> feed_base_url(std::string_view feed_url);

// Nothing when the feed offers no newer version than `current_version`.
std::expected<std::optional<UpdateManifest>, std::string> fetch_manifest(std::string_view feed_url,
                                                                         std::string_view current_version);

// Downloads the manifest's installer into `updates_dir`, checks its size and SHA-512, and returns the
// final path ("update-<version>.exe"). On failure no temporary file is left behind.
std::expected<std::filesystem::path, std::string> download_installer(std::string_view feed_url,
                                                                     const UpdateManifest& manifest,
                                                                     const std::filesystem::path& updates_dir);

// Starts the installer with "/S" and "--updated" and does not wait for it.
core::Status run_installer(const std::filesystem::path& installer);

// The line-oriented subset of YAML that latest.yml uses.
std::expected<UpdateManifest, std::string> parse_manifest(std::string_view text);

// One entry of the `files` list while it is parsed.
struct FileEntry {
  std::optional<std::string> name;
  std::optional<std::string> sha512;
  std::optional<std::uint64_t> size;
};
void apply_entry_key(FileEntry& entry, std::string_view key, std::string_view value);
std::string_view unquote(std::string_view value);

bool is_safe_installer_name(std::string_view name);
bool is_newer_version(std::string_view current, std::string_view candidate);

// "200 OK"-style text of a status: the number, a space and the reason ("<unknown status code>").
std::string status_text(long status);

}  // namespace auto_update
