/*
 * Keeps Video AI jobs on disk, one folder per job, with a JSON document beside the photo, the
 * source video and the result files. create_video_ai_job checks its input before it writes
 * anything. Loading, saving, listing and locking go through the shared store functions, which
 * receive kVideoAiJobs for the limits and messages and this code's parser and load rules as
 * callbacks. Changes to a saved job belong in update_video_ai_job, which holds the job's lock
 * across load, change and save.
 */
#include "video_ai/video_ai_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/timefmt.h"
#include "core/core.h"
#include "results/result_identity.h"
#include "store/job_document.h"

namespace video_ai_job {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One text for a bad account id, event id or photo; the caller is not told which.
constexpr const char* kInvalidCapture = "Invalid Video AI capture";

// What the shared store needs to know about this kind of job. Job ids must be UUIDs, which is what
// create_video_ai_job generates.
constexpr store::JobKind kVideoAiJobs{
    .max_account_bytes = 128,
    .is_job_id = result_identity::is_uuid,
    .invalid_identity = "Invalid Video AI job identity",
    .invalid_account = "Invalid account",
    .max_document_bytes = kMaxJobDocumentBytes,
    .too_large = "Video AI job metadata too large",
    .invalid_saved = "Invalid saved Video AI job",
    .lock_prefix = "video-ai/",
    .not_locked = "Video AI job is not locked",
    .missing = "Video AI job missing",
};

// Account and event ids share the account's limit of 128 bytes.
bool is_id(std::string_view text) { return ids::is_safe_id(text, kVideoAiJobs.max_account_bytes); }

// The size test comes first so that the three reads stay inside the span. FF D8 FF is how a JPEG
// stream begins; the rest of the image is not decoded here.
bool is_jpeg_photo(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMinPhotoBytes && bytes.size() <= kMaxPhotoBytes && bytes[0] == 0xFF && bytes[1] == 0xD8 &&
         bytes[2] == 0xFF;
}

// Exactly 21 ASCII letters or digits, compared by range so that the locale plays no part.
bool is_share_code(std::string_view code) {
  return code.size() == 21 && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// "img_" and at least four digits: img_1234 has 8 characters and passes, img_123 has 7 and fails.
// The length test also keeps begin() + 4 within the text.
bool is_print_id(std::string_view id) {
  return id.size() >= 8 && id.starts_with("img_") &&
         std::all_of(id.begin() + 4, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// No link is valid too, since a job has none until its gallery upload is recorded.
bool is_gallery_url(const std::optional<std::string>& url) {
  return !url || (url->size() >= 4 && url->size() <= 2048 && url->starts_with("http"));
}

// The load rules after the document parsed.
bool passes_load_rules(const VideoAiJob& j, std::string_view account_id, std::string_view job_id, const fs::path&) {
  // The ids inside the document must equal those it was asked for by, so a document copied into
  // another job's folder is refused. The settings check returns a text when something is wrong,
  // hence the negation.
  return j.id == job_id && j.account_id == account_id && is_id(j.event_id) && is_print_id(j.print_id) &&
         is_share_code(j.share_code) && is_gallery_url(j.gallery_url) &&
         !video_ai::validate_video_ai_settings(j.settings);
}

// Writes under a temporary name and renames within the same folder, so the final name appears only
// with complete content and an existing file is replaced in one step.
core::Status write_in_place(const fs::path& folder, const char* name, std::string_view bytes) {
  const fs::path temp = folder / (std::string(name) + ".tmp");
  if (auto written = fsutil::write_file_atomic(temp, bytes); !written) return written;
  std::error_code ec;
  fs::rename(temp, folder / name, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, (folder / name).string()));
  return {};
}

// With the error_code overload a path that can't be examined counts as missing instead of
// throwing.
bool file_exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

}  // namespace

// Only composes the path; create_video_ai_job makes the missing folders.
core::Result<fs::path> video_ai_processing_folder() {
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "video-ai-processing";
}

core::Result<fs::path> video_ai_job_folder(const fs::path& root, std::string_view account_id, std::string_view job_id) {
  return store::job_folder(kVideoAiJobs, root, account_id, job_id);
}

// The ordered JSON type keeps the keys in the order they are set here. The names must match those
// in parse_job_document, or saved jobs no longer load.
std::string job_document_text(const VideoAiJob& j) {
  Json doc = Json::object();
  doc["id"] = j.id;
  doc["accountId"] = j.account_id;
  doc["eventId"] = j.event_id;
  doc["printId"] = j.print_id;
  doc["shareCode"] = j.share_code;
  doc["idempotencyKey"] = j.idempotency_key;
  doc["settings"] = video_ai::settings_object(j.settings);
  // Absent values are written as null, so a document has the same sixteen keys at every stage of
  // the job.
  doc["remoteJobId"] = jsonutil::text_or_null(j.remote_job_id);
  doc["status"] = j.status;
  doc["error"] = jsonutil::text_or_null(j.error);
  doc["imageUrl"] = jsonutil::text_or_null(j.image_url);
  doc["videoUrl"] = jsonutil::text_or_null(j.video_url);
  doc["processingReceipt"] = jsonutil::text_or_null(j.processing_receipt);
  doc["galleryResultId"] = jsonutil::text_or_null(j.gallery_result_id);
  doc["galleryUrl"] = jsonutil::text_or_null(j.gallery_url);
  doc["createdAt"] = j.created_at;
  // -1 gives a single line without indentation. The replace handler swaps invalid UTF-8 for the
  // replacement character, where the default would throw; a server's error text with a broken byte
  // can therefore still be saved.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Checks structure and types only; whether the values are acceptable is decided afterwards by
// passes_load_rules.
core::Result<VideoAiJob> parse_job_document(std::string_view text) {
  auto doc = jsonutil::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return core::fail_other("invalid type: Video AI job");
  VideoAiJob j;
  // Each key is paired with a pointer to its member in j, and the first one that can't be read
  // ends the parse.
  for (auto [key, out] : {std::pair{"id", &j.id}, std::pair{"accountId", &j.account_id},
                          std::pair{"eventId", &j.event_id}, std::pair{"printId", &j.print_id},
                          std::pair{"shareCode", &j.share_code}, std::pair{"idempotencyKey", &j.idempotency_key},
                          std::pair{"status", &j.status}, std::pair{"createdAt", &j.created_at}}) {
    if (auto r = jsonutil::read_text(*doc, key, true, *out); !r) return std::unexpected(r.error());
  }
  // Looked up by hand because settings is an object with its own reader; a missing key gets its
  // own error text.
  auto settings = doc->find("settings");
  if (settings == doc->end()) return core::fail_other(jsonutil::missing_field("settings"));
  auto read = video_ai::read_settings_object(*settings);
  if (!read) return std::unexpected(read.error());
  j.settings = std::move(*read);
  for (auto [key, out] :
       {std::pair{"remoteJobId", &j.remote_job_id}, std::pair{"error", &j.error}, std::pair{"imageUrl", &j.image_url},
        std::pair{"videoUrl", &j.video_url}, std::pair{"processingReceipt", &j.processing_receipt},
        std::pair{"galleryResultId", &j.gallery_result_id}, std::pair{"galleryUrl", &j.gallery_url}}) {
    if (auto r = jsonutil::read_optional_text(*doc, key, *out); !r) return std::unexpected(r.error());
  }
  return j;
}

core::Result<VideoAiJob> create_video_ai_job(const fs::path& root, std::string_view account_id,
                                             std::string_view event_id, std::span<const std::uint8_t> photo,
                                             const fs::path& source_video, const video_ai::VideoAiSettings& settings,
                                             std::string_view installation_id) {
  // The ids are checked before they are used to build the folder path.
  if (!is_id(account_id) || !is_id(event_id) || !is_jpeg_photo(photo)) return core::fail_other(kInvalidCapture);
  if (auto broken = video_ai::validate_video_ai_settings(settings)) return core::fail_other(*broken);
  struct stat st {};
  // lstat describes a link itself, where stat would follow it and the link test below could not
  // succeed.
  if (::lstat(source_video.c_str(), &st) != 0)
    return std::unexpected(core::Error::from_errno(errno, source_video.string()));
  // The size is judged before reading, so a huge file is not loaded just to be refused.
  if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode) || st.st_size < static_cast<off_t>(video_ai::kMinMp4Bytes) ||
      st.st_size > static_cast<off_t>(video_ai::kMaxMp4Bytes))
    return core::fail_other("Invalid Video AI source");
  // The limit is passed again because the file may have grown since lstat.
  auto source = fsutil::read_file(source_video, video_ai::kMaxMp4Bytes, "Invalid Video AI source");
  if (!source) return std::unexpected(source.error());
  // An answer here means refusal: the optional holds the reason and is empty for an accepted
  // video.
  if (auto refused = video_ai::check_video_ai_mp4(*source)) return core::fail_other(*refused);

  // Members not set below, such as the status and the remote job id, keep the defaults of
  // VideoAiJob.
  VideoAiJob job;
  job.id = result_identity::Uuid::new_v4().hyphenated();
  const auto identity = result_identity::new_result_identity();
  job.print_id = identity.printId;
  job.share_code = identity.shareCode;
  // Needs the print id set above. The key is computed once and saved with the job, so it can be
  // read back later rather than derived again.
  auto key = result_identity::ai_job_identity(installation_id, event_id, job.print_id, "review-ai", std::nullopt);
  if (!key) return std::unexpected(key.error());
  job.idempotency_key = std::move(*key);
  job.account_id = std::string(account_id);
  job.event_id = std::string(event_id);
  job.settings = video_ai::clone_video_ai_settings(settings);
  auto now = timefmt::now_ms();
  if (!now) return std::unexpected(now.error());
  job.created_at = timefmt::rfc3339_utc_ms_shortest(*now);

  auto folder = video_ai_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  // A folder that already exists is no error; failures arrive in ec instead of as exceptions.
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, folder->string()));
  // A view of the caller's bytes without a copy.
  const std::string_view photo_bytes(reinterpret_cast<const char*>(photo.data()), photo.size());
  // Photo and source are written before the document. The other way round, a failed media write
  // would leave a document that loads as a job without its files.
  if (auto written = write_in_place(*folder, kPhotoFile, photo_bytes); !written)
    return std::unexpected(written.error());
  if (auto written = write_in_place(*folder, kSourceFile, *source); !written) return std::unexpected(written.error());
  if (auto saved = save_video_ai_job(job, root); !saved) return std::unexpected(saved.error());
  return job;
}

// The folder follows from the job's own account id and id, so changing either after creation would
// save to a different place.
core::Status save_video_ai_job(const VideoAiJob& job, const fs::path& root) {
  return store::save_job_document(kVideoAiJobs, root, job.account_id, job.id, job_document_text(job));
}

// Parser and rules apply to every saved job, old ones included: a new required key or a stricter
// rule makes documents that lack it fail to load.
core::Result<std::optional<VideoAiJob>> load_video_ai_job(const fs::path& root, std::string_view account_id,
                                                          std::string_view job_id) {
  return store::load_job<VideoAiJob>(kVideoAiJobs, root, account_id, job_id, parse_job_document, passes_load_rules);
}

core::Result<std::vector<VideoAiJob>> list_video_ai_jobs(const fs::path& root, std::string_view account_id) {
  // Passing load_video_ai_job here makes listed jobs obey the same rules as a single load.
  auto listed = store::list_jobs<VideoAiJob>(kVideoAiJobs, root, account_id, {}, load_video_ai_job);
  if (!listed) return std::unexpected(listed.error());
  std::vector<VideoAiJob> jobs = std::move(listed->jobs);
  // Descending by the created_at text; the stable sort leaves jobs with equal stamps in the order
  // the store listed them.
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const VideoAiJob& a, const VideoAiJob& b) { return a.created_at > b.created_at; });
  return jobs;
}

// Prefers the JPEG and turns to the PNG only when there is none. A PNG and a video give a pair; an
// image without its video gives an empty optional, which is a success and means that the result is
// not complete.
core::Result<std::optional<ResultFiles>> video_ai_result_files(const VideoAiJob& job, const fs::path& root) {
  auto folder = video_ai_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  ResultFiles files{*folder / kResultJpeg, *folder / kResultVideo};
  if (!file_exists(files.image)) files.image = *folder / kResultPng;
  if (!file_exists(files.image) || !file_exists(files.video)) return std::optional<ResultFiles>();
  return std::optional<ResultFiles>(std::move(files));
}

// The lock lasts as long as the returned Held, so the caller must keep it for the whole time it
// works on the job.
keyed_lock::Held lock_video_ai_job(std::string_view account_id, std::string_view job_id) {
  return store::lock_job(kVideoAiJobs, account_id, job_id);
}

// Gives an empty optional when the lock could not be had, for callers that would rather skip the
// job than wait.
std::optional<keyed_lock::Held> try_lock_video_ai_job(std::string_view account_id, std::string_view job_id) {
  return store::try_lock_job(kVideoAiJobs, account_id, job_id);
}

// For callers that already hold the job's lock and pass it in as proof; the overload below would
// request the same lock a second time.
core::Result<VideoAiJob> update_video_ai_job(const keyed_lock::Held& held, const fs::path& root,
                                             std::string_view account_id, std::string_view job_id,
                                             const std::function<core::Status(VideoAiJob&)>& change) {
  return store::update_job(kVideoAiJobs, held, root, account_id, job_id, load_video_ai_job, save_video_ai_job, change);
}

core::Result<VideoAiJob> update_video_ai_job(const fs::path& root, std::string_view account_id, std::string_view job_id,
                                             const std::function<core::Status(VideoAiJob&)>& change) {
  // A named local, so the lock stays held until the update has returned and no other locked update
  // can slip in between load and save.
  const keyed_lock::Held held = lock_video_ai_job(account_id, job_id);
  return update_video_ai_job(held, root, account_id, job_id, change);
}

}  // namespace video_ai_job
