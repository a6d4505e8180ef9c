// The account's Horoscope settings: the stored form, its size limit and strict reading, and the
// check against the catalog.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "horoscope/settings.h"
#include "store/store.h"
#include "test_support.h"

namespace {

using horoscope::HoroscopeSettings;

// Fills in the version and the decks by name and leaves the other catalog fields at their
// defaults.
horoscope::HoroscopeCatalog catalog_with(std::vector<horoscope::Deck> decks) {
  horoscope::HoroscopeCatalog c;
  c.version = "v1";
  c.decks = std::move(decks);
  return c;
}

TEST(HoroscopeSettings, StoredFormLimitsAndReading) {
  test_support::TempDataDir data;
  const auto dir = data.data_dir();
  // Nothing has been stored for the account yet, and that yields the defaults, not an error.
  EXPECT_EQ(horoscope::load_settings(dir, "acct").value(), horoscope::default_settings());
  EXPECT_EQ(horoscope::settings_text(horoscope::default_settings()),
            R"({"deckId":"fortune-12","birthDateEnabled":true,"readingLanguage":"th"})");

  const auto key = horoscope::settings_key(dir, "acct");
  EXPECT_EQ(key, dir / "acct" / "horoscope-settings.json");
  // Puts spaces before the closing brace, so the text stays valid JSON at exactly the size asked
  // for. The text has 67 bytes, so 4096 adds 4029 spaces. A size below 67 would wrap around in the
  // unsigned subtraction.
  auto padded = [](std::size_t size) {
    std::string text = R"({"deckId":"random","birthDateEnabled":false,"readingLanguage":"fr"})";
    text.insert(text.size() - 1, std::string(size - text.size(), ' '));
    return text;
  };
  // Exactly 4096 bytes still load, and one byte more is refused. "fr" comes back as stored:
  // loading checks the form, while the language is checked on saving.
  ASSERT_TRUE(store::put_setting(key, padded(4096)));
  EXPECT_EQ(horoscope::load_settings(dir, "acct").value(), (HoroscopeSettings{"random", false, "fr"}));
  ASSERT_TRUE(store::put_setting(key, padded(4097)));
  EXPECT_EQ(horoscope::load_settings(dir, "acct").error().text, "Horoscope settings too large");

  // Reading is strict about unknown, absent, repeated and wrongly typed fields. By default
  // nlohmann's parser silently keeps one of two equal keys, so a repeated field has to be caught
  // during parsing.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {R"({"deckId":"a","birthDateEnabled":true,"readingLanguage":"th","extra":1})", "unknown field `extra`"},
      {R"({"deckId":"a","readingLanguage":"th"})", "missing field `birthDateEnabled`"},
      {R"({"deckId":"a","deckId":"b","birthDateEnabled":true,"readingLanguage":"th"})", "duplicate field `deckId`"},
      {R"({"deckId":1,"birthDateEnabled":true,"readingLanguage":"th"})",
       "invalid type: expected a string for `deckId`"},
  };
  for (const auto& [text, want] : bad) {
    ASSERT_TRUE(store::put_setting(key, text));
    EXPECT_EQ(horoscope::load_settings(dir, "acct").error().text, want) << text;
  }
  ASSERT_TRUE(store::put_setting(key, R"({"deckId":"a","birthDateEnabled":true,"readingLanguage":"th"} x)"));
  EXPECT_FALSE(horoscope::load_settings(dir, "acct")) << "text after the object";
  EXPECT_EQ(horoscope::load_settings(dir, std::string(65, 'a')).error().text, "Invalid account ID");
}

TEST(HoroscopeSettings, CheckAgainstTheCatalog) {
  test_support::TempDataDir data;
  const auto cat =
      catalog_with({{"on", "On", true, {{"c", "C", "male"}}}, {"off", "Off", false, {{"c", "C", "male"}}}});
  struct Case {
    HoroscopeSettings settings;
    horoscope::HoroscopeCatalog catalog;
    std::string want;
  };
  // "random" is accepted even with an empty catalog, since it names no deck. Languages must match
  // exactly, in case and without a region. The last row has a wrong deck and a wrong language: the
  // deck error shows that the deck is checked first.
  const std::vector<Case> cases = {
      {{"random", true, "th"}, catalog_with({}), "ok"},
      {{"on", true, "ko"}, cat, "ok"},
      {{"off", true, "th"}, cat, "Horoscope deck unavailable"},
      {{"on", true, "TH"}, cat, "Invalid Horoscope reading language"},
      {{"on", true, "th-TH"}, cat, "Invalid Horoscope reading language"},
      {{"gone", true, "xx"}, cat, "Horoscope deck unavailable"},
  };
  // All rows save to the same account, so their order matters. The second row is the last one
  // accepted, and its values must still be there after the four refusals that follow.
  for (const auto& c : cases) {
    auto saved = horoscope::save_settings(c.settings, data.data_dir(), "acct", c.catalog);
    EXPECT_EQ(saved ? "ok" : saved.error().text, c.want) << c.settings.deckId << "/" << c.settings.readingLanguage;
  }
  // A refused save left the last good document.
  EXPECT_EQ(horoscope::load_settings(data.data_dir(), "acct").value(), (HoroscopeSettings{"on", true, "ko"}));
}

}  // namespace
