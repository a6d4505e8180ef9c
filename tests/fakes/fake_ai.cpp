#include "fakes/fake_ai.h"

#include <mutex>

namespace fakes {

struct FakeAiStyles::State {
  mutable std::mutex mutex;
  Json reply;
  std::optional<std::string> raw;
  int fetches = 0;
};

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
    if (!backend.user_of(r) || !backend.has_device_token(r))
      return FakeReply::json(401, Json{{"error", "Sign in required"}});
    std::lock_guard lock(s->mutex);
    ++s->fetches;
    if (s->raw) return FakeReply::bytes(200, *s->raw, "application/json");
    return FakeReply::json(200, s->reply);
  });
}

void FakeAiStyles::set_catalog(Json reply) {
  std::lock_guard lock(state_->mutex);
  state_->reply = std::move(reply);
  state_->raw.reset();
}

void FakeAiStyles::set_raw_reply(std::optional<std::string> body) {
  std::lock_guard lock(state_->mutex);
  state_->raw = std::move(body);
}

int FakeAiStyles::fetches() const {
  std::lock_guard lock(state_->mutex);
  return state_->fetches;
}

}  // namespace fakes
