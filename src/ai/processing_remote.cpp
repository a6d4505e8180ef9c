#include "ai/processing_remote.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ai/processing_create.h"
#include "base/fsutil.h"
#include "cloud/api_upload.h"
#include "image/codec.h"

namespace ai_processing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::int64_t kFreshForMs = 2'700'000;
// The decoded AI output may take at most this much memory (about 7,200 × 7,200 RGBA): an image
// whose header declares more is refused before its pixels are allocated.
constexpr std::uint64_t kMaxOutputDecodeBytes = 209'715'200;

bool is_capture_id(const std::string& id) {
  return id.size() >= 8 && id.size() <= 150 && id.starts_with("capture-") &&
         id.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
             "0123456789-_~") == std::string::npos;
}

bool is_lookup_key(std::string_view key) {
  return key.size() >= 8 && key.size() <= 200 &&
         key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-.:_~") ==
             std::string_view::npos;
}

std::optional<std::string> usable_receipt(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find("processingReceipt");
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  auto text = it->get<std::string>();
  if (text.empty() || text.size() > kMaxReceiptBytes) return std::nullopt;
  return text;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Uploads one file of the job folder and returns its staging.
std::expected<StagedCapture, std::string> stage_file(api::ApiClient& client, const core::Result<fs::path>& path) {
  if (!path) return failure(io_error_text(path.error()));
  auto bytes = fsutil::read_file(*path, kMaxImageBytes + 1, "Capture too large");
  if (!bytes) return failure(io_error_text(bytes.error()));
  auto id = upload_capture(client, bytes_of(*bytes));
  if (!id) return failure(api_error_text(id.error()));
  return StagedCapture{std::move(*id), wall_now_ms()};
}

std::expected<void, std::string> save(const ProcessingJob& job, const fs::path& root) {
  if (auto ok = save_processing_job(job, root); !ok) return failure(io_error_text(ok.error()));
  return {};
}

}  // namespace

bool is_fresh(const std::optional<StagedCapture>& capture, std::int64_t now_ms) {
  return capture && capture->staged_at_ms > 0 && now_ms >= capture->staged_at_ms &&
         now_ms - capture->staged_at_ms < kFreshForMs;
}

api::Result<std::string> upload_capture(api::ApiClient& client, std::span<const std::uint8_t> image) {
  api::FormFile file;
  file.field = "file";
  if (is_jpeg_bytes(image)) {
    file.file_name = "capture.jpg";
    file.content_type = "image/jpeg";
  } else if (is_png_bytes(image)) {
    file.file_name = "capture.png";
    file.content_type = "image/png";
  } else {
    return api::fail(api::ApiError::InvalidResponse{"Capture must be JPEG or PNG"});
  }
  file.data.assign(reinterpret_cast<const char*>(image.data()), image.size());
  auto reply = api::post_multipart(client, "POST", "/api/face-swap/capture", {}, file, kMaxImageBytes);
  if (!reply) return std::unexpected(reply.error());
  if (reply->is_object())
    if (auto it = reply->find("captureId");
        it != reply->end() && it->is_string() && is_capture_id(it->get<std::string>()))
      return it->get<std::string>();
  return api::fail(api::ApiError::InvalidResponse{"Capture ID missing"});
}

std::expected<void, std::string> stage_captures(api::ApiClient& client, const fs::path& root, ProcessingJob& job) {
  if (job.status == kCompleted || job.status == kResultReady) return failure("AI Result is already saved");
  if (auto ok = reconcile_processing_job(client, root, job); !ok) return ok;
  if (job.status == kFailed || job.status == kCanceled || job.status == kReconciling)
    return failure("AI job requires review before staging captures");
  if (!all_face_counts_present(job)) return failure("Guest face count missing");
  const bool merge = is_reference_merge(job);
  if (merge) {
    if (job.reference_face_counts.size() != job.shot_count) return failure("Reference snapshot missing");
    for (std::size_t i = 0; i < job.shot_count; ++i)
      if (!ai_settings::reference_image_path(job, root, i)) return failure("Reference snapshot missing");
  }
  if (job.capture_ids.empty()) job.capture_ids.resize(job.shot_count);
  if (job.reference_capture_ids.empty()) job.reference_capture_ids.resize(job.shot_count);
  for (std::size_t i = 0; i < job.shot_count; ++i) {
    if (job.remote_job_ids[i]) continue;
    if (!is_fresh(job.capture_ids[i], wall_now_ms())) {
      auto staged = stage_file(client, action_capture_path(job, root, i));
      if (!staged) return failure(staged.error());
      job.capture_ids[i] = std::move(*staged);
      if (auto ok = save(job, root); !ok) return ok;
    }
    if (merge && !is_fresh(job.reference_capture_ids[i], wall_now_ms())) {
      auto staged = stage_file(client, ai_settings::reference_image_path(job, root, i));
      if (!staged) return failure(staged.error());
      job.reference_capture_ids[i] = std::move(*staged);
      if (auto ok = save(job, root); !ok) return ok;
    }
  }
  job.stage = "captures-staged";
  return save(job, root);
}

std::expected<std::optional<std::string>, std::string> submit_processing_job(api::ApiClient& client,
                                                                             const fs::path& root, ProcessingJob& job) {
  if (auto ok = stage_captures(client, root, job); !ok) return failure(ok.error());
  std::size_t i = 0;
  while (i < job.shot_count && job.remote_job_ids[i]) ++i;
  if (i == job.shot_count) return std::optional<std::string>();
  const std::int64_t now = wall_now_ms();
  if (!job.guest_face_counts[i]) return failure("Guest face count missing");
  if (!is_fresh(job.capture_ids[i], now)) return failure("Guest capture expired");
  const bool merge = is_reference_merge(job);
  if (merge) {
    if (job.reference_face_counts.size() != job.shot_count || !job.reference_face_counts[i])
      return failure("Reference People count missing");
    if (!is_fresh(job.reference_capture_ids[i], now)) return failure("Reference capture expired");
  }
  Json faces = Json::object();
  faces["guest"] = static_cast<unsigned>(*job.guest_face_counts[i]);
  if (merge) faces["host"] = static_cast<unsigned>(*job.reference_face_counts[i]);
  Json body = Json::object();
  body["async"] = true;
  body["captureId"] = job.capture_ids[i]->id;
  body["eventId"] = job.event_id;
  body["faceCounts"] = faces;
  body["idempotencyKey"] = job.idempotency_keys[i];
  if (merge) body["referenceCaptureId"] = job.reference_capture_ids[i]->id;
  body["shotIndex"] = i;
  body["styleMode"] = job.style_id;
  body["totalShots"] = job.shot_count;
  body["userId"] = job.account_id;
  auto reply = api::request_json(client, "POST", "/api/process-shots", body);
  auto uncertain = [&](const std::string& text) -> std::unexpected<std::string> {
    if (auto marked = mark_submission_uncertain(root, job, text); !marked) return failure(marked.error());
    return failure(text);
  };
  if (!reply) return uncertain(api_error_text(reply.error()));
  auto remote = read_remote_job_id(*reply);
  if (!remote) return uncertain(remote.error());
  job.remote_job_ids[i] = *remote;
  if (job.processing_receipts.empty()) job.processing_receipts.resize(job.shot_count);
  if (auto receipt = usable_receipt(*reply)) job.processing_receipts[i] = std::move(*receipt);
  job.status = kProcessing;
  job.stage = fmt::format("accepted-action-{}", i + 1);
  job.error.reset();
  if (auto ok = save(job, root); !ok) return failure(ok.error());
  return std::optional<std::string>(std::move(*remote));
}

api::Result<Json> lookup_ai_job(api::ApiClient& client, std::string_view account_id, std::string_view key) {
  if (!is_job_identifier(account_id) || !is_lookup_key(key)) return api::fail(api::ApiError::InvalidPath{});
  return api::request_json(client, "GET",
                           fmt::format("/api/desktop/ai-jobs/lookup?userId={}&kind=ai_merge&key={}", account_id, key));
}

std::expected<void, std::string> reconcile_processing_job(api::ApiClient& client, const fs::path& root,
                                                          ProcessingJob& job) {
  if (!validate_processing_job(job)) return failure("Invalid Processing job");
  if (job.status == kCompleted || job.status == kResultReady) return {};
  auto remote = job.remote_job_ids;
  auto receipts = job.processing_receipts;
  if (receipts.empty()) receipts.resize(job.shot_count);
  bool uncertain = false;
  bool failed = false;
  for (std::size_t i = 0; i < job.shot_count; ++i) {
    auto reply = lookup_ai_job(client, job.account_id, job.idempotency_keys[i]);
    if (!reply) return failure(api_error_text(reply.error()));
    auto st = reply->is_object() ? reply->find("status") : reply->end();
    if (!reply->is_object() || st == reply->end() || !st->is_string()) return failure("AI lookup status missing");
    const std::string status = st->get<std::string>();
    if (status == "queued" || status == "starting" || status == "processing" || status == "succeeded") {
      auto id = read_remote_job_id(*reply);
      if (!id) return failure(id.error());
      remote[i] = std::move(*id);
      if (auto receipt = usable_receipt(*reply)) receipts[i] = std::move(*receipt);
    } else if (status == "failed" || status == "aborted" || status == "canceled") {
      auto id = read_remote_job_id(*reply);
      if (!id) return failure(id.error());
      remote[i] = std::move(*id);
      failed = true;
    } else if (status == "not_found") {
      if (remote[i]) uncertain = true;
    } else if (status == "reconciliation_required") {
      uncertain = true;
    } else {
      return failure("Unexpected AI lookup status: " + status);
    }
  }
  job.remote_job_ids = std::move(remote);
  job.processing_receipts = std::move(receipts);
  const bool any_remote =
      std::any_of(job.remote_job_ids.begin(), job.remote_job_ids.end(), [](const auto& r) { return r.has_value(); });
  if (uncertain)
    job.status = kReconciling;
  else if (!failed && any_remote)
    job.status = kProcessing;
  else if (!failed && (all_face_counts_present(job) || !job.error))
    job.status = kQueued;
  else
    job.status = kFailed;
  job.stage = "lookup";
  return save(job, root);
}

std::expected<void, std::string> mark_submission_uncertain(const fs::path& root, ProcessingJob& job,
                                                           std::string_view text) {
  job.status = kReconciling;
  job.stage = "submission-uncertain";
  job.error = cut_to_whole_characters(text);
  return save(job, root);
}

std::expected<std::size_t, std::string> poll_processing_job(api::ApiClient& client, const fs::path& root,
                                                            ProcessingJob& job) {
  if (!validate_processing_job(job)) return failure("Invalid Processing job");
  std::size_t ready = 0;
  for (std::size_t i = 0; i < job.shot_count; ++i) {
    const std::size_t n = i + 1;
    if (!job.remote_job_ids[i]) continue;
    auto out = ai_settings::processed_image_path(job, root, i);
    if (!out) return failure(io_error_text(out.error()));
    std::error_code ec;
    if (fs::is_regular_file(*out, ec)) {
      ++ready;
      continue;
    }
    const std::string& remote = *job.remote_job_ids[i];
    if (!is_job_identifier(remote)) return failure("Invalid Backend AI job ID");
    auto reply = api::request_json(client, "GET", "/api/process-shots/jobs/" + remote);
    if (!reply) return failure(api_error_text(reply.error()));
    std::string status;
    if (reply->is_object())
      if (auto it = reply->find("status"); it != reply->end() && it->is_string()) status = it->get<std::string>();
    if (status == "queued" || status == "starting" || status == "processing") continue;
    if (status == "failed" || status == "aborted" || status == "canceled") {
      std::string text = "AI processing failed";
      if (auto e = reply->find("error"); e != reply->end() && e->is_string()) text = e->get<std::string>();
      job.status = kFailed;
      job.stage = fmt::format("failed-action-{}", n);
      job.error = cut_to_whole_characters(text);
      if (auto ok = save(job, root); !ok) return failure(ok.error());
      return failure(*job.error);
    }
    if (status != "succeeded") return failure("Unexpected AI processing status");
    const std::string expected = "/api/ai-output/" + job.account_id + "/" + remote + "/image";
    auto photo = reply->find("photo");
    if (photo == reply->end() || !photo->is_string() || photo->get<std::string>() != expected)
      return failure("Unexpected AI output URL");
    auto bytes = api::download_ai_output(client, job.account_id, remote);
    if (!bytes) return failure(api_error_text(bytes.error()));
    image::DecodeOptions bounded;
    bounded.max_bytes = kMaxOutputDecodeBytes;
    auto decoded = image::decode(bytes_of(*bytes), bounded);
    if (!decoded) return failure(image_error_text(decoded.error()));
    auto png = image::encode_png(*decoded);
    if (!png) return failure(image_error_text(png.error()));
    if (png->size() > kMaxImageBytes) return failure("Processed AI image is too large");
    const fs::path tmp = out->parent_path() / fmt::format("processed-{}.tmp", n);
    {
      auto written =
          fsutil::write_file_atomic(tmp, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
      if (!written) return failure(io_error_text(written.error()));
    }
    fs::rename(tmp, *out, ec);
    if (ec) return failure(io_error_text(core::Error::from_error_code(ec, out->string())));
    job.stage = fmt::format("downloaded-action-{}", n);
    if (auto ok = save(job, root); !ok) return failure(ok.error());
    ++ready;
  }
  if (ready == job.shot_count) {
    job.stage = "images-ready";
    if (auto ok = save(job, root); !ok) return failure(ok.error());
  }
  return ready;
}

}  // namespace ai_processing
