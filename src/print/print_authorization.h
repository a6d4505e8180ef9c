#pragma once
// The authorization of a Photo Result by the back end, asked before the Result is printed (the
// print-authorization worker) and as the first step of its upload (upload_queue::run_job): POST
// /api/results/authorize with the digests of the Result and its originals.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"

namespace print_authorization {

template <class T>
using TextResult = std::expected<T, std::string>;

// The authorization id (64 lower-case hexadecimal digits), or an error text.
TextResult<std::string> authorize_result(api::ApiClient& client, std::string_view account_id, std::string_view event_id,
                                         std::string_view share_code, const std::filesystem::path& result_path,
                                         const std::vector<std::filesystem::path>& original_paths);
// {"file": part name, "sha256": hex, "size": bytes}.
TextResult<api::Json> file_digest_entry(std::string_view part_name, const std::filesystem::path& path);

}  // namespace print_authorization
