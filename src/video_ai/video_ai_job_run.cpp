/*
 * Drives a stored job through three network stages: submission with one status check, download of
 * both outputs, and upload of the video to the gallery. The status field links them: a ready reply
 * stores the receipt and the status that the download demands, and the download ends by setting
 * the status that the upload demands. One submission call asks for the remote status once, so
 * following a running job takes repeated calls. After a successful save the caller's job object is
 * replaced by the stored record, so fields written by another worker reach it too.
 */
#include "video_ai/video_ai_job_run.h"

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <system_error>

#include "base/fsutil.h"
#include "base/ids.h"
#include "cloud/api_upload.h"
#include "results/result_identity.h"

namespace video_ai_job {

namespace {

namespace fs = std::filesystem;
using video_ai::Outcome;
using video_ai::VideoAiRemoteStatus;

// 100 MiB, inclusive. The same bound serves the check before reading, the read itself and the
// upload call.
constexpr std::uint64_t kMaxResultVideoBytes = 104'857'600;
// None of the eight bytes is zero, so a view built from the plain literal keeps the whole
// signature.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

// Only the text survives, because an Outcome carries a string; the kind of the core error cannot
// be asked for afterwards.
std::unexpected<std::string> failure(const core::Error& error) { return std::unexpected(error.text); }

// Read-modify-write of the stored job under its lock; `job` becomes the record as saved.
Outcome<void> record(VideoAiJob& job, const fs::path& root, const std::function<void(VideoAiJob&)>& change) {
  // `change` works on the freshly loaded record, not on the caller's copy, so it must set only the
  // fields this step owns. When the update fails, `job` keeps its earlier contents.
  auto saved = update_video_ai_job(root, job.account_id, job.id, [&](VideoAiJob& stored) -> core::Status {
    change(stored);
    return {};
  });
  if (!saved) return failure(saved.error());
  job = std::move(*saved);
  return {};
}

// An error that holds no HTTP reply gives a null pointer here and counts as "not a 404", so a
// broken connection is not mistaken for an absent Result.
bool is_not_found_reply(const api::ApiError& error) {
  const auto* http = std::get_if<api::ApiError::Http>(&error.value);
  return http && http->status == 404;
}

// The error-code overload does not throw for a file system error; a check that fails reads as
// absent.
bool output_file_exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

}  // namespace

// A failed send leaves the stored status at "submitting" with no remote id. The next call then
// takes the same branch, and the look-up inside send_video_ai_job can find a submission whose
// reply was lost.
Outcome<VideoAiRemoteStatus> submit_video_ai_job(VideoAiJob& job, const fs::path& root, api::ApiClient& client) {
  if (!job.remote_job_id) {
    if (auto r = record(job, root,
                        [](VideoAiJob& j) {
                          j.status = std::string(kSubmitting);
                          j.error.reset();
                        });
        !r)
      return std::unexpected(r.error());
    // The stored record may hold an id another run found meanwhile.
    if (!job.remote_job_id) {
      auto folder = video_ai_job_folder(root, job.account_id, job.id);
      if (!folder) return failure(folder.error());
      auto remote =
          video_ai::send_video_ai_job(client, job.account_id, job.event_id, job.idempotency_key, job.settings, *folder);
      if (!remote) return std::unexpected(remote.error());
      if (auto r = record(job, root,
                          [&](VideoAiJob& j) {
                            // Saved before the first poll, so a failed status request costs
                            // nothing: the next call finds the id and goes straight to polling.
                            j.remote_job_id = *remote;
                            j.status = std::string(kProcessing);
                          });
          !r)
        return std::unexpected(r.error());
    }
  }

  // The id is set on each path to here: present at the start, brought in by the reloaded record,
  // or just saved. A failed poll returns before anything is recorded.
  auto status = video_ai::poll_video_ai_job(client, *job.remote_job_id);
  if (!status) return std::unexpected(status.error());
  auto applied = record(job, root, [&](VideoAiJob& j) {
    if (const auto* running = std::get_if<video_ai::VideoAiProcessing>(&*status)) {
      // The reconciliation flag wins over the stage. With stage "video" the stored status is
      // "video" when the flag is false and "reconciliation-required" when it is true, so a status
      // can also be a stage text outside the named constants.
      j.status = running->reconciliation_required ? std::string(kReconciliationRequired) : running->stage;
    } else if (const auto* ready = std::get_if<video_ai::VideoAiReady>(&*status)) {
      j.status = std::string(kResultReady);
      j.image_url = ready->image_url;
      j.video_url = ready->video_url;
      j.processing_receipt = ready->processing_receipt;
    } else {
      // The remote id stays in the record, so a later call polls the same remote job instead of
      // submitting a new one.
      j.status = std::string(kFailed);
      j.error = std::get<video_ai::VideoAiFailed>(*status).message;
    }
  });
  if (!applied) return std::unexpected(applied.error());
  return std::move(*status);
}

// The preconditions are tested on the caller's copy. Once that copy says "result-saved", another
// call with it returns the "not ready" error.
Outcome<std::pair<fs::path, fs::path>> save_video_ai_result(VideoAiJob& job, const fs::path& root,
                                                            api::ApiClient& client) {
  if (job.status != kResultReady || !job.processing_receipt || job.processing_receipt->empty())
    return std::unexpected(std::string("Video AI Result is not ready"));
  if (!job.remote_job_id) return std::unexpected(std::string("Video AI remote job missing"));
  auto folder = video_ai_job_folder(root, job.account_id, job.id);
  if (!folder) return failure(folder.error());
  const fs::path video = *folder / kResultVideo;
  // The video is put in place last, so its presence beside an image marks a finished download.
  const bool done = output_file_exists(video) &&
                    (output_file_exists(*folder / kResultJpeg) || output_file_exists(*folder / kResultPng));
  if (!done) {
    auto image = api::download_ai_output(client, job.account_id, *job.remote_job_id);
    if (!image) return std::unexpected(api::api_error_display(image.error()));
    // The name follows the content: bytes that begin with the PNG signature become result.png, and
    // anything else becomes result.jpg.
    const char* image_name = image->starts_with(kPngSignature) ? kResultPng : kResultJpeg;
    // Both outputs wait under temporary names until both downloads have succeeded, so a failed
    // video download leaves no new final file.
    const fs::path image_temp = *folder / "result-image.tmp";
    if (auto written = fsutil::write_file_atomic(image_temp, *image); !written) return failure(written.error());
    const fs::path video_temp = *folder / "result-video.tmp";
    if (auto fetched = api::download_video_ai_output(client, job.account_id, *job.remote_job_id, video_temp); !fetched)
      return std::unexpected(api::api_error_display(fetched.error()));
    std::error_code ec;
    // Image first, video second. A stop between the two renames leaves no new result.mp4, and
    // without that file the next call downloads both again.
    fs::rename(image_temp, *folder / image_name, ec);
    if (!ec) fs::rename(video_temp, video, ec);
    if (ec) return failure(core::Error::from_error_code(ec, folder->string()));
  }
  // Also reached when the files were already there, which completes a run that stopped after the
  // renames but before this save.
  if (auto r = record(job, root, [](VideoAiJob& j) { j.status = std::string(kResultSaved); }); !r)
    return std::unexpected(r.error());
  const fs::path jpeg = *folder / kResultJpeg;
  return std::pair{output_file_exists(jpeg) ? jpeg : *folder / kResultPng, video};
}

Outcome<std::string> video_ai_gallery_link(const VideoAiJob& job, std::string_view origin) {
  auto link = result_identity::result_share_url(origin, {job.print_id, job.share_code});
  if (!link) return failure(link.error());
  return std::move(*link);
}

Outcome<std::string> upload_video_ai_result(VideoAiJob& job, const fs::path& root, api::ApiClient& client) {
  // Held from the look-up to the save: a second uploader waits and then finds the Result recorded.
  const keyed_lock::Held held = lock_video_ai_job(job.account_id, job.id);
  auto loaded = load_video_ai_job(root, job.account_id, job.id);
  if (!loaded) return failure(loaded.error());
  if (!*loaded) return std::unexpected(std::string("Video AI job missing"));
  // The caller's copy may be older than another worker's save, so the tests below use the reloaded
  // record.
  job = std::move(**loaded);
  if (job.status != kResultSaved) return std::unexpected(std::string("Video AI Result is not saved yet"));
  auto link = video_ai_gallery_link(job, client.origin);
  if (!link) return link;
  if (job.gallery_result_id) return link;
  if (!job.processing_receipt || job.processing_receipt->empty() || job.processing_receipt->size() > kMaxReceiptBytes)
    return std::unexpected(std::string("Video AI processing receipt is missing"));
  auto folder = video_ai_job_folder(root, job.account_id, job.id);
  if (!folder) return failure(folder.error());
  const fs::path video = *folder / kResultVideo;
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link is refused below instead of being
  // followed.
  if (::lstat(video.c_str(), &st) != 0) return failure(core::Error::from_errno(errno, video.string()));
  const char* missing = "Video AI Result video is missing or too large";
  if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode) || st.st_size < 12 ||
      static_cast<std::uint64_t>(st.st_size) > kMaxResultVideoBytes)
    return std::unexpected(std::string(missing));
  auto bytes = fsutil::read_file(video, kMaxResultVideoBytes, missing);
  if (!bytes) return failure(bytes.error());
  // The size is tested again because the file may have changed since lstat. An MP4 starts with a
  // four-byte box size followed by the type "ftyp" at offset 4.
  if (bytes->size() < 12 || bytes->substr(4, 4) != "ftyp")
    return std::unexpected(std::string("Video AI Result is not an MP4"));

  api::Json registered;
  auto existing = api::request_json(
      client, "GET",
      "/api/results?userId=" + job.account_id + "&eventId=" + job.event_id + "&shareCode=" + job.share_code);
  // Only a 404 leads to an upload. A Result found is just recorded, and any other error stops
  // here, since it leaves open whether the gallery already holds one.
  if (existing) {
    registered = std::move(*existing);
  } else if (is_not_found_reply(existing.error())) {
    const std::vector<api::FormField> fields = {
        {"userId", job.account_id},
        {"eventId", job.event_id},
        {"mode", "reviewai"},
        {"photoType", "event"},
        {"printId", job.print_id},
        {"shareCode", job.share_code},
        {"serverAssignedPrintId", "true"},
        {"processingReceipt", *job.processing_receipt},
    };
    auto reply = api::upload_file_auto(client, "POST", "/api/results/animated-video", fields,
                                       api::FormFile{"resultVideo", "result.mp4", "video/mp4", std::move(*bytes)},
                                       kMaxResultVideoBytes, {});
    if (!reply) return std::unexpected(api::api_error_display(reply.error()));
    registered = std::move(*reply);
  } else {
    return std::unexpected(api::api_error_display(existing.error()));
  }

  // A reply without a string id still gets its link saved, but `gallery_result_id` stays unset, so
  // a later call goes through the look-up again. A malformed id stops before the save.
  if (registered.is_object()) {
    if (auto it = registered.find("id"); it != registered.end() && it->is_string()) {
      if (!ids::is_safe_id(it->get_ref<const std::string&>(), 128))
        return std::unexpected(std::string("Invalid Gallery Result ID"));
      job.gallery_result_id = it->get<std::string>();
    }
  }
  job.gallery_url = *link;
  // This overload works under the lock already held, which keeps look-up, upload and save in one
  // critical section.
  if (auto saved = update_video_ai_job(held, root, job.account_id, job.id,
                                       [&](VideoAiJob& stored) -> core::Status {
                                         stored.gallery_result_id = job.gallery_result_id;
                                         stored.gallery_url = job.gallery_url;
                                         return {};
                                       });
      !saved)
    return failure(saved.error());
  else
    job = std::move(*saved);
  return link;
}

}  // namespace video_ai_job
