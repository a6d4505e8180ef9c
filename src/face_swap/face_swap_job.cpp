/*
 * Keeps every Face Swap job as a folder on disk holding a JPEG capture and a JSON document, and
 * turns that document into a FaceSwapJob and back. Creation checks its input, fills in identities
 * and writes the capture, then the document. Loading runs the reverse path: parse_job_document
 * checks the shape of the fields, then passes_load_rules checks their values and that the capture
 * exists. The store functions do the folder, lock and document work, steered by one shared
 * descriptor and the callbacks passed to them. A later change goes through update_face_swap_job,
 * which needs a lock taken beforehand.
 */
#include "face_swap/face_swap_job.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/timefmt.h"
#include "core/core.h"
#include "results/result_identity.h"
#include "store/job_document.h"

namespace face_swap_job {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Returned for each rejected input of create_face_swap_job, so a bad account, event or style gives
// this text too, not just a bad image.
constexpr const char* kInvalidCapture = "Invalid Face Swap capture";
constexpr const char* kCaptureUnreadable = "Face Swap capture is invalid";

// Handed to each store call below, so locking, saving, loading and listing agree on the same
// limits and texts. Its account limit also bounds event and style ids through
// is_valid_face_swap_id.
constexpr store::JobKind kFaceSwapJobs{
    .max_account_bytes = 100,
    .is_job_id = result_identity::is_uuid,
    .invalid_identity = "Invalid Face Swap job identity",
    .invalid_account = "Invalid Face Swap account",
    .max_document_bytes = kMaxJobDocumentBytes,
    .too_large = "Face Swap job document too large",
    .invalid_saved = "Face Swap job is invalid",
    .lock_prefix = "",
    .not_locked = "Face Swap job is not locked",
    .missing = "Face Swap job missing",
};
// At most this many entries of an account folder are looked at, files included.
constexpr store::JobListing kListing{.max_entries = 1'000, .folders_only = true};

// The size is tested before the bytes are indexed, so an empty span is refused without being read.
// Only the three leading bytes are compared; nothing is decoded.
bool is_jpeg_capture(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMinCaptureBytes && bytes.size() <= kMaxCaptureBytes && bytes[0] == 0xFF && bytes[1] == 0xD8 &&
         bytes[2] == 0xFF;
}

// The first `n` UTF-8 characters of `text`.
std::string first_characters(std::string_view text, std::size_t n) {
  // `i` counts bytes and `count` counts characters. Bytes of the form 10xxxxxx continue a
  // character and are swallowed with it, so the cut never splits one. For "añb" and n = 2, `i`
  // goes 0, 1, 3 and the result is the three bytes of "añ".
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// ---- reading ----
using jsonutil::invalid_type;

// Stops at the first bad field and leaves `j` partly filled, so a caller must drop the job on
// failure, as parse_job_document does. Keys not named here are ignored.
core::Status read_document(const nlohmann::json& doc, FaceSwapJob& j) {
  if (!doc.is_object()) return core::fail_other("invalid type: Face Swap job");
  struct TextField {
    const char* key;
    std::string* out;
    bool required;
  };
  // The flag marks the keys that must be present; shareCode and createdAt are the two that need
  // not be.
  for (auto [key, out, required] :
       {TextField{"id", &j.id, true}, TextField{"accountId", &j.account_id, true},
        TextField{"eventId", &j.event_id, true}, TextField{"styleOwnerId", &j.style_owner_id, true},
        TextField{"styleId", &j.style_id, true}, TextField{"styleName", &j.style_name, true},
        TextField{"styleType", &j.style_type, true}, TextField{"printId", &j.print_id, true},
        TextField{"shareCode", &j.share_code, false}, TextField{"idempotencyKey", &j.idempotency_key, true},
        TextField{"status", &j.status, true}, TextField{"createdAt", &j.created_at, false}}) {
    if (auto r = jsonutil::read_text(doc, key, required, *out); !r) return r;
  }
  struct OptionalField {
    const char* key;
    std::optional<std::string>* out;
  };
  for (auto [key, out] :
       {OptionalField{"remoteJobId", &j.remote_job_id}, OptionalField{"remoteResultId", &j.remote_result_id},
        OptionalField{"processingReceipt", &j.processing_receipt}, OptionalField{"error", &j.error},
        OptionalField{"frameTemplateId", &j.frame_template_id}}) {
    if (auto r = jsonutil::read_optional_text(doc, key, *out); !r) return r;
  }
  // A missing key keeps the struct's default, but an explicit null is an error because null is not
  // a boolean.
  if (auto it = doc.find("autoUploadRequested"); it != doc.end()) {
    if (!it->is_boolean()) return core::fail_other(invalid_type("autoUploadRequested"));
    j.auto_upload_requested = it->get<bool>();
  }
  // Missing and null both leave the count unset, which matches the null that job_document_text
  // writes for an empty count.
  if (auto it = doc.find("guestFaceCount"); it != doc.end() && !it->is_null()) {
    // Accepts whole numbers from zero up in either integer representation of the JSON library: 2
    // passes, while -1, 2.0 and "2" are refused.
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
      return core::fail_other(invalid_type("guestFaceCount"));
    j.guest_face_count = it->get<std::uint64_t>();
  }
  // If present, this must be an array of exactly two numbers, horizontal and vertical order being
  // kept as stored. Null is refused, and the values are not range-checked.
  if (auto it = doc.find("framePosition"); it != doc.end()) {
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
      return core::fail_other(invalid_type("framePosition"));
    j.frame_position = {(*it)[0].get<float>(), (*it)[1].get<float>()};
  }
  return {};
}

// The load rules after the document parsed.
bool passes_load_rules(const FaceSwapJob& j, std::string_view account_id, std::string_view job_id,
                       const fs::path& folder) {
  // The document must name the account and job it was asked for under, so one copied into another
  // job's folder is not accepted as that job.
  if (j.id != job_id || j.account_id != account_id) return false;
  if (!is_valid_face_swap_id(j.event_id) || !is_valid_face_swap_id(j.style_id) ||
      !is_valid_face_swap_id(j.style_owner_id))
    return false;
  if (!is_face_swap_style_type(j.style_type)) return false;
  if (j.print_id.size() < 4 || !j.print_id.starts_with("img_") || j.idempotency_key.empty()) return false;
  // The error_code overload turns a file system error into false instead of an exception. Only the
  // presence of the capture is checked; read_face_swap_capture checks its bytes.
  std::error_code ec;
  return fs::is_regular_file(folder / kCaptureFile, ec);
}

}  // namespace

bool is_valid_face_swap_id(std::string_view text) { return ids::is_safe_id(text, kFaceSwapJobs.max_account_bytes); }

std::optional<std::string> face_swap_id_if_valid(std::string_view text) {
  if (!is_valid_face_swap_id(text)) return std::nullopt;
  return std::string(text);
}

bool is_face_swap_style_type(std::string_view type) { return type == "female" || type == "male" || type == "couple"; }

// Anything other than "couple" gives 1, unknown types included, so the type has to be checked with
// is_face_swap_style_type first.
std::size_t wanted_face_count(std::string_view style_type) { return style_type == "couple" ? 2 : 1; }

// Only works out the path; create_face_swap_job creates the directories when it stores a job.
core::Result<fs::path> face_swap_processing_folder() {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "face-swap-processing";
}

core::Result<fs::path> face_swap_job_folder(const fs::path& root, std::string_view account_id,
                                            std::string_view job_id) {
  return store::job_folder(kFaceSwapJobs, root, account_id, job_id);
}

// The keys must stay in step with read_document. Empty optionals are written as null rather than
// left out, and the ordered JSON type keeps the keys in the order assigned here.
std::string job_document_text(const FaceSwapJob& j) {
  Json doc = Json::object();
  doc["id"] = j.id;
  doc["accountId"] = j.account_id;
  doc["eventId"] = j.event_id;
  doc["styleOwnerId"] = j.style_owner_id;
  doc["styleId"] = j.style_id;
  doc["styleName"] = j.style_name;
  doc["styleType"] = j.style_type;
  doc["printId"] = j.print_id;
  doc["shareCode"] = j.share_code;
  doc["idempotencyKey"] = j.idempotency_key;
  doc["remoteJobId"] = jsonutil::text_or_null(j.remote_job_id);
  doc["remoteResultId"] = jsonutil::text_or_null(j.remote_result_id);
  doc["autoUploadRequested"] = j.auto_upload_requested;
  doc["processingReceipt"] = jsonutil::text_or_null(j.processing_receipt);
  doc["guestFaceCount"] = j.guest_face_count ? Json(*j.guest_face_count) : Json(nullptr);
  doc["status"] = j.status;
  doc["error"] = jsonutil::text_or_null(j.error);
  doc["createdAt"] = j.created_at;
  doc["frameTemplateId"] = jsonutil::text_or_null(j.frame_template_id);
  Json position = Json::array();
  // JSON has no NaN or infinity: the library would write null, and read_document would then refuse
  // the whole job. Such a value becomes 50, so {NaN, 20} is saved as [50.0, 20.0].
  for (float v : j.frame_position) position.push_back(std::isfinite(v) ? Json(v) : Json(50.0F));
  doc["framePosition"] = std::move(position);
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw and the job could
  // not be saved.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

core::Result<FaceSwapJob> parse_job_document(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  FaceSwapJob job;
  if (auto r = read_document(*parsed, job); !r) return std::unexpected(r.error());
  return job;
}

core::Result<FaceSwapJob> create_face_swap_job(const fs::path& root, std::string_view account_id,
                                               std::string_view event_id, const face_swap::FaceSwapStyle& style,
                                               std::span<const std::uint8_t> capture,
                                               std::string_view installation_id) {
  // All input is checked before an identity is made or the disk is touched, so a refused call
  // leaves nothing behind.
  if (!is_valid_face_swap_id(account_id) || !is_valid_face_swap_id(event_id) || !is_valid_face_swap_id(style.id) ||
      !is_valid_face_swap_id(style.owner_user_id) || !is_face_swap_style_type(style.type) || !is_jpeg_capture(capture))
    return core::fail_other(kInvalidCapture);
  FaceSwapJob job;
  job.id = result_identity::Uuid::new_v4().hyphenated();
  const auto identity = result_identity::new_result_identity();
  job.print_id = identity.printId;
  job.share_code = identity.shareCode;
  // Built from the print id, which therefore has to be set first. The key is stored in the
  // document, so a reloaded job carries the same one.
  auto key = result_identity::ai_job_identity(installation_id, event_id, job.print_id, "face-swap", std::nullopt);
  if (!key) return std::unexpected(key.error());
  job.idempotency_key = std::move(*key);
  job.account_id = std::string(account_id);
  job.event_id = std::string(event_id);
  job.style_owner_id = style.owner_user_id;
  job.style_id = style.id;
  job.style_type = style.type;
  job.style_name = first_characters(style.name, kMaxStyleNameCharacters);
  auto now = timefmt::now_ms();
  if (!now) return std::unexpected(now.error());
  job.created_at = timefmt::rfc3339_utc_ms_shortest(*now);

  auto folder = face_swap_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, folder->string()));
  // Written under a temporary name beside it and renamed into place.
  const std::string_view bytes(reinterpret_cast<const char*>(capture.data()), capture.size());
  // The capture goes first because passes_load_rules refuses a job without it: once the document
  // exists, its capture is already in place.
  if (auto written = fsutil::write_file_atomic(*folder / kCaptureFile, bytes); !written)
    return std::unexpected(written.error());
  if (auto saved = save_face_swap_job(job, root); !saved) return std::unexpected(saved.error());
  return job;
}

// Writes the whole document, and takes the folder from the ids inside the job, so those must not
// be changed between load and save.
core::Status save_face_swap_job(const FaceSwapJob& job, const fs::path& root) {
  return store::save_job_document(kFaceSwapJobs, root, job.account_id, job.id, job_document_text(job));
}

core::Result<std::optional<FaceSwapJob>> load_face_swap_job(const fs::path& root, std::string_view account_id,
                                                            std::string_view job_id) {
  return store::load_job<FaceSwapJob>(kFaceSwapJobs, root, account_id, job_id, parse_job_document, passes_load_rules);
}

core::Result<FaceSwapJobList> list_face_swap_jobs(const fs::path& root, std::string_view account_id) {
  auto listed = store::list_jobs<FaceSwapJob>(kFaceSwapJobs, root, account_id, kListing, load_face_swap_job);
  if (!listed) return std::unexpected(listed.error());
  // Unreadable jobs are counted beside the good ones instead of failing the list here.
  FaceSwapJobList list{std::move(listed->jobs), listed->unreadable};
  // Sorts descending by the text of createdAt; equal times fall back to descending id, so the
  // order does not depend on how the folder was read.
  std::stable_sort(list.jobs.begin(), list.jobs.end(), [](const FaceSwapJob& a, const FaceSwapJob& b) {
    if (a.created_at != b.created_at) return a.created_at > b.created_at;
    return a.id > b.id;
  });
  return list;
}

std::string unreadable_jobs_text(std::size_t count) {
  return fmt::format("{} saved Face Swap jobs could not be read", count);
}

std::string list_failure_text(const core::Error& error) { return "Could not load Face Swap jobs: " + error.text; }

core::Result<std::vector<std::uint8_t>> read_face_swap_capture(const FaceSwapJob& job, const fs::path& root) {
  auto folder = face_swap_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  auto bytes = fsutil::read_file(*folder / kCaptureFile, kMaxCaptureBytes, kCaptureUnreadable);
  if (!bytes) return std::unexpected(bytes.error());
  std::vector<std::uint8_t> out(bytes->begin(), bytes->end());
  // The file may have changed since it was written, so it must pass the same test as at creation.
  if (!is_jpeg_capture(out)) return core::fail_other(kCaptureUnreadable);
  return out;
}

// Rebuilds the style from the job's own copy, without looking it up again. Only these four fields
// are set, and the name may be the shortened one.
face_swap::FaceSwapStyle face_swap_job_style(const FaceSwapJob& job) {
  face_swap::FaceSwapStyle style;
  style.id = job.style_id;
  style.owner_user_id = job.style_owner_id;
  style.name = job.style_name;
  style.type = job.style_type;
  return style;
}

std::string io_error_text(const core::Error& error) { return error.text; }
std::string api_error_text(const api::ApiError& error) { return api::api_error_display(error); }
std::string image_error_text(const std::string& error) { return error; }
std::string json_error_text(const std::string& error) { return error; }

JobLock lock_face_swap_job(std::string_view account_id, std::string_view job_id) {
  return store::lock_job(kFaceSwapJobs, account_id, job_id);
}

std::optional<JobLock> try_lock_face_swap_job(std::string_view account_id, std::string_view job_id) {
  return store::try_lock_job(kFaceSwapJobs, account_id, job_id);
}

// `held` must come from one of the two lock functions above. The callbacks are the ordinary load
// and save, so the job handed to `change` has passed the load rules.
core::Result<FaceSwapJob> update_face_swap_job(const JobLock& held, const fs::path& root, std::string_view account_id,
                                               std::string_view job_id,
                                               const std::function<core::Status(FaceSwapJob&)>& change) {
  return store::update_job(kFaceSwapJobs, held, root, account_id, job_id, load_face_swap_job, save_face_swap_job,
                           change);
}

}  // namespace face_swap_job
