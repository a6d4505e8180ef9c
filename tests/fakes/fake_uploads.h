#pragma once
// The upload routes of the fake back end: resumable transfers (tus 1.0.0 on /api/desktop/transfers)
// and the Result gallery (authorize, lookup by share code, registration, finalisation, live clip,
// and the public page /s/<share code>). Attach to a FakeBackend; state is kept here. A registration
// sent with `staging` "true" stays unfinalised until its PATCH; one without is finalised by itself.
//
// What a real back end refuses is refused here too: a transfer created without the file's name, type
// and SHA-256 in its metadata; a transferred file named in a registration before it is complete, or
// whose bytes do not have the digest its metadata gave; an `authorizationId` that the back end did
// not issue to the user, or whose files (digest and size of the image and of each original, in
// order) are not the ones registered.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"

namespace fakes {

class FakeUploads {
 public:
  struct Transfer {
    std::string id;
    std::uint64_t length = 0;
    std::string metadata;
    std::string data;
    bool deleted = false;
    // From the metadata.
    std::string file_name;
    std::string file_type;
    std::string sha256;  // 64 lower-case hexadecimal digits
  };
  struct StoredResult {
    std::string id;
    std::string user_id;
    std::string event_id;
    std::string share_code;
    std::vector<std::pair<std::string, std::string>> fields;  // text parts, grouped by name
    std::string image;                                        // the image part's bytes (or the transfer's)
    std::string image_file_name;  // a transferred image: the file name its transfer was created with
    bool image_transferred = false;
    std::vector<FakePart> originals;
    bool finalized = false;
    std::string clip;
    std::string clip_file_name;
    std::string clip_type;
    bool clip_transferred = false;
  };
  struct Authorization {
    std::string id;
    Json body;
  };
  // One POST /api/results/animated-video: every part in the order sent. One with a share code is
  // also kept as a Result (its video as the clip), found by the look-up by share code.
  struct AnimatedVideo {
    std::string user_id;
    std::vector<FakePart> parts;
  };

  explicit FakeUploads(FakeBackend& backend);

  // ---- knobs ----
  void set_transfers_offered(bool offered);
  void set_chunk_size_header(std::optional<std::string> value);
  // The next PATCH keeps `bytes` of its chunk, then the connection drops before the reply.
  void interrupt_next_patch(std::size_t bytes, int times = 1);
  // A Result the back end already holds (found by the lookup).
  void add_result(StoredResult result);

  // ---- state ----
  std::vector<Transfer> transfers() const;
  std::vector<StoredResult> results() const;
  std::vector<Authorization> authorizations() const;
  std::vector<AnimatedVideo> animated_videos() const;
  std::vector<std::uint64_t> patch_sizes() const;  // body size of every PATCH received

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace fakes
