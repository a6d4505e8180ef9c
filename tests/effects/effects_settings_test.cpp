/*
 * Checks how an account's effects settings, meaning filters and stickers, are defaulted,
 * validated, written as JSON, stored, and joined with sticker pictures on disk. Tests of the
 * record alone start from the default settings and change only what they examine. The EffectsStore
 * tests share a temporary data directory and one account's folder, from which both the settings
 * key and the sticker files derive. There, import takes a picture from a separate directory,
 * copies it into the folder and saves the changed record, and loading reads it back. Refusals are
 * compared by their exact error text, so a reworded message fails here.
 */
#include "effects/effects_settings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "image/codec.h"
#include "store/store.h"
#include "templates/template_media.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using live_view::CustomFilter;
using live_view::EffectsSettings;
using live_view::Sticker;

// The id is two code points, the heart and the variation selector U+FE0F. Strings are compared
// byte by byte, so a heart without the selector would be another id and match nothing here.
const std::string kHeart = "\u2764\uFE0F";
const std::string kSparkles = "\u2728";

// The url must repeat the id, since validation refuses a sticker whose url names another one.
// Deriving it here keeps every sticker built this way consistent.
Sticker custom_sticker(const std::string& id, const std::string& name = "Logo") {
  return {id, name, "native-sticker:" + id};
}
// The numbers are brightness, contrast, saturation, warmth and fade, in that order. They are
// mid-range values that pass validation, so a case can spoil one field and know that it alone
// caused the error.
CustomFilter custom_filter(const std::string& id) { return {id, "Mine", 100, 100, 100, 0, 0}; }

// Parent folders are made first because an ofstream does not create them. The stream is a
// temporary, closed at the end of its statement, so the file is complete when the next call reads
// it. An empty view still creates an empty file.
void write_bytes(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}
// The import test compares stored bytes with a second call of this function, so equal sizes must
// encode to equal bytes.
std::string png_bytes(std::uint32_t w, std::uint32_t h) {
  auto png = image::encode_png(image::RgbaImage(w, h, 10, 20, 30, 255)).value();
  return {png.begin(), png.end()};
}
std::string jpeg_bytes(std::uint32_t w, std::uint32_t h) {
  auto jpg = image::encode_jpeg(image::RgbaImage(w, h, 10, 20, 30, 255)).value();
  return {jpg.begin(), jpg.end()};
}

TEST(EffectsSettings, DefaultHoldsEveryPresetAndTheStandardList) {
  EffectsSettings s = live_view::default_effects_settings();
  EXPECT_EQ(s.enabledFilters,
            (std::vector<std::string>{"none", "vivid", "warm", "cool", "mono", "vintage", "cinematic", "soft"}));
  // Seven entries include the empty one at the front, which has no picture and is therefore
  // skipped in the loop below.
  ASSERT_EQ(s.enabledStickers.size(), 7u);
  EXPECT_EQ(s.enabledStickers[0], "");
  EXPECT_EQ(s.enabledStickers[1], kHeart);
  EXPECT_EQ(s.stickerSource, "standard");
  EXPECT_TRUE(live_view::validate_effects_settings(s));
  // Every built-in id has its embedded picture and name.
  for (auto id : live_view::standard_sticker_list())
    if (!id.empty()) {
      EXPECT_TRUE(template_media::builtin_sticker(id)) << id;
    }
}

TEST(EffectsSettings, ValidationRulesInOrder) {
  struct Case {
    const char* what;
    void (*change)(EffectsSettings&);
    const char* error;  // nullptr: valid
  };
  // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  // Anything a case needs must be built inside its own lambda.
  const Case cases[] = {
      {"no none", [](EffectsSettings& s) { s.enabledFilters = {"vivid"}; }, "Invalid effects settings"},
      {"empty filters", [](EffectsSettings& s) { s.enabledFilters.clear(); }, "Invalid effects settings"},
      {"bad source", [](EffectsSettings& s) { s.stickerSource = "Custom"; }, "Invalid effects settings"},
      {"31 filters",
       [](EffectsSettings& s) {
         // The ids f0 to f30 are distinct and each filter is valid by itself, so the count of 31
         // is the only thing wrong.
         for (int i = 0; i < 31; ++i) s.customFilters.push_back(custom_filter("f" + std::to_string(i)));
       },
       "Invalid effects settings"},
      {"51 stickers",
       [](EffectsSettings& s) {
         for (int i = 0; i < 51; ++i) s.customStickers.push_back(custom_sticker("s" + std::to_string(i)));
       },
       "Invalid effects settings"},
      {"extreme but valid filter",
       [](EffectsSettings& s) {
         auto f = custom_filter("x");
         // These extremes are accepted. The filter is not added to enabledFilters, so the case
         // also shows that a custom filter may exist without being enabled.
         f.warmth = -100, f.fade = 100, f.saturation = 0;
         s.customFilters.push_back(f);
       },
       nullptr},
      {"brightness 49",
       [](EffectsSettings& s) {
         auto f = custom_filter("x");
         f.brightness = 49;
         s.customFilters.push_back(f);
       },
       "Invalid custom filter"},
      {"brightness 151",
       [](EffectsSettings& s) {
         auto f = custom_filter("x");
         f.brightness = 151;
         s.customFilters.push_back(f);
       },
       "Invalid custom filter"},
      {"empty filter name",
       [](EffectsSettings& s) {
         auto f = custom_filter("x");
         f.name = "";
         s.customFilters.push_back(f);
       },
       "Invalid custom filter"},
      {"61-character filter name",
       [](EffectsSettings& s) {
         auto f = custom_filter("x");
         f.name = std::string(61, 'n');
         s.customFilters.push_back(f);
       },
       "Invalid custom filter"},
      {"filter id with a dot", [](EffectsSettings& s) { s.customFilters.push_back(custom_filter("a.b")); },
       "Invalid custom filter"},
      {"empty sticker name", [](EffectsSettings& s) { s.customStickers.push_back(custom_sticker("a", "")); }, nullptr},
      {"sticker url of another id",
       [](EffectsSettings& s) {
         // Written out in full because custom_sticker() cannot produce a url that disagrees with
         // its id.
         s.customStickers.push_back({"a", "A", "native-sticker:b"});
       },
       "Invalid custom sticker"},
      {"unknown filter id", [](EffectsSettings& s) { s.enabledFilters.push_back("sepia"); }, "Unknown effect"},
      {"custom filter id enabled",
       [](EffectsSettings& s) {
         s.customFilters.push_back(custom_filter("mine"));
         // A custom filter is enabled by its bare id, whereas a custom sticker is enabled by its
         // url with the "native-sticker:" prefix.
         s.enabledFilters.push_back("mine");
       },
       nullptr},
      {"empty and Sparkles",
       [](EffectsSettings& s) {
         s.enabledStickers = {"", kSparkles};
       },
       nullptr},
      {"url without its sticker",
       [](EffectsSettings& s) {
         // The url is well formed, but customStickers is empty, so nothing in the record stands
         // behind it.
         s.enabledStickers = {"", "native-sticker:a"};
       },
       "Unknown effect"},
      {"url with its sticker",
       [](EffectsSettings& s) {
         s.customStickers.push_back(custom_sticker("a"));
         s.enabledStickers = {"", "native-sticker:a"};
       },
       nullptr},
      {"preset id as custom filter id", [](EffectsSettings& s) { s.customFilters.push_back(custom_filter("warm")); },
       nullptr},
  };
  for (const auto& c : cases) {
    // A fresh default for each case keeps one change from leaking into the next.
    EffectsSettings s = live_view::default_effects_settings();
    c.change(s);
    auto v = live_view::validate_effects_settings(s);
    if (c.error) {
      // A case that is wrongly accepted compares as "ok", so the error is never read from a
      // successful result.
      EXPECT_EQ(v ? std::string("ok") : v.error().text, c.error) << c.what;
    } else {
      // The streamed text is evaluated only when the expectation fails, which is exactly when an
      // error exists to read.
      EXPECT_TRUE(v) << c.what << ": " << v.error().text;
    }
  }
}

TEST(EffectsSettings, DocumentRoundTripsInStoredOrder) {
  EffectsSettings s = live_view::default_effects_settings();
  s.customStickers.push_back(custom_sticker("abc", "Ünïcode"));
  s.customFilters.push_back({"f1", "Warmish", 110, 90, 120, -30, 5});
  const std::string json = live_view::effects_settings_json(s);
  // Position 2 follows the opening brace and quote, so enabledFilters is the first key and no
  // white space precedes it.
  EXPECT_EQ(json.find("enabledFilters"), 2u);
  EXPECT_LT(json.find("enabledStickers"), json.find("stickerSource"));
  EXPECT_LT(json.find("stickerSource"), json.find("customStickers"));
  EXPECT_LT(json.find("customStickers"), json.find("customFilters"));
  EXPECT_NE(json.find(R"({"id":"abc","name":"Ünïcode","url":"native-sticker:abc"})"), std::string::npos);
  EXPECT_NE(
      json.find(
          R"({"id":"f1","name":"Warmish","brightness":110,"contrast":90,"saturation":120,"warmth":-30,"fade":5})"),
      std::string::npos);
  EXPECT_EQ(live_view::parse_effects_settings(json).value(), s);
}

TEST(EffectsSettings, LenientAndStrictReading) {
  // A missing top-level key keeps its default, so an empty object reads as the complete default
  // record.
  EXPECT_EQ(live_view::parse_effects_settings("{}").value(), live_view::default_effects_settings());
  // Unknown keys such as "extra" are ignored, and the filters not mentioned keep their eight
  // defaults.
  auto partial = live_view::parse_effects_settings(R"({"stickerSource":"custom","extra":[1,2]})").value();
  EXPECT_EQ(partial.stickerSource, "custom");
  EXPECT_EQ(partial.enabledFilters.size(), 8u);
  // Strictness begins where something is present but wrong: a repeated key, a string in place of a
  // list, a filter without fade, 100.0 where an integer is needed, 2147483648 which is one above
  // the largest 32-bit int, a sticker without url, and text that is not JSON. Entries inside a
  // list get no defaults for missing fields.
  const char* bad[] = {
      R"({"stickerSource":"standard","stickerSource":"custom"})",
      R"({"enabledFilters":"none"})",
      R"({"customFilters":[{"id":"a","name":"A","brightness":100,"contrast":100,"saturation":100,"warmth":0}]})",
      R"({"customFilters":[{"id":"a","name":"A","brightness":100.0,"contrast":100,"saturation":100,"warmth":0,"fade":0}]})",
      R"({"customFilters":[{"id":"a","name":"A","brightness":2147483648,"contrast":100,"saturation":100,"warmth":0,"fade":0}]})",
      R"({"customStickers":[{"id":"a","name":"A"}]})",
      "not json",
  };
  for (const char* text : bad) EXPECT_FALSE(live_view::parse_effects_settings(text)) << text;
}

class EffectsStore : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in the order of declaration, and
  // source_dir reads data.root(). Google Test builds a new fixture for each test, so these members
  // are never shared between tests.
  test_support::TempDataDir data;
  fs::path folder = template_media::effects_folder("acct-1").value();
  fs::path source_dir = data.root() / "import";
};

TEST_F(EffectsStore, LoadSaveAndRefusals) {
  // Nothing has been stored yet, and that counts as the defaults, not as an error.
  EXPECT_EQ(live_view::load_effects_settings(folder).value(), live_view::default_effects_settings());
  EffectsSettings s = live_view::default_effects_settings();
  s.enabledFilters = {"none", "mono"};
  ASSERT_TRUE(live_view::save_effects_settings(s, folder));
  EXPECT_EQ(live_view::load_effects_settings(folder).value(), s);
  // An invalid record is not written.
  EffectsSettings bad = s;
  // Dropping "none" is enough to make the record invalid. The load after the refused save shows
  // that the earlier document is still in place.
  bad.enabledFilters = {"mono"};
  EXPECT_EQ(live_view::save_effects_settings(bad, folder).error().text, "Invalid effects settings");
  EXPECT_EQ(live_view::load_effects_settings(folder).value(), s);
  // A stored document that fails validation fails every load.
  ASSERT_TRUE(store::put_setting(live_view::effects_settings_key(folder), R"({"enabledFilters":[]})"));
  EXPECT_EQ(live_view::load_effects_settings(folder).error().text, "Invalid effects settings");
  // An oversized document is refused before it is parsed.
  std::string huge =
      R"({"enabledFilters":["none"],"x":")" + std::string(live_view::kMaxEffectsDocumentBytes, 'a') + "\"}";
  // Apart from its length this document would be acceptable, as "none" is enabled and the key "x"
  // is ignored. put_setting is used because it bypasses the checks of save_effects_settings.
  ASSERT_TRUE(store::put_setting(live_view::effects_settings_key(folder), huge));
  EXPECT_EQ(live_view::load_effects_settings(folder).error().text, "Effects settings too large");
}

// The account's settings come from its own folder: defaults until something is saved there, never
// another account's document, and a bad id is refused before any document is read.
TEST_F(EffectsStore, AccountEffectsComeFromTheAccountsFolder) {
  EXPECT_EQ(template_media::load_account_effects("acct-1").value(), live_view::default_effects_settings());
  EffectsSettings s = live_view::default_effects_settings();
  s.enabledFilters = {"none", "vintage"};
  ASSERT_TRUE(live_view::save_effects_settings(s, folder));
  EXPECT_EQ(template_media::load_account_effects("acct-1").value(), s);
  // Saving for acct-1 has left acct-2 at its defaults.
  EXPECT_EQ(template_media::load_account_effects("acct-2").value(), live_view::default_effects_settings());
  EXPECT_EQ(template_media::load_account_effects("../acct-1").error().text, "Invalid account ID");
  ASSERT_TRUE(store::put_setting(live_view::effects_settings_key(folder), "not json"));
  EXPECT_FALSE(template_media::load_account_effects("acct-1"));
}

TEST_F(EffectsStore, LargestWritableDocumentStaysUnderTheBound) {
  EffectsSettings s = live_view::default_effects_settings();
  const std::string long_name(100, '\x01');  // control characters are written escaped, six bytes each
  for (int i = 0; i < 50; ++i) {
    // 97 letters and a three-digit number, such as 007, give distinct ids of 100 characters.
    std::string id = std::string(97, 'i') + fmt::format("{:03}", i);
    s.customStickers.push_back({id, long_name, "native-sticker:" + id});
    s.enabledStickers.push_back("native-sticker:" + id);
  }
  for (int i = 0; i < 30; ++i) {
    std::string id = std::string(97, 'f') + fmt::format("{:03}", i);
    // The brightness lies far outside the valid range and is chosen for its 11 characters. That is
    // possible because the record is only turned into text here, never validated or saved.
    s.customFilters.push_back({id, std::string(60, '\x02'), -2147483647, 150, 200, -100, 100});
    s.enabledFilters.push_back(id);
  }
  // Each sticker brings about 930 bytes: its id of 100, an escaped name of 600, and a url of 115
  // written twice. Each filter brings about 560. Together that is some 63,300 bytes before keys,
  // numbers and punctuation, and it must fit in a quarter of the bound.
  EXPECT_LT(live_view::effects_settings_json(s).size(), live_view::kMaxEffectsDocumentBytes / 4);
}

TEST_F(EffectsStore, ImportChecksAndStoresTheSticker) {
  EffectsSettings s = live_view::default_effects_settings();
  // The upper-case extension is accepted, and the stored file below ends in lower-case ".png".
  write_bytes(source_dir / "Logo.PNG", png_bytes(8, 4));
  ASSERT_TRUE(live_view::add_custom_sticker(s, folder, source_dir / "Logo.PNG"));
  ASSERT_EQ(s.customStickers.size(), 1u);
  // This reference points into the vector, and the second import further down may reallocate it.
  // That is why the later check uses customStickers[1] and no longer touches st.
  const Sticker& st = s.customStickers[0];
  EXPECT_EQ(st.name, "Logo");
  EXPECT_EQ(st.id.size(), 36u);
  EXPECT_EQ(st.url, "native-sticker:" + st.id);
  EXPECT_TRUE(fs::is_regular_file(folder / "stickers" / (st.id + ".png")));
  EXPECT_EQ(s.stickerSource, "custom");
  // The first import into standard settings switches the source to custom and replaces the enabled
  // list, so the standard stickers are gone from it and the heart is reported as not enabled
  // below.
  EXPECT_EQ(s.enabledStickers, (std::vector<std::string>{"", st.url}));
  // The test never saves the record itself, so this equality shows that the import did.
  EXPECT_EQ(live_view::load_effects_settings(folder).value(), s);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "stickers"), fs::directory_iterator()), 1);
  EXPECT_EQ(live_view::load_custom_sticker_image(s, folder, st.id).value(), png_bytes(8, 4));
  EXPECT_EQ(live_view::sticker_image(s, folder, st.id).value(), png_bytes(8, 4));
  EXPECT_EQ(live_view::available_stickers(s), (std::vector<std::pair<std::string, std::string>>{{st.id, "Logo"}}));
  // The question is asked with the bare id although the enabled list holds the url.
  EXPECT_TRUE(live_view::is_sticker_enabled(s, st.id));
  EXPECT_FALSE(live_view::is_sticker_enabled(s, kHeart));

  write_bytes(source_dir / "photo.jpeg", jpeg_bytes(16, 16));
  EXPECT_TRUE(live_view::add_custom_sticker(s, folder, source_dir / "photo.jpeg"));
  // The extension ".jpeg" is kept as it was, not shortened to ".jpg".
  EXPECT_TRUE(fs::is_regular_file(folder / "stickers" / (s.customStickers[1].id + ".jpeg")));
}

TEST_F(EffectsStore, ImportRefusals) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // One byte over the limit. The content is no picture either, yet the size message is expected,
  // so the size has to be judged first.
  const std::string big(live_view::kMaxStickerFileBytes + 1, 'x');
  std::string over_side = png_bytes(4097, 1);
  // Extension and content must both fit: PNG bytes named .jpg are refused, and so are real JPEG
  // bytes named .jpe. The broken file keeps 40 bytes, more than the 33 of a PNG's signature and
  // header chunk, so its dimensions are still there but its pixels are not. An empty file shares
  // the message of an oversized one.
  const Case cases[] = {
      {"a.jpg", png_bytes(4, 4), "Choose a valid PNG or JPG Sticker"},
      {"a.jpe", jpeg_bytes(4, 4), "Choose a valid PNG or JPG Sticker"},
      {"noext", png_bytes(4, 4), "Choose a valid PNG or JPG Sticker"},
      {"broken.png", png_bytes(4, 4).substr(0, 40), "Choose a valid PNG or JPG Sticker"},
      {"empty.png", "", "Sticker must be 10 MB or smaller"},
      {"big.png", big, "Sticker must be 10 MB or smaller"},
      {"wide.png", over_side, "Sticker dimensions exceed editor limit"},
  };
  for (const auto& c : cases) {
    EffectsSettings s = live_view::default_effects_settings();
    write_bytes(source_dir / c.name, c.bytes);
    auto r = live_view::add_custom_sticker(s, folder, source_dir / c.name);
    EXPECT_EQ(r ? std::string("ok") : r.error().text, c.error) << c.name;
    EXPECT_TRUE(s.customStickers.empty());
  }
  // Not even the folder exists, so every refusal above came before anything was created on disk.
  EXPECT_FALSE(fs::exists(folder / "stickers"));

  // The 51st import is refused after the file was found valid; nothing is written.
  EffectsSettings full = live_view::default_effects_settings();
  for (int i = 0; i < 50; ++i) full.customStickers.push_back(custom_sticker("s" + std::to_string(i)));
  write_bytes(source_dir / "ok.png", png_bytes(4, 4));
  EXPECT_EQ(live_view::add_custom_sticker(full, folder, source_dir / "ok.png").error().text,
            "Maximum 50 custom Stickers");
  EXPECT_FALSE(fs::exists(folder / "stickers"));
}

TEST_F(EffectsStore, ReadingStoredStickers) {
  EffectsSettings s = live_view::default_effects_settings();
  // The enabled list and the source stay at their standard values, since reading a picture needs
  // only the sticker's entry in customStickers.
  s.customStickers = {custom_sticker("a"), custom_sticker("b"), custom_sticker("c")};
  write_bytes(folder / "stickers" / "a.jpg", "jpg-bytes");
  write_bytes(folder / "stickers" / "a.png", "png-bytes");  // png is probed first
  write_bytes(folder / "stickers" / "c.png", "");
  EXPECT_EQ(live_view::load_custom_sticker_image(s, folder, "a").value(), "png-bytes");
  auto missing = live_view::load_custom_sticker_image(s, folder, "b");
  EXPECT_EQ(missing.error().text, "Sticker image missing");
  // Callers can tell a missing file from other failures by this flag instead of by the text.
  EXPECT_TRUE(missing.error().is_not_found());
  // An empty stored file is reported with the same text as one over the limit.
  EXPECT_EQ(live_view::load_custom_sticker_image(s, folder, "c").error().text, "Sticker image too large");
  EXPECT_EQ(live_view::load_custom_sticker_image(s, folder, "zz").error().text, "Unknown Sticker");
  // An id that is not in the record gets the same answer whether it is a plain word or a relative
  // path.
  EXPECT_EQ(live_view::load_custom_sticker_image(s, folder, "../a").error().text, "Unknown Sticker");
  // The size is checked before the file is read.
  write_bytes(folder / "stickers" / "b.jpeg", std::string(live_view::kMaxStickerFileBytes + 1, 'x'));
  // Sticker b was missing a moment ago. It is now found through its .jpeg extension, one byte over
  // the limit.
  EXPECT_EQ(live_view::load_custom_sticker_image(s, folder, "b").error().text, "Sticker image too large");
  // Built-in Stickers come from the program itself.
  auto heart = live_view::sticker_image(s, folder, kHeart).value();
  // The picture arrives as a string of char, while the probe takes unsigned bytes, hence the cast.
  EXPECT_EQ(image::probe(std::span(reinterpret_cast<const std::uint8_t*>(heart.data()), heart.size()))->width, 256u);
}

TEST(EffectsSettings, StickerSourceAndListing) {
  EffectsSettings s = live_view::default_effects_settings();
  // The order is reversed on purpose to tell the two orders apart, and the empty entry does not
  // count among the two listed.
  s.enabledStickers = {"", kSparkles, kHeart};
  auto listed = live_view::available_stickers(s);
  ASSERT_EQ(listed.size(), 2u);  // standard order, not the enabled list's
  EXPECT_EQ(listed[0].first, kHeart);
  EXPECT_EQ(listed[0].second, "Heart");
  EXPECT_EQ(listed[1].second, "Sparkles");

  // The match is case-sensitive. "Custom" ends up as the standard source, and the enabled list
  // returns to its seven default entries.
  live_view::set_sticker_source(s, "Custom");
  EXPECT_EQ(s.stickerSource, "standard");
  EXPECT_EQ(s.enabledStickers.size(), 7u);

  live_view::set_sticker_source(s, "custom");
  // With no custom stickers in the record, only the empty entry remains enabled.
  EXPECT_EQ(s.enabledStickers, std::vector<std::string>{""});
  EXPECT_TRUE(live_view::available_stickers(s).empty());
  // The source plays no part in is_sticker_enabled.
  s.customStickers = {custom_sticker("a")};
  s.enabledStickers = {"", kHeart, "native-sticker:a"};
  EXPECT_TRUE(live_view::is_sticker_enabled(s, kHeart));
  EXPECT_TRUE(live_view::is_sticker_enabled(s, "a"));
  EXPECT_FALSE(live_view::is_sticker_enabled(s, kSparkles));
  // The list does hold an empty entry, yet an empty id is never reported as an enabled sticker.
  EXPECT_FALSE(live_view::is_sticker_enabled(s, ""));
}

}  // namespace
