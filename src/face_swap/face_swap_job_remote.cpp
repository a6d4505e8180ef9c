/*
 * Turns the back end's look-up, submission and status replies into typed outcomes. Each request
 * function checks its ids, makes one call and passes the JSON to its reader, which decides on the
 * reply alone and touches neither network nor record. An error outcome means the request or its
 * reply could not be used. A remote job that failed is an error in the look-up, but an ordinary
 * FaceSwapFailed value in the status reply, so that the caller can record it.
 */
#include "face_swap/face_swap_job_remote.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "cloud/ai_job_lookup.h"
#include "face_swap/face_swap_job.h"

namespace face_swap {

namespace {

using face_swap_job::is_valid_face_swap_id;

constexpr std::size_t kMaxLookupKeyBytes = 250;

// The pointer points into `reply` and is good only as long as that object lives unchanged.
const api::Json* member(const api::Json& reply, const char* key) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find(key);
  return it == reply.end() ? nullptr : &*it;
}

// A null, a number or any other non-string counts as absent, so the readers have one missing case
// to handle.
std::optional<std::string> text_member(const api::Json& reply, const char* key) {
  const api::Json* v = member(reply, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool is_failed_status(std::string_view s) { return s == "failed" || s == "aborted" || s == "canceled"; }

}  // namespace

std::string lookup_path(std::string_view account_id, std::string_view idempotency_key) {
  return api::ai_job_lookup_path(account_id, "face_swap", idempotency_key);
}

Outcome<std::optional<std::string>> read_lookup_reply(const api::Json& reply) {
  auto status = text_member(reply, "status");
  if (!status) return std::unexpected(std::string("Face Swap lookup status missing"));
  if (is_failed_status(*status))
    return std::unexpected(std::string("Existing Face Swap job failed; use a new capture"));
  // An empty optional inside a successful outcome means "none known, go on and submit", which the
  // caller must keep apart from an error. A status of not_found gives that empty value, while
  // processing with the jobId fs_12 gives fs_12.
  if (*status == "not_found") return std::optional<std::string>();
  if (*status == "reconciliation_required")
    return std::unexpected(std::string("Face Swap submission needs Backend reconciliation; do not submit again"));
  // Any status not handled above is accepted as long as a valid jobId comes with it; the later
  // status poll judges how the job stands.
  auto id = text_member(reply, "jobId");
  if (!id) return std::unexpected(std::string("Face Swap lookup job ID missing"));
  if (!is_valid_face_swap_id(*id)) return std::unexpected(std::string("Face Swap lookup job ID invalid"));
  return id;
}

Outcome<std::optional<std::string>> lookup_face_swap_job(api::ApiClient& client, std::string_view account_id,
                                                         std::string_view idempotency_key) {
  // The key must have 1 to 250 bytes; its characters are not checked here, unlike those of the
  // account id.
  if (!is_valid_face_swap_id(account_id) || idempotency_key.empty() || idempotency_key.size() > kMaxLookupKeyBytes)
    return std::unexpected(std::string("Invalid Face Swap job identity"));
  auto reply = api::request_json(client, "GET", lookup_path(account_id, idempotency_key));
  if (!reply) return std::unexpected(face_swap_job::api_error_text(reply.error()));
  return read_lookup_reply(*reply);
}

Outcome<std::string> read_submit_reply(const api::Json& reply) {
  auto id = text_member(reply, "jobId");
  if (!id || !is_valid_face_swap_id(*id)) return std::unexpected(std::string("Face Swap job ID missing"));
  return std::move(*id);
}

Outcome<std::string> submit_face_swap_job(api::ApiClient& client, std::string_view account_id,
                                          std::string_view event_id, std::string_view capture_id,
                                          std::string_view style_id, std::string_view style_owner_id,
                                          std::string_view style_type, std::string_view idempotency_key) {
  // An empty id is refused too, since a valid one has 1 to 100 bytes. Nothing is sent unless all
  // five pass.
  for (std::string_view id : {account_id, event_id, capture_id, style_id, style_owner_id})
    if (!is_valid_face_swap_id(id)) return std::unexpected(std::string("Invalid Face Swap submission"));
  if (!face_swap_job::is_face_swap_style_type(style_type))
    return std::unexpected(std::string("Invalid Face Swap submission"));
  // nlohmann::json keeps object keys sorted, as the back end expects.
  api::Json body = {{"userId", account_id},
                    {"eventId", event_id},
                    {"captureId", capture_id},
                    {"styleId", style_id},
                    {"styleOwnerUserId", style_owner_id},
                    {"type", style_type},
                    {"idempotencyKey", idempotency_key}};
  auto reply = api::request_json(client, "POST", "/api/face-swap", body);
  if (!reply) return std::unexpected(face_swap_job::api_error_text(reply.error()));
  return read_submit_reply(*reply);
}

Outcome<FaceSwapJobStatus> read_status_reply(const api::Json& reply) {
  auto status = text_member(reply, "status");
  if (!status) return std::unexpected(std::string("Face Swap status missing"));
  if (*status == "pending" || *status == "starting" || *status == "processing")
    return FaceSwapJobStatus(FaceSwapInProgress{*status});
  if (is_failed_status(*status))
    return FaceSwapJobStatus(FaceSwapFailed{text_member(reply, "error").value_or("Face Swap failed")});
  // An unknown status is an error of this read, not a failed job: run_face_swap_job then returns
  // without marking the record failed, and a later run can poll again.
  if (*status != "succeeded") return std::unexpected(std::string("Unknown Face Swap job status"));
  auto url = text_member(reply, "imageUrl");
  // Only a path on the back end passes, so an absolute address is refused. run_face_swap_job
  // narrows this further to one exact path.
  if (!url || !(url->starts_with("/api/ai-output/") || url->starts_with("/api/results/")))
    return std::unexpected(std::string("Face Swap image URL missing or unsafe"));
  auto receipt = text_member(reply, "processingReceipt");
  if (!receipt || receipt->empty() || receipt->size() > face_swap_job::kMaxReceiptBytes)
    return std::unexpected(std::string("Face Swap processing receipt missing"));
  return FaceSwapJobStatus(FaceSwapSucceeded{std::move(*url), std::move(*receipt)});
}

Outcome<FaceSwapJobStatus> fetch_face_swap_job_status(api::ApiClient& client, std::string_view remote_job_id) {
  // The id goes into the path unescaped, which works because a valid id holds only letters,
  // digits, hyphens and underscores.
  if (!is_valid_face_swap_id(remote_job_id)) return std::unexpected(std::string("Invalid Face Swap job ID"));
  auto reply = api::request_json(client, "GET", fmt::format("/api/face-swap/jobs/{}?processOnly=true", remote_job_id));
  if (!reply) return std::unexpected(face_swap_job::api_error_text(reply.error()));
  return read_status_reply(*reply);
}

}  // namespace face_swap
