#pragma once
// The Studio originals: per account and Event, unchanged copies of camera files (JPEG or RAW, a RAW
// optionally with a JPEG companion) under <data>/studio-originals/<account>/<Event>/originals, each
// with an `Original` record in the document store. Imports copy through pending names, flush, rename
// and write the record last, so that a listing never shows an incomplete original.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace studio_store {

inline constexpr std::uint64_t kMaxOriginalBytes = 536'870'912;  // 512 MiB
inline constexpr std::size_t kMaxRecordBytes = 8192;

struct Original {
  std::uint8_t version = 1;
  std::string id;
  std::string filename;
  std::string original_file;
  std::optional<std::string> companion_file;
  std::uint64_t bytes = 0;
  std::string imported_at;
  bool operator==(const Original&) const = default;
};

std::string original_to_json(const Original& record);
// Unknown keys ignored; a repeated key, or a missing one other than `companionFile`, refused.
core::Result<Original> original_from_json(std::string_view text);

core::Result<std::filesystem::path> originals_root();
core::Result<std::filesystem::path> event_dir(const std::filesystem::path& root, const std::string& account_id,
                                              const std::string& event_id);
core::Result<std::uint64_t> check_source_file(const std::filesystem::path& path);
core::Result<std::string> original_extension(const std::filesystem::path& path, bool companion);
core::Status check_not_symlink(const std::filesystem::path& path);

core::Result<Original> import_original(const std::filesystem::path& root, const std::string& account_id,
                                       const std::string& event_id, const std::filesystem::path& source,
                                       const std::optional<std::filesystem::path>& companion);
core::Result<Original> capture_original(const std::filesystem::path& root, const std::string& account_id,
                                        const std::string& event_id, std::span<const std::uint8_t> jpeg);
// The Event's valid originals, newest first (ties: the larger id first).
core::Result<std::vector<Original>> list_originals(const std::filesystem::path& root, const std::string& account_id,
                                                   const std::string& event_id);
// The file to decode for one original: its companion when it has one, else the original.
core::Result<std::filesystem::path> load_original(const std::filesystem::path& root, const std::string& account_id,
                                                  const std::string& event_id, const std::string& image_id);
core::Status write_new_file_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A document of the store (or, when the store has none, the file at its path) refused with
// `too_large` when longer than `max_bytes`, before its text is read; not-found when neither exists
// (without `file_fallback` only the store is asked).
core::Result<std::string> read_document_limited(const std::filesystem::path& key, std::size_t max_bytes,
                                                const char* too_large, bool file_fallback = true);

namespace testing {
// Called between the checked copy and the record of an import (nothing when empty).
void set_before_record(std::function<void()> hook);
// Called with the source after the first chunk of every checked copy (nothing when empty).
void set_during_copy(std::function<void(const std::filesystem::path&)> hook);
}  // namespace testing

}  // namespace studio_store
