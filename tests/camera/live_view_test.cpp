// Live-view settings: reading, bounds, the stored form and the crowding rules.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "camera/live_view.h"
#include "store/store.h"
#include "test_support.h"

using live_view::LiveViewSettings;

// Follows the settings from JSON text to struct, through the store and back, and then through the
// two functions that keep the live view and the photo previews from crowding each other. Parsing
// and the crowding rules are tables of cases, while the stored form is checked in a temporary data
// folder. The preferred fields hold the wanted sizes, from which the fit functions work out the
// ones in use.
TEST(LiveViewSettings, ReadingMissingKeysDefaultsAndBadValuesFail) {
  struct Case {
    std::string json;
    bool ok;
    std::string error;  // a part of the error text
  } cases[] = {
      {"{}", true, ""},
      {"{\"fullScreen\":true}", true, ""},
      {"{\"unknownKey\":5,\"heightPercent\":90}", true, ""},
      {"{\"heightPercent\":49}", false, "Invalid Live View settings"},
      {"{\"photoPreviewsOpacity\":19}", false, "Invalid Live View settings"},
      {"{\"fullScreenTakePhotoButtonSize\":141}", false, "Invalid Live View settings"},
      {"{\"fullScreenTakePhotoButtonPosition\":\"bottom\"}", false, "Invalid Live View settings"},
      {"{\"liveViewOrientation\":\"Horizontal\"}", false, "Invalid Live View settings"},
      {"{\"fullScreenTakePhotoButtonColor\":\"#abc\"}", false, "Invalid Live View settings"},
      {"{\"heightPercent\":80.0}", false, "heightPercent"},
      {"{\"heightPercent\":-1}", false, "heightPercent"},
      {"{\"heightPercent\":4294967296}", false, "heightPercent"},
      {"{\"fullScreen\":1}", false, "fullScreen"},
      {"{\"heightPercent\":80,\"heightPercent\":81}", false, "heightPercent"},
      {"[]", false, ""},
      {"{", false, ""},
  };
  for (const auto& c : cases) {
    // Two kinds of failure are told apart by their text. A whole number out of bounds, such as 49,
    // gets the common message, while a value of the wrong type or one that does not fit 32
    // unsigned bits (80.0, -1, 4294967296) gets a text that names its key. A key given twice is
    // refused as well, rather than settled by its first or last value.
    auto s = live_view::parse_live_view_settings(c.json);
    EXPECT_EQ(s.has_value(), c.ok) << c.json;
    if (!c.ok && s.has_value() == false) {
      EXPECT_NE(s.error().text.find(c.error), std::string::npos) << c.json << ": " << s.error().text;
    }
  }
  EXPECT_EQ(live_view::parse_live_view_settings("{}").value(), live_view::default_live_view_settings());
  auto full = live_view::parse_live_view_settings("{\"fullScreen\":true}").value();
  EXPECT_TRUE(full.fullScreen);
  // With the one given key put back, the struct must equal the defaults, which proves that the
  // other fields were filled in.
  full.fullScreen = false;
  EXPECT_EQ(full, LiveViewSettings{});
}

TEST(LiveViewSettings, ColoursAndLabelLength) {
  struct Case {
    const char* text;
    bool ok;
  } colours[] = {{"#7c3aed", true},    {"#7C3AED", true},  {"#abc", false}, {"7c3aed0", false},
                 {"#7c3aedff", false}, {"#7c3aeg", false}, {"", false}};
  // Length alone is not enough: 7c3aed0 has seven characters but no #, and #7c3aeg has the right
  // shape but g is no hex digit.
  for (const auto& c : colours) EXPECT_EQ(live_view::is_hex_color(c.text), c.ok) << c.text;

  LiveViewSettings s;
  std::string thai;
  for (int i = 0; i < 100; ++i) thai += "\u0e01";  // three bytes each
  s.fullScreenTakePhotoButtonText = thai;
  // 100 of these letters take 300 bytes and pass, while 101 fail, so the limit counts characters
  // and not bytes.
  EXPECT_TRUE(live_view::validate_live_view_settings(s).has_value());
  s.fullScreenTakePhotoButtonText = thai + "\u0e01";
  EXPECT_EQ(live_view::validate_live_view_settings(s).error().text, "Invalid Live View settings");
  s.fullScreenTakePhotoButtonText = "";
  EXPECT_TRUE(live_view::validate_live_view_settings(s).has_value());
}

TEST(LiveViewSettings, StoredFormRoundTripsAndDropsUnknownKeys) {
  // Must come before the path is asked for, as that path is expected inside this folder.
  test_support::TempDataDir data;
  auto key = live_view::live_view_settings_path().value();
  EXPECT_EQ(key, data.data_dir() / "live-view.json");
  // Nothing is stored yet; that loads as the defaults and is no error.
  EXPECT_EQ(live_view::load_live_view_settings(key).value(), LiveViewSettings{});
  // Goes straight to the store to plant an unknown key, which saving from the struct would not
  // write.
  ASSERT_TRUE(store::put_setting(key, "{\"extra\":true,\"heightPercent\":70}").has_value());
  auto loaded = live_view::load_live_view_settings(key).value();
  EXPECT_EQ(loaded.heightPercent, 70u);
  loaded.fullScreenTakePhotoButtonColor = "#A1B2C3";
  ASSERT_TRUE(live_view::save_live_view_settings(loaded, key).has_value());
  auto text = store::get_setting(key).value();
  EXPECT_EQ(text.find("extra"), std::string::npos);
  // rfind from position 0 can match only at the very start, so this pins the first two keys, their
  // order and the two-space indent.
  EXPECT_EQ(text.rfind("{\n  \"liveViewOrientation\": \"horizontal\",\n  \"aspectOrientation\"", 0), 0u);
  // heightPercent was loaded as 70, yet the preferred height keeps 80: reading one does not change
  // the other.
  EXPECT_NE(text.find("\"preferredHeightPercent\": 80\n}"), std::string::npos);
  EXPECT_EQ(live_view::load_live_view_settings(key).value(), loaded);

  LiveViewSettings bad;
  bad.heightPercent = 101;
  EXPECT_EQ(live_view::save_live_view_settings(bad, key).error().text, "Invalid Live View settings");
  EXPECT_EQ(live_view::load_live_view_settings(key).value(), loaded);  // nothing written
}

TEST(LiveViewSettings, CrowdingRules) {
  struct Case {
    bool inside, full_screen;
    std::uint32_t preferred_height, preview_size;  // fit_height_to_preview_size
    std::uint32_t height_after;
  } height_cases[] = {
      {false, false, 100, 150, 80}, {false, false, 100, 50, 100},
      {false, false, 60, 150, 60},  {true, false, 100, 150, 80},  // unchanged: inside
      {false, true, 100, 150, 80},                                // unchanged: full screen
  };
  for (const auto& c : height_cases) {
    LiveViewSettings s;
    s.photoPreviewsPlacement = c.inside ? "inside" : "outside";
    s.fullScreen = c.full_screen;
    s.preferredHeightPercent = c.preferred_height;
    s.photoPreviewsSize = s.preferredPhotoPreviewsSize = c.preview_size;
    live_view::fit_height_to_preview_size(s);
    // The 80 arises in two ways. In the first row a preferred 100 is lowered to 80 to make room
    // for previews of size 150; in the inside and full-screen rows it is the default height, left
    // alone. A preferred 60 is already low enough and is taken as it is.
    EXPECT_EQ(s.heightPercent, c.height_after) << c.preferred_height << "/" << c.preview_size;
    // Fitting the height must leave the preview size alone.
    EXPECT_EQ(s.photoPreviewsSize, c.preview_size);
  }
  struct SizeCase {
    std::uint32_t preferred_size, height, size_after;
  } size_cases[] = {{200, 90, 100}, {200, 50, 200}, {150, 80, 150}, {200, 100, 50}};
  for (const auto& c : size_cases) {
    LiveViewSettings s;
    s.preferredPhotoPreviewsSize = c.preferred_size;
    s.heightPercent = s.preferredHeightPercent = c.height;
    live_view::fit_preview_size_to_height(s);
    // The taller the view, the smaller the largest preview: a wanted 200 becomes 100 at height 90
    // and 50 at height 100, but stays 200 at height 50.
    EXPECT_EQ(s.photoPreviewsSize, c.size_after) << c.preferred_size << "/" << c.height;
  }
  LiveViewSettings hidden;
  hidden.showPhotoPreviews = false;
  hidden.preferredPhotoPreviewsSize = 200;
  hidden.heightPercent = 90;
  live_view::fit_preview_size_to_height(hidden);
  // Shown previews would shrink to 100 at this height. Hidden ones are skipped, so the size keeps
  // its default 150 and does not take the preferred 200 either.
  EXPECT_EQ(hidden.photoPreviewsSize, 150u);
}
