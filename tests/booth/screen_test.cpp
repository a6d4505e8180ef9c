/*
 * Checks the screen settings document from text to store and back, and the import of a background
 * picture. Decoding settles only the JSON form and the member types, while the allowed ranges
 * belong to a separate validation step, so a value can decode and still be refused. Saving and
 * loading both go through that validation. The picture import yields a data URL, which has to pass
 * the same validation once it is placed in the settings.
 */
#include "booth/screen.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/jsonutil.h"
#include "store/store.h"
#include "test_support.h"

namespace {

using screen::ScreenSettings;

TEST(ScreenSettingsDoc, LenientReadStrictTypes) {
  // Members left out of the document take their defaults, so an empty object is a complete
  // document.
  EXPECT_EQ(screen::decode("{}").value(), screen::default_screen_settings());
  auto only = screen::decode(R"({"showTitle":false,"unknown":1})").value();
  ScreenSettings expected;
  expected.showTitle = false;
  EXPECT_EQ(only, expected);
  // Types are strict where unknown names are not: 100.0 is refused although it is a whole value,
  // and 4294967296 is one more than an unsigned 32-bit member can hold.
  for (const char* bad :
       {R"({"showTitle":false,"showTitle":true})", R"({"startButtonSize":100.0})", R"({"startButtonSize":-1})",
        R"({"startButtonSize":4294967296})", R"({"showTitle":"no"})", "[]", "{"}) {
    EXPECT_FALSE(screen::decode(bad)) << bad;
  }
  // A repeated name is an error even when the name is unknown, so skipping unknown members must
  // not skip the duplicate check.
  EXPECT_EQ(screen::decode(R"({"a":1,"a":2})").error().text, "duplicate field `a`");
  // JSON numbers only: no leading "+" or zeros; CR LF between members is plain white space; the
  // largest unsigned 32-bit number reads and then fails validation.
  for (const char* bad : {R"({"startButtonSize":+100})", R"({"startButtonSize":0100})"})
    EXPECT_FALSE(screen::decode(bad)) << bad;
  EXPECT_EQ(screen::decode("{\r\n\"startButtonSize\": 120,\r\n\"showTitle\": false\r\n}\r\n").value().startButtonSize,
            120u);
  auto largest = screen::decode(R"({"startButtonSize":4294967295})");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->startButtonSize, 4294967295u);
  EXPECT_EQ(screen::validate_screen_settings(*largest).error().text, "invalid Screen setting");
}

// Each case changes one field of otherwise default settings, so the outcome depends on that field
// alone. Number limits are tested on both sides where a pair is given: 4 fails and 5 passes, 3600
// passes and 3601 fails.
TEST(ScreenSettingsDoc, ValidationBounds) {
  struct Case {
    const char* name;
    std::function<void(ScreenSettings&)> change;
    bool valid;
  } cases[] = {
      {"idle_4", [](ScreenSettings& s) { s.screenSaverIdleSec = 4; }, false},
      {"idle_5", [](ScreenSettings& s) { s.screenSaverIdleSec = 5; }, true},
      {"idle_3600", [](ScreenSettings& s) { s.screenSaverIdleSec = 3600; }, true},
      {"idle_3601", [](ScreenSettings& s) { s.screenSaverIdleSec = 3601; }, false},
      {"size_59", [](ScreenSettings& s) { s.startButtonSize = 59; }, false},
      {"size_200", [](ScreenSettings& s) { s.startButtonSize = 200; }, true},
      {"welcome_24", [](ScreenSettings& s) { s.welcomeVerticalPosition = 24; }, false},
      {"welcome_75", [](ScreenSettings& s) { s.welcomeVerticalPosition = 75; }, true},
      {"mode_100", [](ScreenSettings& s) { s.modeVerticalPosition = 100; }, true},
      {"mode_101", [](ScreenSettings& s) { s.modeVerticalPosition = 101; }, false},
      {"style_case", [](ScreenSettings& s) { s.startButtonStyle = "Solid"; }, false},
      {"lower_colour", [](ScreenSettings& s) { s.startButtonColor = "#7c3aed"; }, true},
      {"colour_blank", [](ScreenSettings& s) { s.titleColor = "#FFFFFF "; }, false},
      {"colour_alpha", [](ScreenSettings& s) { s.titleColor = "#FFFFFFFF"; }, false},
      {"empty_caption", [](ScreenSettings& s) { s.startButtonText = ""; }, true},
      {"thai_100",
       [](ScreenSettings& s) {
         // The caption limit counts characters, not bytes: 100 Thai letters of three bytes each
         // make 300 bytes and pass, while 101 ASCII letters fail.
         s.startButtonText.clear();
         for (int i = 0; i < 100; ++i) s.startButtonText += "\xE0\xB8\x81";
       },
       true},
      {"caption_101", [](ScreenSettings& s) { s.startButtonText = std::string(101, 'a'); }, false},
      {"no_picture", [](ScreenSettings& s) { s.backgroundImage = ""; }, true},
      {"data_url", [](ScreenSettings& s) { s.backgroundImage = "data:image/webp;base64,AAAA"; }, true},
      {"empty_payload", [](ScreenSettings& s) { s.backgroundImage = "data:image/png;base64,"; }, false},
      {"gif_url", [](ScreenSettings& s) { s.backgroundImage = "data:image/gif;base64,AAAA"; }, false},
      {"bad_payload", [](ScreenSettings& s) { s.backgroundImage = "data:image/png;base64,AA$A"; }, false},
      {"timing", [](ScreenSettings& s) { s.liveViewTiming = "never"; }, false},
  };
  for (const auto& c : cases) {
    ScreenSettings s;
    c.change(s);
    EXPECT_EQ(screen::validate_screen_settings(s).has_value(), c.valid) << c.name;
  }
}

TEST(ScreenSettingsDoc, SaveAndLoad) {
  test_support::TempDataDir data;
  auto key = screen::welcome_settings_path().value();
  // Nothing is stored under the key yet, and that reads as the defaults, not as an error.
  EXPECT_EQ(screen::load_screen_settings(key).value(), screen::default_screen_settings());
  ScreenSettings s;
  s.screenSaverEnabled = true;
  ASSERT_TRUE(screen::save_screen_settings(s, key));
  std::string text = store::get_setting(key).value();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // pins the two-space indent and the order of the members.
  EXPECT_EQ(text.rfind("{\n  \"showTitle\": true,\n  \"backgroundColor\"", 0), 0u) << text;
  EXPECT_EQ(screen::load_screen_settings(key).value(), s);
  s.startButtonStyle = "Solid";
  EXPECT_EQ(screen::save_screen_settings(s, key).error().text, "invalid Screen setting");
  // Writing straight to the store bypasses the check made on saving, so loading has to validate
  // for itself.
  ASSERT_TRUE(store::put_setting(key, R"({"startButtonStyle":"Solid"})"));
  EXPECT_EQ(screen::load_screen_settings(key).error().text, "invalid Screen setting");
}

TEST(ScreenSettingsDoc, BackgroundImport) {
  test_support::TempDir dir;
  auto write = [&](const char* name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  // The eight signature bytes alone are accepted as a PNG; no complete picture is needed.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
  EXPECT_EQ(screen::background_image_data_url(write("a.png", png)).value(),
            "data:image/png;base64," + jsonutil::base64_encode(png));
  EXPECT_EQ(screen::background_image_data_url(write("e.png", "")).error().text, "image must be 1 byte to 8 MB");
  EXPECT_EQ(screen::background_image_data_url(write("g.gif", "GIF89a....")).error().text, "choose PNG, JPEG or WebP");
  // 8388608 is 8 * 1024 * 1024, and the signature counts towards it, so this file is exactly at
  // the limit, which is inclusive.
  std::string big = png + std::string(8388608 - png.size(), '\0');
  auto ok = screen::background_image_data_url(write("big.png", big));
  ASSERT_TRUE(ok);
  ScreenSettings s;
  // Base64 turns these 8388608 bytes into 11184812 characters, and validation must accept a value
  // that long, or the largest importable picture could not be saved.
  s.backgroundImage = *ok;
  EXPECT_TRUE(screen::validate_screen_settings(s));
  EXPECT_EQ(screen::background_image_data_url(write("bigger.png", big + "x")).error().text,
            "image must be 1 byte to 8 MB");
  // The length 16 is given because the zero bytes would otherwise end the string after "RIFF". The
  // prefix compared is 23 characters long.
  EXPECT_EQ(
      screen::background_image_data_url(write("w.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16))).value().substr(0, 23),
      "data:image/webp;base64,");
}

}  // namespace
