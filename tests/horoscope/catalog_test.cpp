// The Horoscope catalog and card back checks, and the catalog service against the fake back end:
// the selection cache answers transient failures only, the switch comes first, the back choice
// is checked against the request.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ai/style_catalog.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_horoscope.h"
#include "horoscope/catalog.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

using Json = nlohmann::json;
using fakes::FakeHoroscope;

// The three builders here produce the smallest documents that pass the check, so a table case
// needs to state just what it changes.
Json card(const std::string& id, const std::string& name = "Card", const std::string& character = "male") {
  return {{"id", id}, {"nameTh", name}, {"character", character}};
}
Json deck(const std::string& id, std::vector<Json> cards, bool enabled = true) {
  return {{"id", id}, {"nameTh", "Deck " + id}, {"enabled", enabled}, {"cards", cards}};
}
Json catalog(std::vector<Json> decks) {
  return {{"version", "v1"}, {"decks", decks}, {"layouts", Json::array()}, {"globalEnabled", true}};
}
// Takes the document by value, so the change lands on a copy and the shared "good" document stays
// intact for the following cases.
template <class F>
Json with(Json j, F change) {
  change(j);
  return j;
}
// Turns success into the text "ok", so that valid and invalid documents can share one table of
// expected strings.
std::string check(const Json& doc) {
  auto r = horoscope::validate_catalog(doc);
  return r ? "ok" : r.error();
}
// Needed for characters of several bytes, since the std::string fill constructor repeats a single
// byte.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(HoroscopeCatalogRules, CatalogTable) {
  std::vector<Json> cards78, cards79, decks100, decks101;
  for (int i = 0; i < 79; ++i) (i < 78 ? cards78 : cards79).push_back(card("c" + std::to_string(i)));
  cards79 = cards78;
  // The added id is new, so the deck fails for having 79 cards and not for a duplicate.
  cards79.push_back(card("extra"));
  for (int i = 0; i < 101; ++i) (i < 100 ? decks100 : decks101).push_back(deck("d" + std::to_string(i), {card("c")}));
  decks101 = decks100;
  // As with the cards, a distinct id makes the count of 101 the sole reason for refusal.
  decks101.push_back(deck("d-last", {card("c")}));
  const Json good = catalog({deck("a", {card("c1")})});
  // A value of the wrong type counts as missing (version 3), while a text of the wrong length is
  // invalid. U+0E01 takes three bytes in UTF-8, so 100 of them are 300 bytes and still pass: the
  // name limit counts characters, not bytes. Card ids must be unique within a deck but may repeat
  // in another deck. An unknown field such as "tier" is ignored.
  const std::vector<std::pair<Json, std::string>> cases = {
      {good, "ok"},
      {with(good, [](Json& j) { j["version"] = std::string(256, 'v'); }), "ok"},
      {with(good, [](Json& j) { j["version"] = std::string(257, 'v'); }), "Invalid Horoscope version"},
      {with(good, [](Json& j) { j["version"] = ""; }), "Invalid Horoscope version"},
      {with(good, [](Json& j) { j["version"] = 3; }), "Horoscope version missing"},
      {with(good, [](Json& j) { j.erase("decks"); }), "Horoscope decks missing"},
      {catalog({}), "ok"},
      {catalog(decks100), "ok"},
      {catalog(decks101), "Invalid Horoscope deck count"},
      {catalog({deck("a", cards78)}), "ok"},
      {catalog({deck("a", cards79)}), "Invalid Horoscope deck"},
      {catalog({deck("a", {})}), "Invalid Horoscope deck"},
      {catalog({deck("a", {card("c")}), deck("a", {card("c")})}), "Invalid Horoscope deck"},
      {catalog({deck("a", {card("c")}), deck("b", {card("c")})}), "ok"},
      {catalog({deck("a", {card("c"), card("c")})}), "Invalid Horoscope card"},
      {catalog({deck("a", {card("c", "   ")})}), "Invalid Horoscope card"},
      {catalog({deck("a", {card("c", repeat("\u0E01", 100))})}), "ok"},
      {catalog({deck("a", {card("c", repeat("\u0E01", 101))})}), "Invalid Horoscope card"},
      {catalog({deck("a", {card("c", "Card", "Male")})}), "Invalid Horoscope card"},
      {catalog({deck("a.b", {card("c")})}), "Invalid Horoscope deck"},
      {with(good,
            [](Json& j) {
              // A single slash is the shortest path that passes.
              j["back"] = {{"imageUrl", "/"}};
            }),
       "ok"},
      {with(good,
            [](Json& j) {
              // This also begins with a slash, but two slashes start a host name, so a test of the
              // first character alone would wrongly take it for a local path.
              j["back"] = {{"imageUrl", "//cdn.example.com/b.png"}};
            }),
       "Invalid Horoscope back URL"},
      {with(good,
            [](Json& j) {
              j["back"] = {{"imageUrl", "https://cdn.example.com/b.png"}};
            }),
       "Invalid Horoscope back URL"},
      {with(good, [](Json& j) { j["layouts"] = Json::object(); }), "Horoscope layouts missing"},
      // A bad deck is reported before missing layouts.
      {with(catalog({deck("a", {})}), [](Json& j) { j.erase("layouts"); }), "Invalid Horoscope deck"},
      {with(good, [](Json& j) { j["decks"][0]["tier"] = 2; }), "ok"},
      {with(good, [](Json& j) { j["decks"][0].erase("enabled"); }), "missing field `enabled`"},
  };
  for (const auto& [doc, want] : cases) EXPECT_EQ(check(doc), want) << doc.dump().substr(0, 160);

  // Two lenient cases: a globalEnabled that is not a boolean reads as false instead of failing the
  // catalog, and an absent back leaves backImageUrl unset.
  auto parsed = horoscope::validate_catalog(with(good, [](Json& j) {
    j["globalEnabled"] = "true";
    j.erase("back");
  }));
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->globalEnabled) << "a text is not a boolean";
  EXPECT_FALSE(parsed->backImageUrl);
  EXPECT_EQ(horoscope::validate_catalog(FakeHoroscope::default_catalog())->decks.size(), 3u);
}

TEST(HoroscopeCatalogRules, CardBacksTable) {
  // Builds a complete card back; only the id and the image path vary between cases.
  auto back = [](const std::string& id, const std::string& url = "/b.png") {
    return Json{{"id", id}, {"nameTh", "Back"}, {"imageUrl", url}, {"imageVersion", "1"}};
  };
  std::vector<Json> b100, b101;
  for (int i = 0; i < 100; ++i) b100.push_back(back("b" + std::to_string(i)));
  b101 = b100;
  // The 101st back has an id of its own, so it is the number of backs that is refused.
  b101.push_back(back("b-more"));
  auto reply = [](std::vector<Json> backs, const std::string& selected = "b0") {
    return Json{{"backs", backs}, {"selectedId", selected}};
  };
  // Between 1 and 100 backs are accepted, and unlike decks they may repeat an id. The selected id
  // must name one of the listed backs: "b9" with just "b0" in the list fails. An absent selectedId
  // and one that is a number give the same error.
  const std::vector<std::pair<Json, std::string>> cases = {
      {reply(b100), "ok"},
      {reply(b101), "Invalid Horoscope backs"},
      {reply({}), "Invalid Horoscope backs"},
      {reply({back("b0"), back("b0")}), "ok"},
      {reply({back("b0")}, "b9"), "Invalid Horoscope backs"},
      {reply({back("b0", "//x/b.png")}), "Invalid Horoscope backs"},
      {Json{{"selectedId", "b0"}}, "Horoscope backs missing"},
      {Json{{"backs", Json::array({back("b0")})}}, "Selected back missing"},
      {Json{{"backs", Json::array({back("b0")})}, {"selectedId", 5}}, "Selected back missing"},
      {Json{{"backs", Json::array({{{"id", "b0"}}})}, {"selectedId", "b0"}}, "missing field `nameTh`"},
  };
  for (const auto& [value, want] : cases) {
    auto r = horoscope::validate_card_backs(value);
    EXPECT_EQ(r ? "ok" : r.error(), want) << value.dump().substr(0, 160);
  }
}

// The order of the members matters: the fake routes and the client are both built on the back end,
// so it must be constructed before them and outlive them. The data folder comes first and is
// therefore removed last.
struct ServiceFixture {
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  FakeHoroscope fake{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "u1");
};

TEST(HoroscopeCatalogService, CacheAnswersOnlyTransientFailures) {
  ServiceFixture f;
  // This successful call also stores the copy that the later failures for "u1" fall back on.
  auto fresh = horoscope::refresh_catalog(f.client, "u1");
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_FALSE(fresh->fromCache);
  EXPECT_EQ(fresh->value.decks.size(), 3u);

  // A fault answers one request, after which the normal route is back. It therefore has to be set
  // again before each call that should fail.
  f.backend.fault("GET", "/api/horoscope/catalog", fakes::Fault::status(503, {{"error", "busy"}}));
  auto cached = horoscope::refresh_catalog(f.client, "u1");
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_TRUE(cached->fromCache);
  EXPECT_EQ(cached->value, fresh->value);
  // Both statuses reach the caller although a cached copy exists. 501 shows that the fallback does
  // not cover the whole 5xx range, unlike a plain "500 and above" test.
  for (int status : {404, 501}) {
    f.backend.fault("GET", "/api/horoscope/catalog", fakes::Fault::status(status, {{"error", "nope"}}));
    EXPECT_EQ(horoscope::refresh_catalog(f.client, "u1").error(), std::to_string(status) + ": nope");
  }
  // A fresh reply that fails the check leaves the cached copy as it was.
  f.fake.set_catalog(catalog({deck("a", {})}));
  EXPECT_EQ(horoscope::refresh_catalog(f.client, "u1").error(), "Invalid Horoscope deck");
  // A temporary failure brings the stored copy back into view, which proves that the refused
  // catalog did not replace it.
  f.backend.fault("GET", "/api/horoscope/catalog", fakes::Fault::status(503, {{"error", "busy"}}));
  EXPECT_EQ(horoscope::refresh_catalog(f.client, "u1")->value, fresh->value);

  // Another account has no copy: the back end's error.
  api::ApiClient other = upload_test::signed_in_client(f.backend, "u2");
  // 429 counts as temporary for an account that has a copy, but "u2" has none, so the status and
  // message are passed on. The copies belong to one account and are not shared.
  f.backend.fault("GET", "/api/horoscope/backs", fakes::Fault::status(429, {{"error", "slow down"}}));
  EXPECT_EQ(horoscope::refresh_card_backs(other, "u2").error(), "429: slow down");
  // The fault is used up, so this call succeeds and stores the backs that the 502 below falls back
  // on.
  auto backs = horoscope::refresh_card_backs(other, "u2");
  ASSERT_TRUE(backs) << backs.error();
  EXPECT_EQ(backs->value.selectedId, "classic");
  f.backend.fault("GET", "/api/horoscope/backs", fakes::Fault::status(502, {{"error", "gateway"}}));
  EXPECT_TRUE(horoscope::refresh_card_backs(other, "u2")->fromCache);

  // The slashes and dots make the id invalid, and the error is the account check's own text, with
  // no status from the back end.
  EXPECT_EQ(horoscope::refresh_catalog(f.client, "u1/../x").error(), "Invalid account ID");
}

TEST(HoroscopeCatalogService, SwitchAndBackChoice) {
  ServiceFixture f;
  ASSERT_TRUE(horoscope::set_catalog_enabled(f.client, "u1", false));
  EXPECT_EQ(f.fake.catalog()["globalEnabled"], false);
  // The request carries the switch alone, not the whole catalog, so turning it on or off cannot
  // overwrite decks or layouts.
  EXPECT_EQ(f.backend.requests().back().json(), (Json{{"globalEnabled", false}}));
  f.backend.fault("PUT", "/api/horoscope/catalog", fakes::Fault::status(500, {{"error", "down"}}));
  // A failed write is reported with its status, as there is no cached answer to stand in for a
  // change that was not saved.
  EXPECT_EQ(horoscope::set_catalog_enabled(f.client, "u1", true).error(), "500: down");

  auto gold = horoscope::select_card_back(f.client, "u1", "gold");
  ASSERT_TRUE(gold) << gold.error();
  EXPECT_EQ(gold->nameTh, "ทองคำ");
  // A well-formed but unknown id passes the local check, so here it is the back end that refuses
  // it.
  EXPECT_EQ(horoscope::select_card_back(f.client, "u1", "missing").error(), "404: Card back not found");
  // Counting the requests before and after shows that the 65-byte id is stopped locally; the error
  // text alone would not prove it.
  const int before = int(f.backend.requests().size());
  EXPECT_EQ(horoscope::select_card_back(f.client, "u1", std::string(65, 'b')).error(),
            "Invalid Horoscope back selection");
  EXPECT_EQ(int(f.backend.requests().size()), before) << "no request for a bad id";
  // Replaces the normal route with one that answers 200 but names another back. Success therefore
  // depends on the returned id matching the requested one, not on the status alone.
  f.backend.route("PUT", "/api/horoscope/backs", [](const fakes::FakeRequest&) {
    return fakes::FakeReply::json(
        200, {{"back", {{"id", "night"}, {"nameTh", "n"}, {"imageUrl", "/n"}, {"imageVersion", "1"}}}});
  });
  EXPECT_EQ(horoscope::select_card_back(f.client, "u1", "gold").error(),
            "Saved Horoscope back does not match selection");
  // A 200 reply without a "back" object is also a failure, with its own message to tell it apart
  // from a mismatch.
  f.backend.route("PUT", "/api/horoscope/backs", [](const fakes::FakeRequest&) {
    return fakes::FakeReply::json(200, {{"ok", true}});
  });
  EXPECT_EQ(horoscope::select_card_back(f.client, "u1", "gold").error(), "Saved back missing");
}

}  // namespace
