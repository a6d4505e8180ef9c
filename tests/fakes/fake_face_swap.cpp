/*
 * Serves catalog, image, edit, upload and settings requests from one in-memory State that a test
 * fills and inspects. The constructor registers lambdas on the backend that share ownership of the
 * State. A request first passes its sign-in check, then takes the mutex, reads or changes the
 * State, and gets a reply built from what is stored at that moment. The setters and getters take
 * the same mutex, so a test sees a change whole or not at all.
 */
#include "fakes/fake_face_swap.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "image/codec.h"

namespace fakes {

struct FakeFaceSwap::State {
  mutable std::mutex mutex;
  std::string platform;
  // Styles of all owners share this list; its order is the order of the catalog and of the type
  // groups.
  std::vector<Style> styles;
  bool use_admin = false;
  bool can_toggle = true;
  std::vector<Upload> uploads;
  std::set<std::pair<std::string, std::string>> refused;
  std::uint32_t thumb_w = 120, thumb_h = 180;
  int next_id = 1;

  // Does not lock, so the caller must already hold the mutex, which one thread cannot take twice.
  // A Style is tested once against both conditions, so it is listed once even when the user is the
  // platform owner.
  Json catalog(const std::string& user) const {
    // Starting from an array makes an empty catalog come out as [] rather than null.
    Json out = Json::array();
    for (const Style& s : styles)
      if (s.owner == user || (use_admin && s.owner == platform)) out.push_back(style_json(s));
    return Json{{"styles", out}};
  }
  Json settings() const {
    // Shared Styles are counted whether or not use_admin is on, so switching them off does not
    // bring the count to zero.
    std::size_t shared = static_cast<std::size_t>(
        std::count_if(styles.begin(), styles.end(), [&](const Style& s) { return s.owner == platform; }));
    return Json{{"faceSwap", {{"useAdminStyles", use_admin}}},
                {"canToggleAdminStyles", can_toggle},
                {"adminStyleCount", shared}};
  }
};

// The imageUrl has the shape the image route matches: owner "u1" and id "style-1" end in
// "/u1/style-1".
Json FakeFaceSwap::style_json(const Style& s) {
  return Json{{"id", s.id},
              {"ownerUserId", s.owner},
              {"name", s.name},
              {"type", s.type},
              {"imageUrl", "/api/face-swap-styles/" + s.owner + "/" + s.id}};
}

FakeFaceSwap::FakeFaceSwap(FakeBackend& backend, std::string platform_owner) : state_(std::make_shared<State>()) {
  state_->platform = std::move(platform_owner);
  // The lambdas copy this pointer instead of capturing this, so the routes keep working after the
  // FakeFaceSwap object is gone. The backend is held by reference and must outlive them.
  auto s = state_;
  Expect no_body;
  no_body.content_types = {};
  backend.expect("GET", "/api/face-swap-styles", no_body);
  backend.expect("DELETE", "/api/admin/face-swap-styles/[^/]+", no_body);
  backend.expect("GET", "/api/admin/face-swap-settings", no_body);
  Expect multipart;
  multipart.content_types = {"multipart/form-data"};
  backend.expect("POST", "/api/admin/face-swap-styles", multipart);

  // The user of the request, when it is signed in, has its device token and names itself.
  auto caller = [&backend](const FakeRequest& r, const std::string& named) -> std::optional<FakeReply> {
    auto user = backend.user_of(r);
    // Sign-in is judged before the name, so 403 is left for a signed-in user naming someone else.
    // An empty optional tells the route to go on.
    if (!user || !backend.has_device_token(r)) return FakeReply::json(401, Json{{"error", "Sign in required"}});
    if (named != *user) return FakeReply::json(403, Json{{"error", "Not your account"}});
    return std::nullopt;
  };
  auto param = [](const FakeRequest& r) {
    auto it = r.params.find("userId");
    return it == r.params.end() ? std::string() : it->second;
  };

  backend.route("GET", "/api/face-swap-styles", [=](const FakeRequest& r) {
    if (auto refused = caller(r, param(r))) return *refused;
    std::lock_guard lock(s->mutex);
    return FakeReply::json(200, s->catalog(param(r)));
  });
  backend.route("GET", "/api/face-swap-styles/([^/]+)/([^/]+)", [=, &backend](const FakeRequest& r) {
    if (!backend.user_of(r)) return FakeReply::json(401, Json{{"error", "Sign in required"}});
    std::lock_guard lock(s->mutex);
    auto it = std::find_if(s->styles.begin(), s->styles.end(),
                           [&](const Style& st) { return st.owner == r.matches[0] && st.id == r.matches[1]; });
    if (it == s->styles.end()) return FakeReply::json(404, Json{{"error", "Style not found"}});
    // The mere presence of the parameter selects the thumbnail; its value is not read.
    const bool thumb = r.params.count("thumbnail") != 0;
    image::RgbaImage img(thumb ? s->thumb_w : 400, thumb ? s->thumb_h : 600, 180, 90, 140, 255);
    auto png = image::encode_png(img).value();
    return FakeReply::bytes(200, std::string(png.begin(), png.end()), "image/png");
  });
  backend.route("PATCH", "/api/admin/face-swap-styles", [=](const FakeRequest& r) {
    if (auto refused = caller(r, param(r))) return *refused;
    Json body = r.json();
    std::lock_guard lock(s->mutex);
    // A scripted refusal skips the reordering but still answers 200 with the catalog, which then
    // shows the old order.
    if (!s->refused.count({"PATCH", "order"})) {
      const std::string type = body.value("type", "");
      std::vector<std::string> ids = body.value("orderedIds", std::vector<std::string>());
      // The group's places in the list take the Styles in their new order.
      std::vector<std::size_t> places;
      // With a list a1, b1, a2, a3 and the type of the a Styles, places becomes 0, 2, 3. The ids
      // a3, a1, a2 then give a3, b1, a1, a2, and b1 does not move.
      for (std::size_t i = 0; i < s->styles.size(); ++i)
        if (s->styles[i].owner == param(r) && s->styles[i].type == type) places.push_back(i);
      if (places.size() != ids.size()) return FakeReply::json(400, Json{{"error", "Order does not match"}});
      // The group holds copies because the final loop overwrites the very places they come from.
      // Nothing is written until all ids are found, so a 400 leaves the list as it was.
      std::vector<Style> group;
      for (const std::string& id : ids) {
        auto it = std::find_if(places.begin(), places.end(), [&](std::size_t i) { return s->styles[i].id == id; });
        if (it == places.end()) return FakeReply::json(400, Json{{"error", "Unknown Style"}});
        group.push_back(s->styles[*it]);
      }
      for (std::size_t k = 0; k < places.size(); ++k) s->styles[places[k]] = group[k];
    }
    return FakeReply::json(200, s->catalog(param(r)));
  });
  backend.route("PATCH", "/api/admin/face-swap-styles/([^/]+)", [=](const FakeRequest& r) {
    if (auto refused = caller(r, param(r))) return *refused;
    std::lock_guard lock(s->mutex);
    auto it = std::find_if(s->styles.begin(), s->styles.end(),
                           [&](const Style& st) { return st.owner == param(r) && st.id == r.matches[0]; });
    if (it == s->styles.end()) return FakeReply::json(404, Json{{"error", "Style not found"}});
    // A body without a type keeps the current one, and a scripted refusal replies with the
    // unchanged Style.
    if (!s->refused.count({"PATCH", "type"})) it->type = r.json().value("type", it->type);
    return FakeReply::json(200, Json{{"style", style_json(*it)}});
  });
  backend.route("DELETE", "/api/admin/face-swap-styles/([^/]+)", [=](const FakeRequest& r) {
    if (auto refused = caller(r, param(r))) return *refused;
    std::lock_guard lock(s->mutex);
    // Checked before the lookup, so a scripted refusal answers the same for an unknown id.
    if (s->refused.count({"DELETE", "styles"})) return FakeReply::json(200, Json{{"success", false}});
    auto it = std::find_if(s->styles.begin(), s->styles.end(),
                           [&](const Style& st) { return st.owner == param(r) && st.id == r.matches[0]; });
    if (it == s->styles.end()) return FakeReply::json(404, Json{{"error", "Style not found"}});
    s->styles.erase(it);
    return FakeReply::json(200, Json{{"success", true}});
  });
  backend.route("POST", "/api/admin/face-swap-styles", [=](const FakeRequest& r) {
    if (auto refused = caller(r, param(r))) return *refused;
    Upload up;
    // Parts may come in any order. One that is missing leaves its field empty, and of two with the
    // same name the later wins.
    for (const FakePart& p : r.parts) {
      if (p.name == "name") up.name = p.content;
      if (p.name == "type") up.type = p.content;
      if (p.name == "file") up.file_name = p.file_name, up.content_type = p.content_type, up.content = p.content;
    }
    std::lock_guard lock(s->mutex);
    s->uploads.push_back(up);
    // The counter only goes up, so the first upload is "style-1" and the id of a deleted upload is
    // not handed out again.
    Style st{"style-" + std::to_string(s->next_id++), param(r), up.name, up.type};
    s->styles.push_back(st);
    return FakeReply::json(200, Json{{"style", style_json(st)}});
  });
  backend.route("GET", "/api/admin/face-swap-settings", [=](const FakeRequest& r) {
    if (auto refused = caller(r, param(r))) return *refused;
    std::lock_guard lock(s->mutex);
    return FakeReply::json(200, s->settings());
  });
  backend.route("PATCH", "/api/admin/face-swap-settings", [=](const FakeRequest& r) {
    Json body = r.json();
    // Here the account is named in the JSON body, not in the query.
    if (auto refused = caller(r, body.value("userId", ""))) return *refused;
    std::lock_guard lock(s->mutex);
    // This is an open refusal with 403, unlike the scripted one below, which answers 200 with the
    // setting unchanged.
    if (!s->can_toggle) return FakeReply::json(403, Json{{"error", "Not allowed"}});
    if (!s->refused.count({"PATCH", "settings"}) && body.contains("faceSwap") && body["faceSwap"].is_object())
      s->use_admin = body["faceSwap"].value("useAdminStyles", s->use_admin);
    return FakeReply::json(200, s->settings());
  });
}

void FakeFaceSwap::set_styles(std::vector<Style> styles) {
  std::lock_guard lock(state_->mutex);
  state_->styles = std::move(styles);
}

std::vector<FakeFaceSwap::Style> FakeFaceSwap::styles() const {
  std::lock_guard lock(state_->mutex);
  return state_->styles;
}

void FakeFaceSwap::set_settings(bool use_admin_styles, bool can_toggle) {
  std::lock_guard lock(state_->mutex);
  state_->use_admin = use_admin_styles;
  state_->can_toggle = can_toggle;
}

bool FakeFaceSwap::use_admin_styles() const {
  std::lock_guard lock(state_->mutex);
  return state_->use_admin;
}

std::vector<FakeFaceSwap::Upload> FakeFaceSwap::uploads() const {
  std::lock_guard lock(state_->mutex);
  return state_->uploads;
}

// The routes look up ("PATCH", "order"), ("PATCH", "type"), ("DELETE", "styles") and ("PATCH",
// "settings"); another pair is stored without effect. A refusal stays for the life of the State.
void FakeFaceSwap::refuse(std::string method, std::string what) {
  std::lock_guard lock(state_->mutex);
  state_->refused.emplace(std::move(method), std::move(what));
}

// Applies from the next thumbnail request on; the full image stays 400 × 600.
void FakeFaceSwap::set_thumbnail_size(std::uint32_t width, std::uint32_t height) {
  std::lock_guard lock(state_->mutex);
  state_->thumb_w = width;
  state_->thumb_h = height;
}

}  // namespace fakes
