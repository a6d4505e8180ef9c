#pragma once
// Small file helpers every module uses: the size-checked read and the disk write that never leaves
// a partly written file under its final name.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fsutil {

// Writes `bytes` to "<path>.tmp" (extension appended), flushes it to disk and renames it over `path`.
// Missing parent folders are created. On failure the temporary file is removed.
core::Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Like write_file_atomic, but the temporary sibling replaces the extension with "tmp"
// ("shell-protocol.conf" is written through "shell-protocol.tmp").
core::Status write_file_replacing_extension(const std::filesystem::path& path, std::string_view bytes);

// Writes through a temporary file with a unique name in the same folder, then renames it:
// safe when several writers may build the same file at once.
core::Status write_file_unique_tmp(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file. A file larger than `max_bytes` fails with `too_large_text` (kind other)
// before it is read; a missing file fails with kind not-found.
core::Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes = 64u << 20,
                                    std::string_view too_large_text = "File too large");

}  // namespace fsutil
