/*
 * Registers fake AI routes on a FakeBackend: a style catalogue, and the jobs of AI photos, Face
 * Swap and Video AI. A client uploads a capture for an id, submits a job under an idempotency key,
 * polls until the scripted status says it succeeded, and downloads the result; the lookup route
 * finds a job by its key when the reply to a submission was lost. Each class keeps its data in a
 * State that the route handlers share through a shared_ptr, so the handlers do not depend on the
 * fake object's lifetime. The tests' setters and getters and the handlers run on different calls
 * into that State, so they take its mutex.
 */
#include "fakes/fake_ai.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>

#include "image/codec.h"

namespace fakes {

// What the catalogue route answers with. While raw is set it is sent byte for byte in place of
// reply, so a test can serve a body that is not valid JSON.
struct FakeAiStyles::State {
  mutable std::mutex mutex;
  Json reply;
  std::optional<std::string> raw;
  int fetches = 0;
};

// Builds a catalogue whose texts follow from the ids: "big-head" gets the label "Label big-head"
// and a sample picture named big-head.jpg. Without ids, styles is still an empty array and not
// null.
Json FakeAiStyles::catalog_of(const std::vector<std::string>& ids, const std::string& version) {
  Json styles = Json::array();
  for (const auto& id : ids)
    styles.push_back({{"id", id},
                      {"label", "Label " + id},
                      {"description", "About " + id},
                      {"sampleUrl", "https://cdn.example.com/" + id + ".jpg"}});
  return Json{{"version", version}, {"styles", styles}};
}

FakeAiStyles::FakeAiStyles(FakeBackend& backend) : state_(std::make_shared<State>()) {
  state_->reply = catalog_of({"realistic", "anime-portrait", "big-head", "clean-line-art", "color-sketch", "pixar",
                              "comic-ink", "oil-painting"});
  Expect expect;
  expect.content_types = {};  // a GET without a body
  backend.expect("GET", "/api/desktop/ai-styles", expect);
  auto s = state_;
  backend.route("GET", "/api/desktop/ai-styles", [s, &backend](const FakeRequest& r) {
    // Both a signed-in user and a device token are needed. A refused request returns before the
    // count, so fetches() tells only of answered ones.
    if (!backend.user_of(r) || !backend.has_device_token(r))
      return FakeReply::json(401, Json{{"error", "Sign in required"}});
    std::lock_guard lock(s->mutex);
    ++s->fetches;
    if (s->raw) return FakeReply::bytes(200, *s->raw, "application/json");
    return FakeReply::json(200, s->reply);
  });
}

// Also drops a raw body, which would otherwise go on hiding the new catalogue.
void FakeAiStyles::set_catalog(Json reply) {
  std::lock_guard lock(state_->mutex);
  state_->reply = std::move(reply);
  state_->raw.reset();
}

// Passing nullopt brings back the JSON catalogue that was last set, since reply is left untouched.
void FakeAiStyles::set_raw_reply(std::optional<std::string> body) {
  std::lock_guard lock(state_->mutex);
  state_->raw = std::move(body);
}

int FakeAiStyles::fetches() const {
  std::lock_guard lock(state_->mutex);
  return state_->fetches;
}

}  // namespace fakes

// ---- AI processing ----

namespace fakes {

// Everything the job routes share. The three kinds of job live in one map and use the same status
// script, key table and drop count, so a script set by a test applies to all of them. The helpers
// below take no lock themselves: the caller must hold the mutex.
struct FakeAiProcessing::State {
  mutable std::mutex mutex;
  std::map<std::string, std::string> captures;    // capture id → bytes
  std::map<std::string, RemoteJob> jobs;          // remote job id → job
  std::map<std::string, std::string> job_by_key;  // idempotency key → remote job id
  std::map<std::string, int> submissions;         // idempotency key → submissions received
  std::vector<std::string> statuses = {"processing", "succeeded"};
  std::optional<std::string> forced_lookup;
  std::optional<std::string> output;
  std::optional<std::string> failure_error;
  std::function<void(const std::string&)> hook;
  int drop_replies = 0;
  int staged = 0;
  int lookups = 0;
  int downloads = 0;
  std::map<std::string, std::string> video_captures;  // video capture id → bytes
  std::optional<std::string> video_output;

  // The number of polls so far picks the entry, and the last entry repeats for ever. With the
  // default script a job says "processing" on its first poll (index 0) and "succeeded" on the
  // second and later ones (index 1). The empty list is handled first because size() - 1 would wrap
  // around.
  std::string status_of(const RemoteJob& job) const {
    if (statuses.empty()) return "succeeded";
    return statuses[std::min(job.polls, statuses.size() - 1)];
  }
  // Made from the job id alone, so the submission, status and lookup replies for one job carry the
  // same receipt.
  std::string receipt_of(const RemoteJob& job) const { return "receipt-" + job.id; }
  mutable std::uint64_t changes = 0;  // every route step below may change the stored state
  // Counts the change, then runs the test's hook while the mutex is still held. A hook must
  // therefore not call this fake's own methods, which would wait for that same mutex.
  void event(const std::string& name) const {
    ++changes;
    if (hook) hook(name);
  }
  // The remote job of a submission: the one already known under its key, else a new one. Reports
  // "submitted" once it exists.
  std::string job_for(const std::string& key, const char* prefix, const std::string& user, const Json& body,
                      const std::string& capture) {
    std::string id;
    // A known key returns the first job unchanged: the new body and capture are ignored and its
    // poll count goes on. This is what makes a repeated submission harmless, and "submitted" is
    // reported for the repeat too.
    if (auto known = job_by_key.find(key); known != job_by_key.end()) {
      id = known->second;
    } else {
      id = prefix + random_hex(16);
      jobs[id] = RemoteJob{id, user, key, body, 0, capture};
      job_by_key[key] = id;
    }
    event("submitted");
    return id;
  }
  // A reply that is lost (the connection closes before its first byte) while drops are scripted.
  std::optional<FakeReply> lost_reply() {
    // The submission routes call this after job_for, so the job exists although the client never
    // learns its id. The client has to submit again under the same key or use the lookup route.
    // Each lost reply uses up one drop, whichever kind of job it was for.
    if (drop_replies <= 0) return std::nullopt;
    --drop_replies;
    FakeReply lost = FakeReply::json(200, Json{{"padding", std::string(4096, 'x')}});
    lost.drop_after = 10;
    return lost;
  }
};

namespace {

// The capture with its colours inverted, as PNG (the fake's "style").
std::string styled(const std::string& capture) {
  // Bytes that do not decode are replaced by a plain 64 × 64 picture, so a test may stage a
  // capture that is no image and still download a PNG. Inverting turns the fill 200, 80, 40 into
  // 55, 175, 215; the fourth byte, alpha, stays as it is.
  auto decoded = image::decode(std::span(reinterpret_cast<const std::uint8_t*>(capture.data()), capture.size()));
  image::RgbaImage picture = decoded ? std::move(*decoded) : image::RgbaImage(64, 64, 200, 80, 40, 255);
  for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) picture.pixels[i + c] = static_cast<std::uint8_t>(255 - picture.pixels[i + c]);
  auto png = image::encode_png(picture);
  return png ? std::string(png->begin(), png->end()) : std::string();
}

}  // namespace

FakeAiProcessing::FakeAiProcessing(FakeBackend& backend) : state_(std::make_shared<State>()) {
  auto s = state_;
  // Shared by all handlers below. They dereference user_of(r) later without a test of their own,
  // which relies on this check having passed first.
  auto signed_in = [&backend](const FakeRequest& r) { return backend.user_of(r) && backend.has_device_token(r); };
  const auto refused = [] { return FakeReply::json(401, Json{{"error", "Sign in required"}}); };
  Expect upload;
  upload.content_types = {"multipart/form-data"};
  backend.expect("POST", "/api/face-swap/capture", upload);
  Expect get;
  get.content_types = {};
  backend.expect("GET", "/api/process-shots/jobs/[^/]+", get);
  backend.expect("GET", "/api/desktop/ai-jobs/lookup", get);
  backend.expect("GET", "/api/face-swap/jobs/[^/]+", get);

  backend.route("POST", "/api/face-swap/capture", [s, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    const FakePart* file = nullptr;
    // If several parts are named "file", the last one counts. A missing or empty part is refused
    // before anything is stored or reported.
    for (const auto& p : r.parts)
      if (p.name == "file") file = &p;
    if (!file || file->content.empty()) return FakeReply::json(400, Json{{"error", "file required"}});
    std::lock_guard lock(s->mutex);
    s->event("capture");
    std::string id = "capture-" + random_hex(24);
    s->captures[id] = file->content;
    ++s->staged;
    return FakeReply::json(200, Json{{"captureId", id}});
  });

  backend.route("POST", "/api/process-shots", [s, &backend, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    Json body = r.json();
    // The key and the capture id must be strings because they are read as such below; the rest of
    // the body is stored with the job without being checked.
    if (!body.is_object() || !body.contains("idempotencyKey") || !body["idempotencyKey"].is_string() ||
        !body.contains("captureId") || !body["captureId"].is_string())
      return FakeReply::json(400, Json{{"error", "Invalid AI request"}});
    std::lock_guard lock(s->mutex);
    const std::string key = body["idempotencyKey"];
    // Counted before the capture is looked up, so submissions_by_key() also includes repeats,
    // submissions with an unknown capture and those whose reply is dropped.
    ++s->submissions[key];
    auto capture = s->captures.find(body["captureId"].get<std::string>());
    if (capture == s->captures.end()) return FakeReply::json(400, Json{{"error", "Capture expired"}});
    // The job gets its own copy of the capture's bytes. The capture stays staged, so a repeat with
    // the same capture id passes the check above.
    const std::string id = s->job_for(key, "aijob-", *backend.user_of(r), body, capture->second);
    if (auto lost = s->lost_reply()) return *lost;
    return FakeReply::json(200, Json{{"jobId", id}, {"processingReceipt", s->receipt_of(s->jobs[id])}});
  });

  backend.route("GET", "/api/process-shots/jobs/([^/]+)", [s, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    std::lock_guard lock(s->mutex);
    auto it = s->jobs.find(r.matches.at(0));
    if (it == s->jobs.end()) return FakeReply::json(404, Json{{"error", "AI job not found"}});
    s->event("status");
    RemoteJob& job = it->second;
    // Read before the count goes up, so the first poll sees the first entry of the script.
    const std::string status = s->status_of(job);
    ++job.polls;
    Json reply{{"status", status}};
    // The link carries the user and job ids, which the download route compares with the stored
    // job.
    if (status == "succeeded") reply["photo"] = "/api/ai-output/" + job.user_id + "/" + job.id + "/image";
    if (status == "failed" && s->failure_error) reply["error"] = *s->failure_error;
    return FakeReply::json(200, reply);
  });

  backend.route("POST", "/api/face-swap", [s, &backend, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    Json body = r.json();
    // A Horoscope portrait names its card and deck in place of the Style's owner.
    const bool portrait = body.is_object() && body.contains("horoscopeCard");
    // A portrait needs horoscopeCard and horoscopeDeckId where other requests need
    // styleOwnerUserId. In the second case "type" fills the spare place and is simply checked
    // twice, which keeps one list for both.
    for (const char* key :
         {"userId", "eventId", "captureId", "styleId", portrait ? "horoscopeCard" : "styleOwnerUserId",
          portrait ? "horoscopeDeckId" : "type", "type", "idempotencyKey"})
      if (!body.is_object() || !body.contains(key) || !body[key].is_string())
        return FakeReply::json(400, Json{{"error", "Invalid Face Swap request"}});
    // The body must name the signed-in user; this comes before the count, so a forbidden request
    // leaves no trace in submissions_by_key().
    if (body["userId"] != *backend.user_of(r)) return FakeReply::json(403, Json{{"error", "Forbidden"}});
    std::lock_guard lock(s->mutex);
    const std::string key = body["idempotencyKey"];
    ++s->submissions[key];
    auto capture = s->captures.find(body["captureId"].get<std::string>());
    if (capture == s->captures.end()) return FakeReply::json(400, Json{{"error", "Capture expired"}});
    const std::string id = s->job_for(key, "fsjob-", *backend.user_of(r), body, capture->second);
    if (auto lost = s->lost_reply()) return *lost;
    return FakeReply::json(200, Json{{"jobId", id}});
  });

  backend.route("GET", "/api/face-swap/jobs/([^/]+)", [s, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    // Refused before the job is touched, so a request without processOnly=true does not use up a
    // step of the status script.
    if (auto it = r.params.find("processOnly"); it == r.params.end() || it->second != "true")
      return FakeReply::json(400, Json{{"error", "processOnly required"}});
    std::lock_guard lock(s->mutex);
    auto it = s->jobs.find(r.matches.at(0));
    if (it == s->jobs.end()) return FakeReply::json(404, Json{{"error", "Face Swap job not found"}});
    s->event("status");
    RemoteJob& job = it->second;
    const std::string status = s->status_of(job);
    ++job.polls;
    Json reply{{"status", status}};
    if (status == "succeeded") {
      reply["imageUrl"] = "/api/ai-output/" + job.user_id + "/" + job.id + "/image";
      // Face Swap hands out its receipt only with the finished job, whereas /api/process-shots
      // gives it in the reply to the submission.
      reply["processingReceipt"] = s->receipt_of(job);
    }
    if (status == "failed" && s->failure_error) reply["error"] = *s->failure_error;
    return FakeReply::json(200, reply);
  });

  backend.route("GET", "/api/ai-output/([^/]+)/([^/]+)/image", [s, &backend, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    std::lock_guard lock(s->mutex);
    auto it = s->jobs.find(r.matches.at(1));
    // The first match is the user and the second the job. Another user's job gets the same 404 as
    // an unknown one. The job's status is not looked at.
    if (it == s->jobs.end() || it->second.user_id != r.matches.at(0) || *backend.user_of(r) != r.matches.at(0))
      return FakeReply::json(404, Json{{"error", "AI output not found"}});
    s->event("download");
    ++s->downloads;
    // Without a scripted output the picture is made afresh from the job's capture on each
    // download. Scripted bytes are sent as they are, still labelled image/png, so a test can serve
    // a damaged picture.
    std::string bytes = s->output ? *s->output : styled(it->second.capture);
    return FakeReply::bytes(200, std::move(bytes), "image/png");
  });

  backend.route("GET", "/api/desktop/ai-jobs/lookup", [s, &backend, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    // A missing parameter reads as an empty string, so the checks below need no separate case for
    // it.
    auto param = [&](const char* k) {
      auto it = r.params.find(k);
      return it == r.params.end() ? std::string() : it->second;
    };
    if (param("userId") != *backend.user_of(r) ||
        (param("kind") != "ai_merge" && param("kind") != "face_swap" && param("kind") != "review_ai"))
      return FakeReply::json(400, Json{{"error", "Invalid lookup"}});
    std::lock_guard lock(s->mutex);
    s->event("lookup");
    ++s->lookups;
    auto known = s->job_by_key.find(param("key"));
    // A forced status wins over the job's real one, even for an unknown key; the job id is added
    // only when the key is known.
    if (s->forced_lookup) {
      Json reply{{"status", *s->forced_lookup}};
      if (known != s->job_by_key.end()) reply["jobId"] = known->second;
      return FakeReply::json(200, reply);
    }
    if (known == s->job_by_key.end()) return FakeReply::json(200, Json{{"status", "not_found"}});
    const RemoteJob& job = s->jobs[known->second];
    // A lookup does not advance the script, it only reads the current place. With the default
    // script it says "processing" before any poll and "succeeded" after one.
    std::string status = s->status_of(job);
    return FakeReply::json(200, Json{{"status", status}, {"jobId", job.id}, {"processingReceipt", s->receipt_of(job)}});
  });

  // ---- Video AI ----
  backend.expect("POST", "/api/video-ai/capture", upload);
  backend.expect("GET", "/api/review-ai/jobs/[^/]+", get);
  backend.route("POST", "/api/video-ai/capture", [s, &backend, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    const FakePart* user = nullptr;
    const FakePart* file = nullptr;
    for (const auto& p : r.parts) {
      if (p.name == "userId") user = &p;
      if (p.name == "file") file = &p;
    }
    if (!user || user->content != *backend.user_of(r)) return FakeReply::json(403, Json{{"error", "Forbidden"}});
    // An MP4 file begins with a four-byte box size followed by "ftyp", hence the look at bytes 4
    // to 7. The length test comes first because substr throws when its start lies past the end.
    if (!file || file->content.size() < 12 || file->content.substr(4, 4) != "ftyp")
      return FakeReply::json(400, Json{{"error", "MP4 required"}});
    std::lock_guard lock(s->mutex);
    s->event("video-capture");
    const std::string h = random_hex(32);
    // Shapes 32 random hex digits as a version 4 UUID, 8-4-4-4-12. Digits 12 and 16 are skipped,
    // and the fixed 4 (version) and 8 (variant) take their places.
    std::string id = h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-8" + h.substr(17, 3) + "-" +
                     h.substr(20, 12);
    s->video_captures[id] = file->content;
    return FakeReply::json(200, Json{{"videoCaptureId", id}});
  });

  backend.route("POST", "/api/review-ai", [s, &backend, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    Json body = r.json();
    // Only presence and type are checked, so an empty string passes, for instance for speech.
    for (const char* key :
         {"userId", "eventId", "captureId", "videoCaptureId", "audioMode", "speech", "voice", "idempotencyKey"})
      if (!body.is_object() || !body.contains(key) || !body[key].is_string())
        return FakeReply::json(400, Json{{"error", "Invalid Video AI request"}});
    if (body["userId"] != *backend.user_of(r)) return FakeReply::json(403, Json{{"error", "Forbidden"}});
    std::lock_guard lock(s->mutex);
    const std::string key = body["idempotencyKey"];
    ++s->submissions[key];
    auto capture = s->captures.find(body["captureId"].get<std::string>());
    auto video = s->video_captures.find(body["videoCaptureId"].get<std::string>());
    // A Video AI job needs both uploads, the photo from /api/face-swap/capture and the clip from
    // /api/video-ai/capture.
    if (capture == s->captures.end() || video == s->video_captures.end())
      return FakeReply::json(400, Json{{"error", "Capture expired"}});
    const std::string id = s->job_for(key, "vajob-", *backend.user_of(r), body, capture->second);
    // job_for knows nothing of videos, so the clip is added here. It has to happen before the
    // reply may be dropped, or a job found again by lookup would have no video to download.
    s->jobs[id].video = video->second;
    if (auto lost = s->lost_reply()) return *lost;
    return FakeReply::json(200, Json{{"jobId", id}});
  });

  backend.route("GET", "/api/review-ai/jobs/([^/]+)", [s, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    std::lock_guard lock(s->mutex);
    auto it = s->jobs.find(r.matches.at(0));
    if (it == s->jobs.end()) return FakeReply::json(404, Json{{"error", "Video AI job not found"}});
    s->event("status");
    RemoteJob& job = it->second;
    const std::string status = s->status_of(job);
    ++job.polls;
    Json reply{{"status", status}};
    // The stage goes only with "processing"; other scripted statuses are sent without it.
    if (status == "processing") reply["stage"] = "animating";
    if (status == "succeeded") {
      const std::string base = "/api/ai-output/" + job.user_id + "/" + job.id;
      reply["imageUrl"] = base + "/image";
      reply["videoUrl"] = base + "/video";
      reply["processingReceipt"] = s->receipt_of(job);
    }
    if (status == "failed" && s->failure_error) reply["error"] = *s->failure_error;
    return FakeReply::json(200, reply);
  });

  backend.route("GET", "/api/ai-output/([^/]+)/([^/]+)/video", [s, &backend, signed_in, refused](const FakeRequest& r) {
    if (!signed_in(r)) return refused();
    std::lock_guard lock(s->mutex);
    auto it = s->jobs.find(r.matches.at(1));
    // Beyond the owner check, a job without a clip gives 404 as well, which is the case for AI
    // photo and Face Swap jobs.
    if (it == s->jobs.end() || it->second.user_id != r.matches.at(0) || *backend.user_of(r) != r.matches.at(0) ||
        it->second.video.empty())
      return FakeReply::json(404, Json{{"error", "AI output not found"}});
    s->event("download");
    ++s->downloads;
    return FakeReply::bytes(200, s->video_output ? *s->video_output : it->second.video, "video/mp4");
  });
}

// Takes effect for existing jobs too, and their poll counts are kept: a job already polled twice
// continues with the third entry of the new list, or with its last if it is shorter.
void FakeAiProcessing::script_statuses(std::vector<std::string> statuses) {
  std::lock_guard lock(state_->mutex);
  state_->statuses = std::move(statuses);
}
// Replaces the remaining count and does not add to it; 0 ends the dropping.
void FakeAiProcessing::drop_submission_replies(int times) {
  std::lock_guard lock(state_->mutex);
  state_->drop_replies = times;
}
void FakeAiProcessing::force_lookup_status(std::optional<std::string> status) {
  std::lock_guard lock(state_->mutex);
  state_->forced_lookup = std::move(status);
}
void FakeAiProcessing::set_output(std::optional<std::string> bytes) {
  std::lock_guard lock(state_->mutex);
  state_->output = std::move(bytes);
}
// The text appears only in replies whose scripted status is "failed".
void FakeAiProcessing::set_failure_error(std::optional<std::string> text) {
  std::lock_guard lock(state_->mutex);
  state_->failure_error = std::move(text);
}
void FakeAiProcessing::set_hook(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->hook = std::move(hook);
}
int FakeAiProcessing::captures_staged() const {
  std::lock_guard lock(state_->mutex);
  return state_->staged;
}
std::map<std::string, int> FakeAiProcessing::submissions_by_key() const {
  std::lock_guard lock(state_->mutex);
  return state_->submissions;
}
// Sorted by job id, as the map is. The ids are random after their prefix, so the order says
// nothing about which job came first.
std::vector<FakeAiProcessing::RemoteJob> FakeAiProcessing::jobs() const {
  std::lock_guard lock(state_->mutex);
  std::vector<RemoteJob> out;
  for (const auto& [id, job] : state_->jobs) out.push_back(job);
  return out;
}
int FakeAiProcessing::lookups() const {
  std::lock_guard lock(state_->mutex);
  return state_->lookups;
}
int FakeAiProcessing::downloads() const {
  std::lock_guard lock(state_->mutex);
  return state_->downloads;
}
// The size of the map, so restored clips count as well, whereas captures_staged() counts only
// uploads received.
int FakeAiProcessing::video_captures_staged() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->video_captures.size());
}
void FakeAiProcessing::set_video_output(std::optional<std::string> bytes) {
  std::lock_guard lock(state_->mutex);
  state_->video_output = std::move(bytes);
}

// Copied under one lock, so the jobs and captures belong to the same moment. Scripts, counters and
// the submission counts are not part of it.
FakeAiProcessing::Stored FakeAiProcessing::stored() const {
  std::lock_guard lock(state_->mutex);
  Stored out{state_->captures, state_->video_captures, {}};
  for (const auto& [id, job] : state_->jobs) out.jobs.push_back(job);
  return out;
}
// Merges into what is there: an entry with the same id is replaced, others stay. The key table is
// rebuilt from the jobs, so a repeated submission or a lookup after the restore finds the old job.
void FakeAiProcessing::restore(Stored stored) {
  std::lock_guard lock(state_->mutex);
  for (auto& [id, bytes] : stored.captures) state_->captures[id] = std::move(bytes);
  for (auto& [id, bytes] : stored.video_captures) state_->video_captures[id] = std::move(bytes);
  for (auto& job : stored.jobs) {
    state_->job_by_key[job.key] = job.id;
    const std::string id = job.id;
    state_->jobs[id] = std::move(job);
  }
}
// Goes up with each reported event, and not through the setters or restore(). An unchanged number
// between two calls means that no route has reported a step in between.
std::uint64_t FakeAiProcessing::changes() const {
  std::lock_guard lock(state_->mutex);
  return state_->changes;
}

}  // namespace fakes
