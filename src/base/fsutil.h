#pragma once
// Small file helpers every module uses: the size-checked read of a regular file and the disk writes
// that never leave a partly written file under its final name and never follow a link planted at
// their temporary name.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fsutil {

// A fresh temporary name beside `target`: ".<target's file name>.<16 hex digits>.tmp" in the
// target's folder (hidden from listings). The start-up clean-up finds leftovers by the ".tmp" extension.
std::filesystem::path temp_path_beside(const std::filesystem::path& target);

// Creates `path` for writing; fails when anything exists under that name, a link included
// (O_CREAT | O_EXCL | O_NOFOLLOW). Returns the open descriptor (close-on-exec).
core::Result<int> create_new_file(const std::filesystem::path& path, mode_t mode = 0644);

// A new file under a temporary name beside `target` (temp_path_beside, created as create_new_file
// does); a name that is taken is passed over for another. The descriptor and the name.
struct TempFile {
  int fd = -1;
  std::filesystem::path path;
};
core::Result<TempFile> create_temp_beside(const std::filesystem::path& target, mode_t mode = 0644);

// Writes `bytes` to a new temporary file beside `path`, flushes it to disk and renames it over
// `path`. Missing parent folders are created. On failure the temporary file is removed.
core::Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Writes `bytes` under `path` only when nothing has that name yet; the file appears whole or not at
// all (a temporary file linked into place). True when written, false when the name was taken. The
// folder must exist.
core::Result<bool> write_file_if_absent(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// Creates the folder `path` (its parent must exist) readable only by this user (0700); an existing
// folder with wider rights is narrowed to 0700.
core::Status make_private_dir(const std::filesystem::path& path);

// Creates `path` when missing as an empty file readable only by this user (0600); an existing
// regular file with wider rights is narrowed to 0600. Nothing else is changed.
core::Status make_private_file(const std::filesystem::path& path);

// Narrows an existing regular file to 0600; nothing when it does not exist.
core::Status narrow_to_private(const std::filesystem::path& path);

// Reads a whole regular file. The file is opened without waiting (a FIFO or device in its place is
// refused as an I/O error, kind other, instead of blocking). A file larger than `max_bytes` fails with
// `too_large_text` (kind other) before it is read; a missing file fails with kind not-found.
core::Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes = 64u << 20,
                                    std::string_view too_large_text = "File too large");

namespace testing {
// Called with every name create_new_file is about to create, before it does (nothing when empty).
void set_before_create(std::function<void(const std::filesystem::path&)> hook);
}  // namespace testing

}  // namespace fsutil
