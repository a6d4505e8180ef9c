/*
 * Takes one queued upload from pending to its next state and talks to the back end in between.
 * run_job claims the stored job under the queue's lock, works on a private copy through
 * upload_job, then writes the copy's ids and the outcome back. upload_job branches on the mode:
 * mode jobs leave through upload_mode_job, while Result jobs are looked up, registered if unknown,
 * checked and finalised. Ids that a later attempt can build on are stored before the next request.
 * The table of mode uploads is process-wide and has its own mutex.
 */
#include "uploads/upload_worker.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include <fmt/format.h>

#include "clips/animated.h"
#include "results/results.h"

namespace upload_queue {
namespace {

namespace fs = std::filesystem;

// The unexpected value converts to a TextResult of whatever type the calling function returns, so
// one helper serves them all.
std::unexpected<std::string> fail_text(std::string text) { return std::unexpected<std::string>(std::move(text)); }
std::unexpected<std::string> fail_api(const api::ApiError& e) { return fail_text(api::api_error_display(e)); }

bool is_mode_job(std::string_view mode) { return is_external_mode(mode); }

// Changes A to Z only, whatever the locale; other bytes, such as parts of UTF-8 characters, stay
// as they are.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A form field carries text only, so the list travels as JSON without spaces: ids a and b become
// ["a","b"]. Callers leave the field out when the list is empty.
std::string compact_ids(const std::vector<std::string>& ids) {
  api::Json list = api::Json::array();
  for (const auto& id : ids) list.push_back(id);
  return list.dump();
}

// Built on first use, so a module may register its upload during static initialisation without
// depending on the order of source files.
std::mutex& hooks_mutex() {
  static std::mutex m;
  return m;
}
// Callers must hold hooks_mutex. std::less<> lets find take a string_view without building a
// std::string.
std::map<std::string, ModeUpload, std::less<>>& hooks() {
  static std::map<std::string, ModeUpload, std::less<>> h;
  return h;
}

// Returns a copy so that the lock is released before the upload runs. A long upload then does not
// block set_mode_upload, and removing the registration meanwhile does not destroy the function in
// use.
ModeUpload mode_upload(std::string_view mode) {
  std::lock_guard lock(hooks_mutex());
  auto it = hooks().find(mode);
  return it == hooks().end() ? ModeUpload{} : it->second;
}

// Copies what the worker owns of the job (its authorization id and remote Result id) into the
// stored job, under the queue's lock.
TextResult<void> persist_ids(const UploadJob& job, const fs::path& data_dir, std::string_view account_id) {
  // The lambda's result tells update_queue whether the stored job was changed.
  auto saved = update_queue(data_dir, account_id, [&](UploadQueue& q) {
    for (auto& j : q.jobs) {
      if (j.id != job.id) continue;
      if (j.authorization_id == job.authorization_id && j.remote_result_id == job.remote_result_id) return false;
      j.authorization_id = job.authorization_id;
      j.remote_result_id = job.remote_result_id;
      return true;
    }
    return false;
  });
  if (!saved) return fail_text(saved.error().text);
  return {};
}

// Sets the remote id only in the caller's copy; run_job's closing update puts it into the queue.
TextResult<void> upload_mode_job(UploadJob& job, const fs::path& data_dir, std::string_view account_id,
                                 api::ApiClient& client) {
  if (job.mode == "animated") {
    auto folder = results::results_folder();
    if (!folder) return fail_text(folder.error().text);
    // A saved Animated recording goes by its own Gallery upload; its link is the job's remote id.
    auto link = animated::upload_recording(client, *folder, account_id, job.event_id, job.result_path);
    if (!link) return fail_text(link.error());
    job.remote_result_id = *link;
    return {};
  } else if (!job.source_job_id) {
    // These modes refer to a job record of their own, so without its id there is nothing to hand
    // over. A mode other than the two tested here gets the Face Swap text.
    if (job.mode == "horoscope") return fail_text("Missing Horoscope job");
    if (job.mode == "reviewai") return fail_text("Missing Video AI job");
    return fail_text("Missing Face Swap job");
  }
  ModeUpload upload = mode_upload(job.mode);
  if (!upload) return fail_text(fmt::format("{} uploads are not available", job.mode));
  auto gallery = upload(client, data_dir, account_id, job);
  // The text must pass through unchanged: run_job compares it with kModeUploadBusy, and a prefix
  // would turn a busy job into a failed one.
  if (!gallery) return fail_text(gallery.error());
  job.remote_result_id = *gallery;  // the caller's final save stores it
  return {};
}

// The registration upload; the reply, or nothing for a Tethered job (complete on success).
TextResult<std::optional<api::Json>> register_result(UploadJob& job, std::string_view account_id,
                                                     api::ApiClient& client, const api::UploadProgress& progress) {
  std::vector<api::FormField> fields = result_fields(account_id, job);
  if (job.mode == "tethered") {
    // styleId goes away here, and the template id travels as studioImageId instead.
    share::drop_internal_result_fields(fields);
    fields.push_back({"studioImageId", job.template_id});
    api::FormFileOnDisk image{"image", "result.jpg", "image/jpeg", job.result_path};
    auto reply = api::upload_file_resumable(client, "POST", "/api/results", fields, image, kResultFileLimit, progress);
    if (!reply) return fail_api(reply.error());
    // An empty optional is a success that tells upload_job to stop before the reply check and the
    // finalisation.
    return std::optional<api::Json>{};
  }
  api::FormFileOnDisk image{"image", "result.png", "image/png", job.result_path};
  // Originals are sent only under an authorization, so a job lacking either sends just its image
  // through the resumable upload.
  if (!job.authorization_id || job.original_paths.empty()) {
    auto reply = api::upload_file_resumable(client, "POST", "/api/results", fields, image, kResultFileLimit, progress);
    if (!reply) return fail_api(reply.error());
    return std::optional<api::Json>(std::move(*reply));
  }
  // The multipart call below takes no progress callback, so a fixed 95 is reported before it
  // blocks. The callback may be empty.
  if (progress) progress(95);
  std::vector<api::FormFileOnDisk> files{image};
  auto names = original_upload_names(job.original_paths);
  // names and original_paths run in parallel: entry i of one belongs to entry i of the other. The
  // Result image stays first in the list, and the originals share one field name.
  for (std::size_t i = 0; i < job.original_paths.size(); ++i) {
    bool png = names[i].ends_with(".png");
    files.push_back({"originals", names[i], png ? "image/png" : "image/jpeg", job.original_paths[i]});
  }
  auto reply = api::post_multipart_files(client, "POST", "/api/results", fields, files, kResultFileLimit);
  if (!reply) return fail_api(reply.error());
  return std::optional<api::Json>(std::move(*reply));
}

// Done means nothing is left to send for the Result; Finalize means the job now holds a valid
// remote id and the PATCH is still due.
enum class ReplyOutcome { Done, Finalize };

TextResult<ReplyOutcome> check_reply(UploadJob& job, const api::Json& reply, const fs::path& data_dir,
                                     std::string_view account_id) {
  // Reached when the lookup found the Result, since a fresh Tethered registration returns earlier.
  // Its existence is enough, so the body is not read.
  if (job.mode == "tethered") return ReplyOutcome::Done;
  if (reply.is_object()) {
    // Only a boolean true counts; the text "true" or the number 1 falls through to the id check.
    auto finalized = reply.find("finalized");
    if (finalized != reply.end() && finalized->is_boolean() && finalized->get<bool>()) return ReplyOutcome::Done;
  }
  // end() is a mere placeholder for a reply that is no object; the next test checks is_object
  // first, so it is not dereferenced. The id is validated because it becomes part of request
  // paths.
  auto id = reply.is_object() ? reply.find("id") : reply.end();
  if (!reply.is_object() || id == reply.end() || !id->is_string() || !is_valid_id(id->get_ref<const std::string&>()))
    return fail_text("Invalid Result upload response");
  job.remote_result_id = id->get<std::string>();
  // Stored before finalisation, so if the PATCH fails the next attempt skips lookup and
  // registration.
  if (auto saved = persist_ids(job, data_dir, account_id); !saved) return std::unexpected(saved.error());
  return ReplyOutcome::Finalize;
}

}  // namespace

// A second registration for a mode replaces the first; an empty function for a mode that has none
// changes nothing.
void set_mode_upload(std::string_view mode, ModeUpload upload) {
  std::lock_guard lock(hooks_mutex());
  if (upload) {
    hooks()[std::string(mode)] = std::move(upload);
  } else if (auto it = hooks().find(mode); it != hooks().end()) {
    hooks().erase(it);
  }
}

std::vector<api::FormField> result_fields(std::string_view account_id, const UploadJob& job) {
  std::vector<api::FormField> f{
      {"userId", std::string(account_id)},
      {"eventId", job.event_id},
      {"mode", job.mode},
      {"printId", job.print_id},
      {"shareCode", job.share_code},
      {"styleId", job.template_id},
      {"photoType", "event"},
      {"actionCount", std::to_string(job.original_paths.size())},
      {"serverAssignedPrintId", "true"},
      {"staging", "true"},
  };
  // Absent values are left out rather than sent empty. The authorization id must already be in the
  // job when the fields are built, which is why upload_job authorizes before it registers.
  if (job.processing_receipt) f.push_back({"processingReceipt", *job.processing_receipt});
  if (job.authorization_id) f.push_back({"authorizationId", *job.authorization_id});
  if (!job.ai_job_ids.empty()) f.push_back({"aiJobIds", compact_ids(job.ai_job_ids)});
  return f;
}

TextResult<void> upload_animated_clip(api::ApiClient& client, std::string_view account_id,
                                      std::string_view remote_result_id, const fs::path& clip_path) {
  std::error_code ec;
  auto size = fs::file_size(clip_path, ec);
  if (ec) return fail_text(ec.message());
  // The limit itself is allowed: 104857600 bytes pass, one more is refused.
  if (size > kClipLimit) return fail_text("Animated clip is too large");
  std::string ext = clip_path.extension().string();
  // extension() includes the dot, so ".WEBM" becomes "webm". The empty case is kept apart because
  // substr(1) throws on an empty string.
  ext = ascii_lower(ext.empty() ? ext : ext.substr(1));
  // MP4 is the default for any extension other than webm and gif, and for none at all.
  api::FormFileOnDisk clip{"animated", "animated.mp4", "video/mp4", clip_path};
  if (ext == "webm") {
    clip.file_name = "animated.webm";
    clip.content_type = "video/webm";
  } else if (ext == "gif") {
    clip.file_name = "animated.gif";
    clip.content_type = "image/gif";
  }
  auto reply = api::upload_file_resumable(client, "POST",
                                          fmt::format("/api/results/{}/{}/animated", account_id, remote_result_id), {},
                                          clip, kClipLimit, [](std::uint8_t) {});
  if (!reply) return fail_api(reply.error());
  return {};
}

// The ids in the job decide where a repeated attempt starts: with neither, a photo is authorized
// first; with only the authorization id it goes to the lookup; with a remote id it goes straight
// to finalisation.
TextResult<void> upload_job(UploadJob& job, const fs::path& data_dir, std::string_view account_id,
                            api::ApiClient& client, const api::UploadProgress& progress) {
  // The job's identity and paths are checked before any of its files is hashed or read.
  if (auto checked = check_job(account_id, job); !checked) return fail_text(checked.error().text);

  // Authorization of a Photo Result.
  if (job.mode == "photo" && !job.authorization_id && !job.remote_result_id) {
    auto id = authorize_result(client, account_id, job.event_id, job.share_code, job.result_path, job.original_paths);
    if (!id) return std::unexpected(id.error());
    job.authorization_id = *id;
    // Stored at once, so a retry after a failed registration reuses this authorization instead of
    // requesting another.
    if (auto saved = persist_ids(job, data_dir, account_id); !saved) return saved;
  }

  // Must return before the steps below: for an animated job the remote id is a link, which does
  // not fit the Result paths used there.
  if (is_mode_job(job.mode)) return upload_mode_job(job, data_dir, account_id, client);

  if (!job.remote_result_id) {
    // Lookup by share code: a Result the back end already holds is not registered twice.
    auto lookup = api::request_json(
        client, "GET",
        fmt::format("/api/results?userId={}&eventId={}&shareCode={}", account_id, job.event_id, job.share_code));
    std::optional<api::Json> reply;
    if (lookup) {
      reply = std::move(*lookup);
    } else {
      // Only a 404 proves that the Result is unknown. A 500 or a lost connection leaves it open,
      // and registering then could create a second one, so the attempt ends. get gives null when
      // the error is not an HTTP status.
      const auto* http = lookup.error().get<api::ApiError::Http>();
      if (!http || http->status != 404) return fail_api(lookup.error());
      auto registered = register_result(job, account_id, client, progress);
      if (!registered) return std::unexpected(registered.error());
      if (!*registered) return {};  // Tethered: complete once sent
      reply = std::move(**registered);
    }
    // Found and freshly registered Results pass the same check, so one that an earlier attempt
    // registered but did not finalise is finalised now.
    auto outcome = check_reply(job, *reply, data_dir, account_id);
    if (!outcome) return std::unexpected(outcome.error());
    if (*outcome == ReplyOutcome::Done) return {};
  }

  // Finalisation.
  std::vector<api::FormField> fields{{"finalize", "true"}, {"photoType", "event"}};
  if (!job.ai_job_ids.empty()) fields.push_back({"aiJobIds", compact_ids(job.ai_job_ids)});
  // The remote id is set on every path to here: it was there at the start or check_reply has just
  // filled it in.
  auto finalized = api::post_multipart(
      client, "PATCH", fmt::format("/api/results/{}/{}", account_id, *job.remote_result_id), fields, std::nullopt, 0);
  if (!finalized) return fail_api(finalized.error());

  // A clip error fails the whole attempt. The next one repeats the finalisation and the clip, but
  // not the registration.
  if (job.mode == "photo" && job.live_path) {
    auto clip = upload_animated_clip(client, account_id, *job.remote_result_id, *job.live_path);
    if (!clip) return clip;
  }
  return {};
}

std::optional<std::string> run_job(UploadQueue& queue, const fs::path& data_dir, std::string_view account_id,
                                   std::string_view job_id, api::ApiClient& client,
                                   const api::UploadProgress& progress) {
  std::optional<UploadJob> job;
  auto started = update_queue(data_dir, account_id, [&](UploadQueue& q) {
    for (auto& j : q.jobs) {
      if (j.id != job_id) continue;
      // Only a pending job can be claimed, so a second run of the same job finds it "uploading"
      // and stops.
      if (j.status != kPending) return false;
      j.status = std::string(kUploading);
      j.attempts += 1;
      j.progress = 0;
      // Copied after the changes, so the copy carries the new status and the counted attempt.
      job = j;
      return true;
    }
    return false;
  });
  if (!started) return started.error().text;
  if (!job) return std::string("Upload job unavailable");

  auto outcome = upload_job(*job, data_dir, account_id, client, progress);

  auto finished = update_queue(data_dir, account_id, [&](UploadQueue& q) {
    for (auto& j : q.jobs) {
      if (j.id != job->id) continue;
      // The ids are kept whatever the outcome, so a failed attempt does not lose its progress.
      // Single fields are written, not the whole copy, to preserve what others changed in the job
      // meanwhile.
      j.authorization_id = job->authorization_id;
      j.remote_result_id = job->remote_result_id;
      if (outcome) {
        j.status = std::string(kCompleted);
        j.progress = 100;
        j.error.reset();
      } else if (outcome.error() == kModeUploadBusy) {
        // Undoes the claim: attempts went from 2 to 3 at the start and returns to 2. The test
        // keeps the count from dropping below zero.
        j.status = std::string(kPending);
        j.attempts = j.attempts > 0 ? j.attempts - 1 : 0;
      } else {
        j.status = std::string(kFailed);
        j.error = outcome.error();
      }
      return true;
    }
    return false;  // removed meanwhile: nothing to record
  });
  // Refreshed after failures too; if the reload fails, the caller's copy stays as it was.
  if (auto stored = load_queue(data_dir, account_id)) queue = std::move(*stored);
  // A failed save outranks the upload's own outcome, so even a successful upload is then reported
  // as an error.
  if (!finished) return finished.error().text;
  if (!outcome) return outcome.error();
  return std::nullopt;
}

}  // namespace upload_queue

namespace share {

// result_fields adds these three for every mode; without them its ten fixed fields shrink to
// seven.
void drop_internal_result_fields(std::vector<api::FormField>& fields) {
  std::erase_if(fields, [](const api::FormField& f) {
    return f.name == "actionCount" || f.name == "styleId" || f.name == "staging";
  });
}

}  // namespace share
