// The AI Style catalog: its rules, its document, the selection cache, the fetch with its fallback
// against the fake back end, the usable styles, and the booth readiness loader.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ai/style_catalog.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_backend.h"
#include "store/store.h"
#include "templates/template_sync.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ai::StyleCatalog;

// The description and sample address stay empty because the parser accepts that, whereas an empty
// label is refused. Rows that pass can therefore use this entry as it is, and rows that fail
// change one field.
Json style(const std::string& id, const std::string& label = "Label") {
  return {{"id", id}, {"label", label}, {"description", ""}, {"sampleUrl", ""}};
}
// The document is taken by value, so the caller's copy keeps its old field. An existing key is
// replaced and a new one is added, which lets one helper serve both the changed id and the unknown
// key.
Json with(Json j, const char* key, const Json& value) {
  j[key] = value;
  return j;
}
// An empty list becomes a JSON array with no entries, not null, and the parser accepts that as a
// valid catalog.
Json catalog(std::vector<Json> styles, const Json& version = "v1") {
  return {{"version", version}, {"styles", styles}};
}

// Success and failure fold into one string, so a table row needs just a document and the text it
// should give.
std::string parse_text(const Json& value) {
  auto parsed = ai::parse_style_catalog(value);
  return parsed ? "ok" : api::api_error_display(parsed.error());
}

TEST(StyleCatalogRules, ValidationTable) {
  std::vector<Json> nine;
  // All nine entries share one id, yet the expected text is the general one and not the duplicate
  // one. The list is refused for its length before repeated ids are looked for.
  for (int i = 0; i < 9; ++i) nine.push_back(style("pixar"));
  // 80 letters of three bytes make 240 bytes and still pass, while 81 ASCII letters fail below.
  // The label limit therefore counts characters, not bytes.
  const std::string thai80 = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "\u0E01";  // 80 three-byte letters
    return s;
  }();
  Json long_description = style("pixar");
  long_description["description"] = std::string(501, 'd');
  Json long_url = style("pixar");
  long_url["sampleUrl"] = std::string(2049, 'u');
  // 2048 is the longest address accepted; the document above, one character longer, is refused.
  Json max_url = style("pixar");
  max_url["sampleUrl"] = std::string(2048, 'u');
  // Most rows sit on either side of a limit, such as a version of 128 characters against 129. The
  // last row has both a repeated id and an empty label and expects the general error, so the
  // fields of every entry are checked before duplicates.
  const std::vector<std::pair<Json, std::string>> cases = {
      {catalog({}), "ok"},
      {catalog({style("realistic"), style("pixar"), with(max_url, "id", "comic-ink")}), "ok"},
      {catalog({style("pixar", thai80)}), "ok"},
      {catalog(nine), "Invalid AI Style catalog"},
      {catalog({style("pixar", "")}), "Invalid AI Style catalog"},
      {catalog({style("pixar", std::string(81, 'l'))}), "Invalid AI Style catalog"},
      {catalog({long_description}), "Invalid AI Style catalog"},
      {catalog({long_url}), "Invalid AI Style catalog"},
      {catalog({style("sketch")}), "Invalid AI Style catalog"},
      {catalog({}, std::string(129, 'v')), "Invalid AI Style catalog"},
      {catalog({}, std::string(128, 'v')), "ok"},
      {catalog({style("pixar"), style("pixar")}), "Duplicate AI Style"},
      {catalog({style("pixar"), style("pixar"), style("big-head", "")}), "Invalid AI Style catalog"},
  };
  // Some rows hold strings of over two thousand characters, so a failure prints just the first 200
  // of the document.
  for (const auto& [value, want] : cases) EXPECT_EQ(parse_text(value), want) << value.dump().substr(0, 200);
  // Form errors carry the reader's text after the fixed prefix.
  for (const Json& bad : {Json{{"styles", Json::array()}}, Json{{"version", 3}, {"styles", Json::array()}},
                          Json{{"version", "v"}}, Json{{"version", "v"}, {"styles", {{{"id", "pixar"}}}}}, Json(5)}) {
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and leaves the rest of the text open.
    const std::string text = parse_text(bad);
    EXPECT_EQ(text.rfind("Invalid AI Style catalog: ", 0), 0u) << bad.dump() << " → " << text;
  }
  // Unknown keys are ignored.
  Json extra = catalog({with(style("pixar"), "tier", 2)});
  extra["generatedAt"] = "now";
  EXPECT_EQ(parse_text(extra), "ok");
}

TEST(StyleCatalogDocument, WrittenFormAndLimits) {
  test_support::TempDataDir data;
  const fs::path folder = ai::account_ai_folder("acct").value();
  // A document that was never written is a success holding no value, not an error, so callers must
  // tell the two apart.
  EXPECT_EQ(ai::load_style_catalog(folder).value(), std::nullopt);
  StyleCatalog c{"v2", {{"pixar", "Celestial", "Stars", "https://x/p.png"}}};
  ASSERT_TRUE(ai::save_style_catalog(c, folder));
  // The comparison is on exact text, so the key order and the lack of spaces belong to the stored
  // form.
  EXPECT_EQ(store::get_setting(ai::catalog_document_path(folder)).value(),
            "{\"version\":\"v2\",\"styles\":[{\"id\":\"pixar\",\"label\":\"Celestial\",\"description\":\"Stars\","
            "\"sampleUrl\":\"https://x/p.png\"}]}");
  EXPECT_EQ(ai::load_style_catalog(folder).value(), c);
  // Saving applies the catalog rules too: a second copy of the same entry is refused on the way
  // out, not just when read.
  c.styles.push_back(c.styles[0]);
  EXPECT_EQ(ai::save_style_catalog(c, folder).error().text, "Duplicate AI Style");
  // A stored document over the limit is refused before parsing; a broken one gives its reader's text.
  ASSERT_TRUE(
      store::put_setting(ai::catalog_document_path(folder), std::string(ai::kMaxCatalogDocumentBytes + 1, ' ')));
  EXPECT_EQ(ai::load_style_catalog(folder).error().text, "AI Style catalog too large");
  // This text repeats a key and also lacks the styles list. The check asks for a failure without
  // fixing its wording.
  ASSERT_TRUE(store::put_setting(ai::catalog_document_path(folder), "{\"version\":\"a\",\"version\":\"b\"}"));
  EXPECT_FALSE(ai::load_style_catalog(folder));
}

TEST(SelectionCache, KeysAndSizeLimits) {
  test_support::TempDataDir data;
  const fs::path folder = ai::selection_cache_folder().value();
  EXPECT_EQ(folder, data.data_dir() / "selection-cache");
  // The account becomes a folder and the identity a file name, so both are checked before they
  // form a path. The refused pairs below are an unknown identity, an account of 129 characters,
  // and one whose "../" would lead out of the cache folder.
  EXPECT_EQ(ai::cached_catalog_key(folder, "u1", "ai-styles").value(), folder / "u1" / "ai-styles.json");
  for (auto [account, identity] : {std::pair<std::string, std::string>{"u1", "ai-style"},
                                   {std::string(129, 'a'), "ai-styles"},
                                   {"../u1", "horoscope-backs"}})
    EXPECT_EQ(ai::cached_catalog_key(folder, account, identity).error().text, "Invalid catalog cache identity");
  EXPECT_TRUE(ai::cached_catalog_key(folder, std::string(128, 'a'), "horoscope-catalog"));

  // A JSON text of exactly the limit is written and read back; one byte more is refused both ways.
  const std::size_t limit = ai::kMaxCachedCatalogBytes;
  const Json at_limit = std::string(limit - 2, 'x');  // two quotes around it
  // The cached value here is a bare JSON string, which shows that the cache limits the size and
  // does not check that the content is a catalog.
  ASSERT_TRUE(ai::write_cached_catalog(folder, "u1", "face-swap-styles", at_limit));
  EXPECT_EQ(ai::read_cached_catalog(folder, "u1", "face-swap-styles").value(), at_limit);
  // With its two quotes this text is limit - 1 + 2, one byte over the limit.
  const Json over = std::string(limit - 1, 'x');
  EXPECT_EQ(ai::write_cached_catalog(folder, "u1", "ai-styles", over).error().text, "Catalog is too large to cache");
  // The refused write left nothing behind, and the entry stored for the other identity of the same
  // account does not show up here.
  EXPECT_EQ(ai::read_cached_catalog(folder, "u1", "ai-styles").value(), std::nullopt);
  // Writing through the store goes around the cache's own size check, which puts an oversized
  // document in place for the read to refuse.
  ASSERT_TRUE(store::put_setting(*ai::cached_catalog_key(folder, "u1", "ai-styles"), over.dump()));
  EXPECT_EQ(ai::read_cached_catalog(folder, "u1", "ai-styles").error().text, "Cached catalog is too large");
}

// The member order matters: the temporary data folder comes first so that the cache path falls
// inside it, and the back end precedes the styles and the client that are built on it. Destruction
// runs the other way, so the back end outlives both.
struct FetchFixture {
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeAiStyles styles{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "u1");
  fs::path cache = ai::selection_cache_folder().value();
};

TEST(StyleCatalogFetch, GoodReplyIsCachedAndTransientFailuresUseTheCopy) {
  FetchFixture f;
  Json reply = fakes::FakeAiStyles::catalog_of({"big-head", "comic-ink"}, "v7");
  // The catalog rules ignore this key, so finding it in the cache later proves that the reply was
  // stored as received and not rebuilt from the parsed catalog.
  reply["extra"] = "kept";
  f.styles.set_catalog(reply);
  auto first = ai::fetch_style_catalog(f.client, "u1");
  ASSERT_TRUE(first) << api::api_error_display(first.error());
  EXPECT_FALSE(first->from_cache);
  EXPECT_EQ(first->catalog.version, "v7");
  EXPECT_EQ(ai::read_cached_catalog(f.cache, "u1", "ai-styles").value(), reply);  // the whole reply

  // The copy stored by the first fetch answers each of these statuses, and the flag in the result
  // tells the caller that the data may be old.
  for (int status : {503, 408, 429, 500}) {
    f.backend.fault("GET", "/api/desktop/ai-styles", fakes::Fault::status(status, {{"error", "busy"}}));
    auto cached = ai::fetch_style_catalog(f.client, "u1");
    ASSERT_TRUE(cached) << status;
    EXPECT_TRUE(cached->from_cache);
    EXPECT_EQ(cached->catalog, first->catalog);
  }
  // 404 and 501 never read the cache.
  for (int status : {404, 501}) {
    // A good copy is still in the cache at this point, so the failure comes from the status itself
    // and not from a missing copy.
    f.backend.fault("GET", "/api/desktop/ai-styles", fakes::Fault::status(status, {{"error", "nope"}}));
    auto failed = ai::fetch_style_catalog(f.client, "u1");
    ASSERT_FALSE(failed);
    EXPECT_EQ(api::api_error_display(failed.error()), std::to_string(status) + ": nope");
  }
  // A broken cached copy is the refresh's error in place of the network's.
  ASSERT_TRUE(store::put_setting(*ai::cached_catalog_key(f.cache, "u1", "ai-styles"), "{\"version\":1}"));
  // The status alone would give "503: busy". The catalog error expected instead shows that a
  // cached copy is parsed under the same rules as a fresh reply.
  f.backend.fault("GET", "/api/desktop/ai-styles", fakes::Fault::status(503, {{"error", "busy"}}));
  auto broken = ai::fetch_style_catalog(f.client, "u1");
  ASSERT_FALSE(broken);
  EXPECT_EQ(api::api_error_display(broken.error()).rfind("Invalid AI Style catalog: ", 0), 0u);
}

TEST(StyleCatalogFetch, WithoutACopyAndWithBadReplies) {
  FetchFixture f;
  // With nothing cached to fall back on, the network's own error reaches the caller.
  f.backend.fault("GET", "/api/desktop/ai-styles", fakes::Fault::status(503, {{"error", "down"}}));
  auto none = ai::fetch_style_catalog(f.client, "u1");
  ASSERT_FALSE(none);
  EXPECT_EQ(api::api_error_display(none.error()), "503: down");
  // Invalid replies are never cached.
  f.styles.set_catalog(catalog({style("pixar"), style("pixar")}));
  EXPECT_EQ(api::api_error_display(ai::fetch_style_catalog(f.client, "u1").error()), "Duplicate AI Style");
  f.styles.set_raw_reply("{\"version\":");
  EXPECT_FALSE(ai::fetch_style_catalog(f.client, "u1"));
  // The cache itself would have accepted the duplicate list, so its absence shows that the fetch
  // validates a reply before storing it.
  EXPECT_EQ(ai::read_cached_catalog(f.cache, "u1", "ai-styles").value(), std::nullopt);
  // An empty list is a catalog: cached, and afterwards no style is usable.
  f.styles.set_catalog(catalog({}));
  auto empty = ai::fetch_style_catalog(f.client, "u1");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(ai::read_cached_catalog(f.cache, "u1", "ai-styles").value().has_value());
  // An empty catalog differs from having none: with no catalog the enabled styles are not filtered
  // by it, while an empty one removes them all.
  EXPECT_TRUE(ai_settings::usable_enabled_styles(ai_settings::default_ai_settings(), empty->catalog).empty());
  // The back end unreachable: a transport failure, answered from the cache.
  f.backend.fault("GET", "/api/desktop/ai-styles", fakes::Fault::dropped());
  auto dropped = ai::fetch_style_catalog(f.client, "u1");
  ASSERT_TRUE(dropped) << api::api_error_display(dropped.error());
  EXPECT_TRUE(dropped->from_cache);
}

TEST(UsableStyles, SettingsCatalogAndReferences) {
  using ai_settings::ReferencePhoto;
  auto s = ai_settings::default_ai_settings();
  const std::vector<std::string> all(s.enabled_styles.begin(), s.enabled_styles.end());
  // This relies on the first default style being the one that needs reference photos.
  const std::vector<std::string> no_realistic(all.begin() + 1, all.end());
  EXPECT_EQ(ai_settings::usable_enabled_styles(s, std::nullopt), no_realistic);  // six empty slots
  s.references[1] = ReferencePhoto{"a1", 2};
  s.references[4] = ReferencePhoto{"a2", std::nullopt};
  EXPECT_EQ(ai_settings::usable_enabled_styles(s, std::nullopt), no_realistic);  // one slot uncounted
  // Two filled slots are enough once both have a face count; the other four may stay empty.
  s.references[4]->face_count = 1;
  EXPECT_EQ(ai_settings::usable_enabled_styles(s, std::nullopt), all);
  StyleCatalog without_ink{"v", {}};
  for (const auto& id : all)
    if (id != "comic-ink") without_ink.styles.push_back({id, "L", "", ""});
  auto with_catalog = ai_settings::usable_enabled_styles(s, without_ink);
  EXPECT_EQ(std::count(with_catalog.begin(), with_catalog.end(), "comic-ink"), 0);
  // The eight default styles less the one missing from the catalog leave seven.
  EXPECT_EQ(with_catalog.size(), 7u);
  s.enabled_styles = {"pixar", "comic-ink", "pixar"};
  EXPECT_EQ(ai_settings::usable_enabled_styles(s, std::nullopt), s.enabled_styles);  // repeats stay
  EXPECT_EQ(ai_settings::usable_enabled_styles(s, without_ink), (std::vector<std::string>{"pixar", "pixar"}));
  // The main switch overrides the list, which still holds three entries here.
  s.enabled = false;
  EXPECT_TRUE(ai_settings::usable_enabled_styles(s, std::nullopt).empty());
}

}  // namespace
