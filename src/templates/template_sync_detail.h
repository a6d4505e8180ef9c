#pragma once
// Small shared steps of the Template store's files (template_store/ops/cloud/event.cpp only).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "templates/template_sync.h"

namespace template_sync::detail {

// Writes `bytes` to a fresh temporary file beside `target` and renames it over `target`; a failed
// write removes the temporary file. Io on failure.
Status write_replacing(const fs::path& target, std::string_view bytes);
// Plain write (create or truncate) of the 7 bytes "pending".
Status write_marker(const fs::path& path);
// Whether the path exists; Io when the file system cannot tell.
Result<bool> exists(const fs::path& path);
// Removal whose failure is ignored.
void remove_quiet(const fs::path& path);
// Removal that reports failure (a missing file included) as Io.
Status remove_file(const fs::path& path);
// The whole package file: nothing when it does not exist, Io on another failure.
Result<std::optional<std::string>> read_package_file(const fs::path& path);
// The package file, failing with Io also when it is missing.
Result<std::string> read_package_file_required(const fs::path& path);
// Checks bytes with the package reader (Archive on failure).
Result<templates::TemplatePackage> parse_package(std::string_view bytes);
// Writes a package to bytes (Archive on failure).
Result<std::vector<std::uint8_t>> package_bytes(const templates::TemplatePackage& package);

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view as_text(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

bool is_valid_utf8(std::string_view text);
// Unicode white space removed at both ends.
std::string_view trim_unicode(std::string_view text);
// Ids made here: a fresh random version-4 UUID, lower-case and hyphenated.
std::string new_template_id();
// The file names of a folder, as raw bytes; Io when the listing fails (not found included).
Result<std::vector<std::string>> list_names(const fs::path& folder);

}  // namespace template_sync::detail
