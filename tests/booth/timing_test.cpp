/*
 * Checks the timing settings as key=value text, their storage, and the countdown run started from
 * them. Parsing fills in defaults for absent keys and then applies the limits, so one call can
 * report a malformed line, an unknown key, a bad number or a value out of range. The countdown run
 * takes its seconds and its voice flag from the caller's arguments, not from the stored text.
 */
#include "booth/timing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/store.h"
#include "test_support.h"

namespace {

using settings_ui::parse_timing_conf;

// Turns success into "ok" so that one text column in the table covers both outcomes.
std::string err(std::string_view text) {
  auto r = parse_timing_conf(text);
  return r ? std::string("ok") : r.error().text;
}

TEST(TimingConf, RoundTripAndLineEndings) {
  auto defaults = settings_ui::default_timing_preferences();
  std::string text = settings_ui::format_timing_conf(defaults);
  EXPECT_EQ(
      text,
      "getReadyDelaySec=5\ncountdownTimerSec=3\nbetweenPhotosSec=5\nafterLastPhotoSec=5\n"
      "videoRecordDurationSec=5\nvideoRecordFps=60\nnextPhotoMode=auto\nretakeDelaySec=5\nresultIdleTimeoutSec=15\n");
  EXPECT_EQ(parse_timing_conf(text).value(), defaults);
  // The newline after the last line is optional.
  EXPECT_EQ(parse_timing_conf(text.substr(0, text.size() - 1)).value(), defaults);
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parse_timing_conf(crlf).value(), defaults);
  EXPECT_EQ(parse_timing_conf("").value(), defaults);
  EXPECT_EQ(parse_timing_conf("countdownTimerSec=7").value().countdownTimerSec, 7u);
}

// "invalid setting number" means the text is no unsigned 32-bit number; "invalid timing setting"
// means it was read but is not allowed. So 4294967296 gives the first and 4294967295 the second. A
// plus sign and leading zeros are accepted, a minus sign is not, even before 0. A carriage return
// is dropped only before a newline, so a lone one at the end spoils the number.
TEST(TimingConf, FailureTable) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"resultIdleTimeoutSec=15\r", "invalid setting number"},
      {"countdownTimerSec =3", "unknown setting"},
      {"countdownTimerSec= 3", "invalid setting number"},
      {"countdownTimerSec=+5", "ok"},
      {"countdownTimerSec=007", "ok"},
      {"countdownTimerSec=-0", "invalid setting number"},
      {"countdownTimerSec=", "invalid setting number"},
      {"countdownTimerSec=+", "invalid setting number"},
      {"countdownTimerSec=4294967296", "invalid setting number"},
      {"countdownTimerSec=4294967295", "invalid timing setting"},
      {"getReadyDelaySec=11", "invalid timing setting"},
      {"countdownTimerSec=3\n\nretakeDelaySec=1", "malformed setting"},
      {"nextPhotoMode=Auto", "invalid timing setting"},
      {"nextPhotoMode=", "invalid timing setting"},
      {"videoRecordFps=25", "invalid timing setting"},
      {"videoRecordDurationSec=0", "invalid timing setting"},
      {"countdownTimerSec=0", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.text), c.error) << c.text;
}

TEST(TimingConf, StoreAndCountdown) {
  test_support::TempDataDir data;
  auto path = settings_ui::timing_conf_path().value();
  EXPECT_EQ(settings_ui::load_timing_preferences(path).value(), settings_ui::default_timing_preferences());
  settings_ui::TimingPreferences t;
  t.videoRecordFps = 24;
  ASSERT_TRUE(settings_ui::save_timing_preferences(t, path));
  EXPECT_EQ(settings_ui::load_timing_preferences(path).value(), t);
  // 24 frames per second is allowed and 25 is not. The refused save must leave the stored 24 as it
  // was.
  t.videoRecordFps = 25;
  EXPECT_EQ(settings_ui::save_timing_preferences(t, path).error().text, "invalid timing setting");
  EXPECT_EQ(settings_ui::load_timing_preferences(path).value().videoRecordFps, 24u);

  auto now = std::chrono::steady_clock::now();
  using nlohmann::json;
  // A countdown longer than seven seconds is cut to 7, the highest number that has a clip.
  EXPECT_EQ(settings_ui::new_countdown_run(9, json::object(), now).seconds, 7);
  EXPECT_FALSE(
      settings_ui::new_countdown_run(3, json::parse(R"({"boothSettings":{"countdownVoiceEnabled":false}})"), now)
          .voice);
  // The voice flag is read at the top level as well as inside boothSettings. Only a real boolean
  // turns the voice off; the text "false" leaves it on.
  EXPECT_FALSE(settings_ui::new_countdown_run(3, json::parse(R"({"countdownVoiceEnabled":false})"), now).voice);
  EXPECT_TRUE(settings_ui::new_countdown_run(3, json::parse(R"({"countdownVoiceEnabled":"false"})"), now).voice);
}

}  // namespace
