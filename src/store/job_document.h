#pragma once
// The record of a job that lives in a folder of its own: the store document "<folder>/job.json".
// The folder is a real folder on disk (it holds the job's files); the document is not a file.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace store {

// Creates the folder with its missing parents, then stores `text` as its job document.
core::Status put_job_document(const std::filesystem::path& folder, std::string_view text);
// The folder's job document, nothing when it has none, or `too_large_text` when it is longer than
// `max_bytes`.
core::Result<std::optional<std::string>> get_job_document(const std::filesystem::path& folder, std::size_t max_bytes,
                                                          std::string_view too_large_text);

}  // namespace store
