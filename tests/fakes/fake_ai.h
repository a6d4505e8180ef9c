#pragma once
// The AI Style catalog route of the fake back end. Installing it adds (overrides) on a FakeBackend:
//   GET /api/desktop/ai-styles   the scripted catalog reply, for a signed-in user with a device token
// The request must carry "Accept: application/json" and no body; a request without the user's
// cookie and device token is refused with 401. Faults (503, 404, 501 …) go through
// FakeBackend::fault as usual; `set_raw_reply` scripts a body that is not a catalog.
#include <memory>
#include <optional>
#include <string>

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

}  // namespace fakes
