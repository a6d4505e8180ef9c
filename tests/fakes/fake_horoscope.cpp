/*
 * Answers the horoscope requests from JSON documents kept in a shared State, which starts with the
 * default catalog and card backs. Routes check the user first, then lock the State, apply the
 * change and reply. Layout saves go through a version check, so a test can play two devices
 * editing one card. Layout and reading requests are also recorded, and a test can replace either
 * reply with a function of its own. Card pictures are drawn on demand from the ids in the path and
 * need no stored state.
 */
#include "fakes/fake_horoscope.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "image/codec.h"
#include "image/image.h"

namespace fakes {

namespace {

// Indexed by the loop in default_catalog, which reads twelve entries, so the two must change
// together.
const char* const kFortuneNames[] = {"ดาวรุ่ง", "จันทร์เพ็ญ", "สุริยา",  "ธาราทอง", "ภูผา", "วายุ",
                                     "อัคนี",   "นาคา",    "หงส์ฟ้า", "มัจฉา",    "กินรี", "พฤกษา"};

// The same ids give the same picture within one run. The result of std::hash may differ between
// library implementations, so tests should not compare the bytes with stored ones.
std::string card_jpeg(const std::string& deck, const std::string& card) {
  // A picture of its own per card: a gradient in a colour from the ids, with a frame.
  std::size_t h = std::hash<std::string>{}(deck + "/" + card);
  image::RgbaImage img(600, 900);
  // Different bits of the hash feed the three channels. The remainders keep them in 40 to 159, 20
  // to 99 and 90 to 229, so the casts to uint8_t lose nothing.
  const uint8_t r0 = uint8_t(40 + h % 120), g0 = uint8_t(20 + (h >> 8) % 80), b0 = uint8_t(90 + (h >> 16) % 140);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      uint8_t* p = img.at(x, y);
      const bool frame = x < 24 || y < 24 || x >= img.width - 24 || y >= img.height - 24;
      // t runs from 0 in the top row to just under 1 in the bottom one. At row 450 of 900 it is
      // 0.5, so a red start value of 100 gives 100 * 0.5 + 20 * 0.5 = 60.
      const float t = float(y) / float(img.height);
      p[0] = frame ? 214 : uint8_t(float(r0) * (1 - t) + 20 * t);
      p[1] = frame ? 175 : uint8_t(float(g0) * (1 - t) + 10 * t);
      p[2] = frame ? 55 : uint8_t(float(b0) * (1 - t) + 40 * t);
      p[3] = 255;
    }
  auto jpeg = image::encode_jpeg(img, 88);
  // A failed encoding becomes an empty body, not an exception.
  return jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string();
}

}  // namespace

std::optional<std::string> sun_sign(const std::string& birth_date) {
  int year = 0, month = 0, day = 0;
  char tail = 0;
  // The %c catches trailing text: "2024-3-15x" has ten characters but yields four fields, so it is
  // turned down. The day is checked against 31 for all months, not against the length of the
  // month.
  if (birth_date.size() != 10 || std::sscanf(birth_date.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3 ||
      month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  // Each sign with the first day of the next one, from Capricorn's end in January.
  struct Sign {
    const char* name;
    int month, first_day_after;
  };
  // Rows must stay in month order, because the lookup uses month - 1 as the index. A row holds the
  // sign in force when the month begins and the day on which the next one takes over.
  static constexpr Sign kSigns[] = {
      {"Capricorn", 1, 20}, {"Aquarius", 2, 19}, {"Pisces", 3, 21},   {"Aries", 4, 20},
      {"Taurus", 5, 21},    {"Gemini", 6, 21},   {"Cancer", 7, 23},   {"Leo", 8, 23},
      {"Virgo", 9, 23},     {"Libra", 10, 23},   {"Scorpio", 11, 22}, {"Sagittarius", 12, 22},
  };
  const Sign& s = kSigns[month - 1];
  if (day < s.first_day_after) return std::string(s.name);
  // As month counts from 1, it is also the index of the following row. March 20 is below 21 and
  // stays Pisces, while March 21 reads row 3, Aries. For December 25, 12 % 12 is 0, which wraps
  // round to Capricorn.
  return std::string(kSigns[month % 12].name);
}

// Held by shared_ptr from the object and from the routes, with the mutex guarding all the other
// fields.
struct FakeHoroscope::State {
  mutable std::mutex mutex;
  Json catalog;
  Json backs;
  // While this is empty the route uses its built-in version check and storage.
  std::function<Json(const Json&)> layout_reply;
  int layout_saves = 0;
  // Starts at 2 because the default catalog already holds a layout with version "v1".
  int next_version = 2;
  Json last_layout_body;
  std::function<Json(const Json&)> reading_reply;
  std::vector<Json> reading_requests;
};

// The id doubles as the name, and colour and alignment are fixed, so callers choose just the code,
// the box and the font size.
Json FakeHoroscope::layer(const std::string& id, const std::string& code, double x, double y, double w, double h,
                          double font_size) {
  return Json{{"id", id},
              {"name", id},
              {"kind", "code"},
              {"code", code},
              {"x", x},
              {"y", y},
              {"width", w},
              {"height", h},
              {"fontSize", font_size},
              {"fontColor", "#f6ddb0"},
              {"textAlign", "center"}};
}

Json FakeHoroscope::default_catalog() {
  Json fortune_cards = Json::array();
  // Ids run from "f1" to "f12", and the character alternates, starting with male for "f1".
  for (int i = 0; i < 12; ++i)
    fortune_cards.push_back(
        {{"id", "f" + std::to_string(i + 1)}, {"nameTh", kFortuneNames[i]}, {"character", i % 2 ? "female" : "male"}});
  // The three decks below get copies of these layers, so changing one deck's layers in a catalog
  // leaves the others alone.
  Json default_layers = Json::array({layer("card-name", "%Card%", 100, 120, 1000, 110, 64),
                                     layer("reading", "%Text%", 120, 1180, 960, 420, 40),
                                     layer("date", "%MediumDate%", 300, 1660, 600, 70, 32)});
  Json tarot_cards = Json::array({{{"id", "fool"}, {"nameTh", "คนโง่"}, {"character", "male"}},
                                  {{"id", "star"}, {"nameTh", "ดวงดาว"}, {"character", "female"}},
                                  {{"id", "sun"}, {"nameTh", "ดวงอาทิตย์"}, {"character", "male"}}});
  // The one card with a layout of its own. Its layerOrder refers to layers as "image-" followed by
  // the layer id, so renaming a layer means changing both.
  Json shared = {{"deckId", "tarot-major"},
                 {"cardId", "star"},
                 {"version", "v1"},
                 {"imageLayers", Json::array({layer("title", "%Card%", 80, 90, 1040, 120, 60),
                                              layer("reading", "%Text%", 100, 1100, 1000, 500, 38),
                                              layer("time", "%Time24%", 450, 1650, 300, 80, 30)})},
                 {"layerOrder", Json::array({"image-reading", "image-title", "image-time"})}};
  // Json::array is spelled out for the lists because plain nested braces can be read as an object,
  // or, with a single element, as that element itself.
  return Json{
      {"version", "2026-12-01"},
      {"globalEnabled", true},
      {"back", {{"imageUrl", "/api/horoscope/backs/classic.png"}}},
      {"decks", Json::array({{{"id", "fortune-12"},
                              {"nameTh", "ไพ่พยากรณ์ 12 ใบ"},
                              {"enabled", true},
                              {"cards", fortune_cards},
                              {"defaultImageLayers", default_layers}},
                             {{"id", "tarot-major"},
                              {"nameTh", "ไพ่ทาโรต์"},
                              {"enabled", true},
                              {"cards", tarot_cards},
                              {"defaultImageLayers", default_layers}},
                             {{"id", "retired"},
                              {"nameTh", "ชุดเก่า"},
                              {"enabled", false},
                              {"cards", Json::array({{{"id", "old"}, {"nameTh", "เก่า"}, {"character", "male"}}})},
                              {"defaultImageLayers", default_layers}}})},
      {"layouts", Json::array({shared})}};
}

// The selectedId must match one of the listed ids; "classic" also has the image that the default
// catalog names as its back.
Json FakeHoroscope::default_backs() {
  return Json{
      {"backs",
       Json::array(
           {{{"id", "classic"},
             {"nameTh", "ลายคลาสสิก"},
             {"imageUrl", "/api/horoscope/backs/classic.png"},
             {"imageVersion", "1"}},
            {{"id", "gold"}, {"nameTh", "ทองคำ"}, {"imageUrl", "/api/horoscope/backs/gold.png"}, {"imageVersion", "3"}},
            {{"id", "night"},
             {"nameTh", "ราตรี"},
             {"imageUrl", "/api/horoscope/backs/night.png"},
             {"imageVersion", "1"}}})},
      {"selectedId", "classic"}};
}

FakeHoroscope::FakeHoroscope(FakeBackend& backend) : state_(std::make_shared<State>()) {
  state_->catalog = default_catalog();
  state_->backs = default_backs();
  Expect get;
  get.content_types = {};
  backend.expect("GET", "/api/horoscope/(catalog|backs)", get);
  Expect image_get;
  image_get.accept = "image/*";
  image_get.content_types = {};
  backend.expect("GET", "/api/horoscope/cards/.*", image_get);
  // The lambdas share the State through this copy, so they do not depend on the lifetime of the
  // FakeHoroscope object. The backend is captured by reference and must outlive them.
  auto s = state_;
  // The signed-in user whose id the query names, or the refusal.
  auto refuse = [&backend](const FakeRequest& r) -> std::optional<FakeReply> {
    auto user = backend.user_of(r);
    if (!user || !backend.has_device_token(r)) return FakeReply::json(401, Json{{"error", "Sign in required"}});
    auto it = r.params.find("userId");
    // The test for end() has to come first, since the iterator is dereferenced right after it.
    if (it == r.params.end() || it->second != *user) return FakeReply::json(403, Json{{"error", "Wrong account"}});
    return std::nullopt;
  };
  backend.route("GET", "/api/horoscope/catalog", [s, refuse](const FakeRequest& r) {
    if (auto no = refuse(r)) return *no;
    std::lock_guard lock(s->mutex);
    return FakeReply::json(200, s->catalog);
  });
  backend.route("PUT", "/api/horoscope/catalog", [s, refuse](const FakeRequest& r) {
    if (auto no = refuse(r)) return *no;
    const Json body = r.json();
    // The order matters: body is const, and reading a missing key of a const Json with [] is
    // undefined, so contains must come before it.
    if (!body.is_object() || !body.contains("globalEnabled") || !body["globalEnabled"].is_boolean())
      return FakeReply::json(400, Json{{"error", "globalEnabled required"}});
    std::lock_guard lock(s->mutex);
    // Just this flag is taken over; other keys in the body are ignored.
    s->catalog["globalEnabled"] = body["globalEnabled"];
    return FakeReply::json(200, Json{{"ok", true}});
  });
  backend.route("GET", "/api/horoscope/backs", [s, refuse](const FakeRequest& r) {
    if (auto no = refuse(r)) return *no;
    std::lock_guard lock(s->mutex);
    return FakeReply::json(200, s->backs);
  });
  backend.route("PUT", "/api/horoscope/backs", [s, refuse](const FakeRequest& r) {
    if (auto no = refuse(r)) return *no;
    const Json body = r.json();
    std::lock_guard lock(s->mutex);
    // The is_object test keeps value from throwing on a body that is no object; such a body ends
    // in the 404 below.
    for (const auto& b : s->backs["backs"])
      if (body.is_object() && body.value("id", "") == b["id"]) {
        s->backs["selectedId"] = b["id"];
        return FakeReply::json(200, Json{{"back", b}});
      }
    return FakeReply::json(404, Json{{"error", "Card back not found"}});
  });
  backend.route("GET", "/api/horoscope/cards/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)", [s, refuse](const FakeRequest& r) {
    if (auto no = refuse(r)) return *no;
    // The ids are not looked up in the catalog, so unknown decks and cards get a picture too.
    return FakeReply::bytes(200, card_jpeg(r.matches.at(0), r.matches.at(1)), "image/jpeg");
  });
  backend.route("PUT", "/api/horoscope/layout", [s, refuse](const FakeRequest& r) {
    if (auto no = refuse(r)) return *no;
    const Json body = r.json();
    std::lock_guard lock(s->mutex);
    // Counted and recorded before the body is examined, so saves answered with 400 or 409 are
    // included, while those turned away by the account check are not.
    ++s->layout_saves;
    s->last_layout_body = body;
    // The function runs with the mutex held, so it must not call methods of this FakeHoroscope,
    // which would lock it again. Its reply replaces the checks and the storing, and the catalog
    // stays unchanged.
    if (s->layout_reply) return FakeReply::json(200, s->layout_reply(body));
    if (!body.is_object() || !body.contains("deckId") || !body.contains("cardId") || !body.contains("imageLayers") ||
        !body.contains("expectedVersion"))
      return FakeReply::json(400, Json{{"error", "Incomplete layout"}});
    Json& layouts = s->catalog["layouts"];
    Json* current = nullptr;
    for (auto& l : layouts)
      if (l["deckId"] == body["deckId"] && l["cardId"] == body["cardId"]) current = &l;
    // A card without a layout, or with a version that is no string, is compared as having no
    // version.
    const std::string stored =
        current && (*current)["version"].is_string() ? (*current)["version"].get<std::string>() : "";
    // With "v1" stored, a first save expecting "v1" is accepted and stored as "v2". A second
    // device still expecting "v1" then gets 409 and must reload.
    if (body["expectedVersion"] != stored)
      return FakeReply::json(409, Json{{"error", "Card layout was changed on another device"}});
    // The new layout replaces the old entry whole instead of being merged into it.
    Json layout = {{"deckId", body["deckId"]},
                   {"cardId", body["cardId"]},
                   {"version", "v" + std::to_string(s->next_version++)},
                   {"imageLayers", body["imageLayers"]}};
    if (current)
      *current = layout;
    else
      layouts.push_back(layout);
    return FakeReply::json(200, Json{{"layout", layout}});
  });
  backend.route("POST", "/api/horoscope/reading", [s, &backend](const FakeRequest& r) {
    // The check is made here rather than by refuse because this request names its user in the
    // body.
    auto user = backend.user_of(r);
    if (!user || !backend.has_device_token(r)) return FakeReply::json(401, Json{{"error", "Sign in required"}});
    const Json body = r.json();
    if (!body.is_object() || body.value("userId", "") != *user)
      return FakeReply::json(403, Json{{"error", "Wrong account"}});
    std::lock_guard lock(s->mutex);
    // Recorded before the reply is chosen, so scripted replies are covered too.
    s->reading_requests.push_back(body);
    if (s->reading_reply) return FakeReply::json(200, s->reading_reply(body));
    const std::string sample =
        "The stars favour a bold start today. Trust the people around you and share your plans. "
        "A small surprise brings joy before the evening.";
    // Without maxCharacters the limit is 0 and the reading is empty. A limit of 20 gives "The
    // stars favour a b"; the sample is plain ASCII, so bytes and characters agree.
    const auto limit = body.value("maxCharacters", std::size_t{0});
    Json reply = {{"tarot", body.value("tarot", "")},
                  {"language", body.value("language", "")},
                  {"reading", sample.substr(0, std::min(limit, sample.size()))}};
    // The sign follows the birthday asked about; a request without one gets no sign.
    if (const auto* birth = body.contains("birthDate") ? body["birthDate"].get_ptr<const std::string*>() : nullptr)
      if (auto sign = sun_sign(*birth)) reply["signName"] = *sign;
    // A birthDate that is not a string gives a null pointer above, and a text sun_sign cannot read
    // gives no sign; either way the reply goes out without signName.
    return FakeReply::json(200, reply);
  });
}

// Replaces the whole document, layouts included, but does not reset the version counter.
void FakeHoroscope::set_catalog(Json catalog) {
  std::lock_guard lock(state_->mutex);
  state_->catalog = std::move(catalog);
}
Json FakeHoroscope::catalog() const {
  std::lock_guard lock(state_->mutex);
  return state_->catalog;
}
void FakeHoroscope::set_backs(Json backs) {
  std::lock_guard lock(state_->mutex);
  state_->backs = std::move(backs);
}
Json FakeHoroscope::backs() const {
  std::lock_guard lock(state_->mutex);
  return state_->backs;
}
// An empty function brings the built-in behaviour back.
void FakeHoroscope::set_layout_reply(std::function<Json(const Json&)> reply) {
  std::lock_guard lock(state_->mutex);
  state_->layout_reply = std::move(reply);
}
int FakeHoroscope::layout_saves() const {
  std::lock_guard lock(state_->mutex);
  return state_->layout_saves;
}
// Null until a layout save has been recorded.
Json FakeHoroscope::last_layout_body() const {
  std::lock_guard lock(state_->mutex);
  return state_->last_layout_body;
}

}  // namespace fakes

namespace fakes {
void FakeHoroscope::set_reading_reply(std::function<Json(const Json&)> reply) {
  std::lock_guard lock(state_->mutex);
  state_->reading_reply = std::move(reply);
}
// Returns a copy in order of arrival, which later requests do not change.
std::vector<Json> FakeHoroscope::reading_requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->reading_requests;
}
}  // namespace fakes
