/*
 * Hashes the Result and its originals, posts the digests with the event, share code and account,
 * and takes the authorization id from the reply. The first file that cannot be read or hashed ends
 * the work, so no request goes out with an incomplete list. File, request and reply errors alike
 * reach the caller as plain text.
 */
#include "print/print_authorization.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

namespace print_authorization {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> fail_text(std::string text) { return std::unexpected<std::string>(std::move(text)); }

bool is_authorization_id(std::string_view s) {
  // The length is tested first, which also turns an empty text away: all_of alone is true for an
  // empty range.
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

TextResult<api::Json> file_digest_entry(std::string_view part_name, const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return fail_text(ec.message());
  auto digest = api::sha256_file_hex(path);
  if (!digest) return fail_text(digest.error().text);
  api::Json entry = api::Json::object();
  entry["file"] = std::string(part_name);
  entry["sha256"] = *digest;
  entry["size"] = size;
  return entry;
}

TextResult<std::string> authorize_result(api::ApiClient& client, std::string_view account_id, std::string_view event_id,
                                         std::string_view share_code, const fs::path& result_path,
                                         const std::vector<fs::path>& original_paths) {
  // The Result comes first as "image"; the originals follow in the caller's order and share the
  // one part name "originals".
  api::Json files = api::Json::array();
  auto image = file_digest_entry("image", result_path);
  if (!image) return std::unexpected(image.error());
  files.push_back(std::move(*image));
  for (const auto& original : original_paths) {
    auto entry = file_digest_entry("originals", original);
    if (!entry) return std::unexpected(entry.error());
    files.push_back(std::move(*entry));
  }
  // nlohmann's object keeps its keys in ascending byte order: eventId, files, shareCode, userId.
  api::Json body = {{"eventId", std::string(event_id)},
                    {"files", std::move(files)},
                    {"shareCode", std::string(share_code)},
                    {"userId", std::string(account_id)}};
  auto reply = api::request_json(client, "POST", "/api/results/authorize", body);
  if (!reply) return fail_text(api::api_error_display(reply.error()));
  // find is called only on an object. For other replies end() merely gives id a value, and the
  // is_object test below returns before id is dereferenced.
  auto id = reply->is_object() ? reply->find("id") : reply->end();
  if (!reply->is_object() || id == reply->end() || !id->is_string() ||
      !is_authorization_id(id->get_ref<const std::string&>()))
    return fail_text("Invalid Result authorization response");
  return id->get<std::string>();
}

}  // namespace print_authorization
