#pragma once
// The AI Style catalog route of the fake back end. Installing it adds (overrides) on a FakeBackend:
//   GET /api/desktop/ai-styles   the scripted catalog reply, for a signed-in user with a device token
// The request must carry "Accept: application/json" and no body; a request without the user's
// cookie and device token is refused with 401. Faults (503, 404, 501 …) go through
// FakeBackend::fault as usual; `set_raw_reply` scripts a body that is not a catalog.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"

namespace fakes {

class FakeAiStyles {
 public:
  explicit FakeAiStyles(FakeBackend& backend);

  // The reply object (a valid catalog unless the test wants otherwise); the default lists the
  // eight built-in styles at version "v1".
  void set_catalog(Json reply);
  // A raw 200 body (not JSON, truncated …) in place of the catalog; nothing goes back to the catalog.
  void set_raw_reply(std::optional<std::string> body);
  int fetches() const;  // requests the route answered

  // A catalog reply listing these ids, each with a label, description and sample link.
  static Json catalog_of(const std::vector<std::string>& ids, const std::string& version = "v1");

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The AI processing routes of the fake back end, with state: staged captures, remote AI jobs (one
// per idempotency key) with a scripted run of statuses, their output images and the lookup by key.
//   POST /api/face-swap/capture                  multipart, one part "file" (JPEG or PNG) → captureId
//   POST /api/process-shots                      JSON body → {"jobId", "processingReceipt"}
//   GET  /api/process-shots/jobs/<id>            {"status", "photo" once succeeded, "error" on failure}
//   GET  /api/ai-output/<user>/<id>/image        the output image (by default the capture, recoloured)
//   GET  /api/desktop/ai-jobs/lookup?userId=&kind=ai_merge|face_swap&key=   {"status", "jobId", "processingReceipt"}
//   POST /api/face-swap                          JSON body → {"jobId"} (one remote job per idempotency key)
//   GET  /api/face-swap/jobs/<id>?processOnly=true   {"status", "imageUrl" and "processingReceipt" once
//                                                succeeded, "error" on failure}
//   POST /api/video-ai/capture                   multipart "userId" and "file" (an MP4) → videoCaptureId
//   POST /api/review-ai                          JSON body → {"jobId"} (one remote job per idempotency key)
//   GET  /api/review-ai/jobs/<id>                {"status", "stage" while processing; "imageUrl",
//                                                "videoUrl" and "processingReceipt" once succeeded}
//   GET  /api/ai-output/<user>/<id>/video        the output video (by default the job's source video)
// The look-up answers the kinds ai_merge, face_swap and review_ai.
// Every route wants the signed-in user's cookie and device token (401 otherwise).
class FakeAiProcessing {
 public:
  explicit FakeAiProcessing(FakeBackend& backend);

  struct RemoteJob {
    std::string id;
    std::string user_id;
    std::string key;
    Json body;              // the submission as received
    std::size_t polls = 0;  // status requests answered
    std::string capture;    // the staged guest capture's bytes
    std::string video;      // a Video AI job's source video
  };

  // The statuses a new remote job reports to its status requests, in order; the last one repeats.
  // Default: {"processing", "succeeded"}.
  void script_statuses(std::vector<std::string> statuses);
  // The next `times` submissions are accepted (the remote job exists) but the reply is lost: the
  // connection closes before its first byte.
  void drop_submission_replies(int times = 1);
  // The lookup answers this status for every key (instead of the real state) while set.
  void force_lookup_status(std::optional<std::string> status);
  // The output image of every job; empty: the job's capture with its colours inverted, as PNG.
  void set_output(std::optional<std::string> bytes);
  // The failure text of a remote job that reports "failed".
  void set_failure_error(std::optional<std::string> text);

  // Called on the server's thread at each step of a route: "capture" (a capture arrived),
  // "submitted" (a remote job exists for the submission, before its reply), "status", "download",
  // "lookup". Tests use it to cut a run off at a chosen point.
  void set_hook(std::function<void(const std::string& event)> hook);

  int captures_staged() const;
  // Submissions received per idempotency key (a repeat under the same key finds its job again).
  std::map<std::string, int> submissions_by_key() const;
  std::vector<RemoteJob> jobs() const;
  int lookups() const;
  int downloads() const;
  int video_captures_staged() const;
  // The output video of every Video AI job; empty: the job's source video.
  void set_video_output(std::optional<std::string> bytes);

  // What a back end keeps of processing across its restarts: the staged captures (photos and
  // videos) and the remote jobs of every kind (AI, Face Swap and Horoscope portraits, Video AI).
  struct Stored {
    std::map<std::string, std::string> captures;        // capture id → bytes
    std::map<std::string, std::string> video_captures;  // video capture id → bytes
    std::vector<RemoteJob> jobs;
  };
  Stored stored() const;
  // Puts stored state back (as after a restart): each job is found again by its id and its key.
  void restore(Stored stored);
  // Counts every change of the stored state, so that a keeper saves only when it moved.
  std::uint64_t changes() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace fakes
